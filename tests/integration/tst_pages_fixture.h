// The real main window connected to the device simulator over a pseudo-terminal, with the means
// to answer its modal dialogs the way a user would and to read what reached the device.
#pragma once

#include "Controls.h"
#include "MainForm.h"
#include "PacketCodec.h"
#include "SimProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// One frame as the simulator received it: "[R29T1CH051C84]" -> address, code, payload.
struct TSeenFrame {
    int Address = -1;
    int Cmd = -1;
    QByteArray Payload;
};

inline TSeenFrame ParseSeenFrame(const QString& text) {
    TSeenFrame frame;
    if (!text.startsWith(QLatin1String("[R")) || text.size() < 9 ||
        !text.endsWith(QLatin1Char(']')))
        return frame;
    frame.Address = text.mid(2, 2).toInt(nullptr, 16);
    frame.Cmd = text.mid(5, 2).toInt(nullptr, 16);
    frame.Payload = QByteArray::fromHex(text.mid(8, text.size() - 9).toLatin1());
    return frame;
}

// "[R29T1CH051C84]" for code 0x1C and the bytes 05 1C 84 sent to 0x29.
inline QString FrameText(int address, int cmd, const QByteArray& payload = QByteArray()) {
    return QStringLiteral("[R%1T%2H%3]")
        .arg(address, 2, 16, QLatin1Char('0'))
        .arg(cmd, 2, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(payload.toHex()))
        .toUpper();
}

// Answers the modal dialogs that open one after the other, each with its own step. A step
// gets the dialog and does what a user would (type, click); the texts each dialog showed are
// kept for the checks.
class TDialogScript : public QObject {
public:
    using TStep = std::function<void(QWidget* dialog)>;

    explicit TDialogScript(QList<TStep> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &TDialogScript::Poll);
        m_timer.start();
    }

    int Answered() const { return m_answered; }
    bool Done() const { return m_answered == m_steps.size(); }
    // Dialogs that opened after the last step; each was closed as Cancel so that no test hangs.
    int Unexpected() const { return m_unexpected; }

private:
    void Poll() {
        QWidget* widget = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible() || dialog == m_open)
            return;
        // The same dialog may open again as soon as it closed, before this timer runs; its
        // closing is what frees it for the next step.
        m_open = dialog;
        connect(
            dialog, &QDialog::finished, this, [this] { m_open = nullptr; },
            Qt::SingleShotConnection);
        if (Done()) {
            ++m_unexpected;
            dialog->reject();
            return;
        }
        m_steps.at(m_answered++)(dialog);
    }

    QList<TStep> m_steps;
    int m_answered = 0;
    int m_unexpected = 0;
    QPointer<QDialog> m_open;
    QTimer m_timer;
};

// The texts a dialog shows: its labels in order, or a message box's text.
inline QStringList DialogTexts(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return {box->text()};
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

// Steps for TDialogScript.
namespace Answer {

// Clicks the button named name (objectName) of the dialog.
inline TDialogScript::TStep Click(const QString& name, QStringList* shown = nullptr) {
    return [name, shown](QWidget* dialog) {
        if (shown)
            *shown << DialogTexts(dialog);
        auto* button = dialog->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(QStringLiteral("no button ") + name));
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

// Replaces the text of each named edit by typing, then clicks the named button.
inline TDialogScript::TStep Type(const QList<QPair<QString, QString>>& edits, const QString& button,
                                 QStringList* shown = nullptr) {
    return [edits, button, shown](QWidget* dialog) {
        if (shown)
            *shown << DialogTexts(dialog);
        for (const auto& [name, text] : edits) {
            auto* edit = dialog->findChild<QLineEdit*>(name);
            QVERIFY2(edit, qPrintable(QStringLiteral("no edit ") + name));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, text);
        }
        Click(button)(dialog);
    };
}

// Closes the program's general error report (a message box), keeping its text.
inline TDialogScript::TStep CloseMessageBox(QStringList* shown) {
    return [shown](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY2(box, "the general error report is not a message box");
        *shown << box->text();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
    };
}

} // namespace Answer

// A modal dialog that no script answers would hold the test inside its event loop until the
// test runner's five-minute limit. Scripts answer within milliseconds; a dialog left standing
// for GuardMs (and GuardPolls passes of this timer, so that a starved test process does not
// count) is closed as Cancel and fails the test, in seconds.
class TUnansweredDialogGuard : public QObject {
public:
    static constexpr int PollMs = 50;
    static constexpr int GuardMs = 3000;
    static constexpr int GuardPolls = GuardMs / PollMs;

    TUnansweredDialogGuard() {
        m_timer.setInterval(PollMs);
        connect(&m_timer, &QTimer::timeout, this, &TUnansweredDialogGuard::Poll);
        m_timer.start();
    }

private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            m_open = nullptr;
            return;
        }
        if (dialog != m_open) {
            // Dialogs are reused: each showing counts from its own start.
            m_open = dialog;
            m_since.start();
            m_polls = 0;
            connect(
                dialog, &QDialog::finished, this, [this] { m_open = nullptr; },
                Qt::SingleShotConnection);
            return;
        }
        if (++m_polls < GuardPolls || !m_since.hasExpired(GuardMs))
            return;
        const QString texts = DialogTexts(dialog).join(QLatin1String(" | "));
        m_open = nullptr;
        dialog->reject();
        QTest::qFail(qPrintable(QStringLiteral("a dialog nobody answers stayed open: ") + texts),
                     __FILE__, __LINE__);
    }

    QPointer<QDialog> m_open;
    QElapsedTimer m_since;
    int m_polls = 0;
    QTimer m_timer;
};

// The window of a user who has just picked the simulator's port and seen every page load.
class TPagesRig {
public:
    TUnansweredDialogGuard Guard;
    TSimProcess Sim;
    std::unique_ptr<TfmMain> W;
    QTemporaryDir Dir;

    quint8 Address() const { return W->Link.DeviceAddress; }

    // Starts the simulator, opens the window with a settings file of its own, clicks the port
    // and waits until the connect sequence has ended and the last segment has arrived. The
    // tick is then stopped, so that nothing but the test's own actions reaches the device.
    // preload: writes (code, payload) sent to the device over a link of their own before the
    // window opens, so that the device starts from settings of the test's choosing.
    bool Connect(const QList<QPair<int, QByteArray>>& preload = {}) {
        if (!Sim.Start({QStringLiteral("--no-link")}) || !Preload(preload))
            return false;
        m_connectMark = int(Sim.Received().size());
        W = std::make_unique<TfmMain>();
        W->IniFileName = Dir.filePath(QStringLiteral("zt3.ini"));
        W->LoadRelayNames();
        const QString pty = Sim.Pty();
        W->Supervisor.PortNamesText = [pty] { return pty; };
        // Link replies are counted on their way to the dispatcher, for Settle().
        W->Link.OnLine = [this, dispatch = W->Link.OnLine](const QByteArray& line) {
            TNetPacket packet;
            if (PacketCodec::DecodeLine(line, W->Link.DeviceAddress, packet) && packet.Cmd == 0x87)
                ++m_linkReplies;
            dispatch(line);
        };
        W->CreateDialogs();
        W->show();
        if (!QTest::qWaitForWindowExposed(W.get()))
            return false;
        const QList<QListWidgetItem*> items = W->CommListBox->findItems(pty, Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        QListWidget* list = W->CommListBox;
        // A machine too busy to answer within the five connect polls leaves the link
        // disconnected; the user then clicks the port again.
        for (int click = 0; click < 3 && !Connected(); ++click) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(items.first()).center());
            (void)QTest::qWaitFor(
                [this] { return Connected() || W->Supervisor.LinkState == lsDisconnected; }, 20000);
        }
        if (!Connected())
            return false;
        W->Timer1->stop();
        return Settle();
    }

    // Link replies during the connect sequence's waits start it again, nested, so the loads may
    // go out several times. A poll answered after everything else proves that every earlier
    // request has reached the device and every reply the pages. The poll carries a tag of its
    // own, which the device does not read, so that it can be told from the others.
    bool Settle() {
        const QByteArray tag(1, char(quint8(++m_tags)));
        W->Link.SendPacket(Address(), 0x03, tag);
        const QString poll = FrameText(Address(), 0x03, tag);
        if (!QTest::qWaitFor([&] { return Sim.Received().contains(poll); }, 10000))
            return false;
        int polls = 0;
        for (const QString& frame : Sim.Received().mid(m_connectMark))
            if (ParseSeenFrame(frame).Cmd == 0x03)
                ++polls;
        return QTest::qWaitFor([&] { return m_linkReplies >= polls; }, 10000);
    }

    // Frames the simulator received since the port was clicked, polls included.
    QStringList SeenSinceConnect() const { return Sim.Received().mid(m_connectMark); }

    bool Connected() const {
        return W->Supervisor.LinkState == lsConnected &&
               Log().contains(QStringLiteral("Freq segment #8 rcvd"));
    }

    QStringList Log() const {
        return W->MsgMemo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Frames the simulator received, polls left out.
    QList<TSeenFrame> Requests() const {
        QList<TSeenFrame> frames;
        for (const QString& text : Sim.Received()) {
            const TSeenFrame frame = ParseSeenFrame(text);
            if (frame.Cmd != 0x03)
                frames << frame;
        }
        return frames;
    }

    // Requests that reached the simulator from now on: call Mark() before an action, then
    // RequestsSinceMark() after it. A marker frame of a code the device does not know closes
    // the span, so that "nothing was sent" is proven by the marker arriving alone.
    void Mark() { m_mark = int(Sim.Received().size()); }
    QList<TSeenFrame> RequestsSinceMark() {
        const QByteArray tag(1, char(quint8(++m_tags)));
        W->Link.SendPacket(Address(), kMarkerCmd, tag);
        const QString marker = FrameText(Address(), kMarkerCmd, tag);
        QList<TSeenFrame> frames;
        if (!QTest::qWaitFor([&] { return Sim.Received().contains(marker); }, 10000)) {
            frames << TSeenFrame{}; // the marker never came: report a frame nobody sent
            return frames;
        }
        const QStringList seen = Sim.Received();
        for (int i = m_mark; i < seen.size() && seen.at(i) != marker; ++i) {
            const TSeenFrame frame = ParseSeenFrame(seen.at(i));
            if (frame.Cmd != 0x03)
                frames << frame;
        }
        return frames;
    }

    // Waits until the message log holds line (count times).
    bool WaitForLog(const QString& line, int count = 1) {
        return QTest::qWaitFor([&] { return Log().count(line) >= count; }, 10000);
    }

    QString Dump(const QString& prefix) { return Sim.DumpLine(prefix); }

    static constexpr quint8 kMarkerCmd = 0x7E;

private:
    bool Preload(const QList<QPair<int, QByteArray>>& writes) {
        if (writes.isEmpty())
            return true;
        TDeviceLink link;
        link.DeviceAddress = 0x29;
        link.Serial.SetDevice(Sim.Pty());
        if (!link.Serial.Open())
            return false;
        // Every write is answered; the answers are read here so that none is left for the window.
        int answers = 0;
        link.OnLine = [&answers](const QByteArray&) { ++answers; };
        for (const auto& [cmd, payload] : writes)
            link.SendPacket(0x29, quint8(cmd), payload);
        const bool answered = QTest::qWaitFor([&] { return answers >= writes.size(); }, 10000);
        link.Serial.Close();
        return answered;
    }

    int m_mark = 0;
    int m_connectMark = 0;
    int m_linkReplies = 0;
    int m_tags = 0;
};
