// Firmware update end to end: the real main window and its firmware page against the device
// simulator's boot loader over a pseudo-terminal. Every time-out is reached by ticks handed to
// the window one at a time, never by waiting out the clock.
#include "Announcer.h"
#include "IntelHexText.h"
#include "MainForm.h"
#include "SimProcess.h"
#include "TerminationSignals.h"
#include "Uploader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A recognisable image: no run of equal bytes, and every value (0x0D and 0x40 among them).
QByteArray Pattern(int length, int seed) {
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char(i * 13 + (i >> 8) * 7 + seed);
    return bytes;
}

QColor MessageColour(const TfrmUploader& page) {
    return page.lblMessage->palette().color(QPalette::Window);
}

// Stands in for Timer1 while an upload runs: at most one tick per pass of the event loop (a
// timer fires once a pass), and only once Gate says that the device has nothing more to send,
// so that a limit is reached by its exact count of ticks. A working device answers within
// milliseconds; one that has sent nothing for QuietMs (and QuietPolls passes of this test's
// own loop, so that a starved test process does not count) while the gate stays shut is taken
// as broken (a wrong line speed, an answer that never comes): the ticks flow, the upload runs
// into its own limit within a second, and the test fails on the outcome and the tick count.
class TTickDriver : public QObject {
public:
    TTickDriver(TfmMain& w, std::function<bool()> gate) : m_w(w), m_gate(std::move(gate)) {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        connect(&m_w.Link.Serial, &TSerialPort::RxData, this, [this] { Heard(); });
        m_timer.start();
        Heard();
    }
    int Ticks = 0;
    static constexpr int QuietMs = 5000;
    static constexpr int QuietPolls = 500;

private:
    void Heard() {
        m_quiet.start();
        m_quietPolls = 0;
    }
    void Poll() {
        if (!m_w.frmUploader1->IsUploading())
            return;
        ++m_quietPolls;
        const bool broken = m_quiet.hasExpired(QuietMs) && m_quietPolls >= QuietPolls;
        if (!(m_gate && m_gate()) && !broken)
            return;
        ++Ticks;
        m_w.Timer1Timer();
    }

    TfmMain& m_w;
    std::function<bool()> m_gate;
    QTimer m_timer;
    QElapsedTimer m_quiet;
    int m_quietPolls = 0;
};

// The window connected to a simulator of its own, the firmware page in front.
class TUploadRig {
public:
    bool Start(const QStringList& simArgs) {
        if (!Sim.Start(QStringList{QStringLiteral("--no-link")} + simArgs))
            return false;
        W = std::make_unique<TfmMain>();
        W->CreateDialogs();
        W->show();
        // Everything the window does counts ticks; ten times as many a second keep the
        // connect sequence and the polls after an upload quick.
        W->Timer1->setInterval(FastTickMs);
        W->ConfigPages->setCurrentWidget(W->TabSheet1);
        W->CommListBox->addItem(Sim.Pty());
        W->CommListBox->setCurrentRow(W->CommListBox->count() - 1);
        W->CommListBoxClick();
        // Connected, and the connect sequence's page loads answered.
        return QTest::qWaitFor(
            [this] {
                return W->ledComm->text() == QLatin1String("Connected") &&
                       Sim.RecordedOfKind(QStringLiteral("TX")).size() >= 6;
            },
            15000);
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // Timer1 stands still during the upload: a TTickDriver alone hands out its ticks.
    void ChooseAndStart(const QByteArray& hexText) {
        ChooseAndStartPath(WriteFile(QStringLiteral("ZT-3test.hex"), hexText));
    }
    void ChooseAndStartPath(const QString& path) {
        Page()->ChooseFile(path);
        W->Timer1->stop();
        // The simulator reads the line's speed before the bytes waiting on it, so a poll
        // still unread when Start switches to 19200 baud would reach its boot loader. It
        // answers a control command only after taking in what was already on the line.
        Sim.Command(QStringLiteral("dump"));
        QTest::mouseClick(Page()->btnStart, Qt::LeftButton);
        W->Timer1->start();
    }
    static constexpr int FastTickMs = 5;

    QByteArray Flash() {
        const QString path = Dir.filePath(QStringLiteral("flash.bin"));
        Sim.Command(QStringLiteral("dumpflash ") + path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int SimBaud() { return Sim.DumpLine(QStringLiteral("BAUD")).toInt(); }
    int PollReplies() const {
        int n = 0;
        for (const QString& sent : Sim.RecordedOfKind(QStringLiteral("TX")))
            n += sent.startsWith(QLatin1String("[T87")) ? 1 : 0;
        return n;
    }
    TfrmUploader* Page() { return W->frmUploader1; }

    TSimProcess Sim;
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> W;
};

} // namespace

class TestFirmwareUpload : public QObject {
    Q_OBJECT
private slots:
    void imageReplacesFlashAndLinkReturns();
    void failures_data();
    void failures();
    void refusedFileNeverReachesDevice_data();
    void refusedFileNeverReachesDevice();
    void progressSaidEachQuarterAndSuccessLogged();
    void startRefusedOnceThePortIsGone();
    void earlierEraseIsNotForgotten();
    void closingWaitsForUpdateToEnd();
    void signalWaitsForUpdateToEnd();

private:
    // Idle with the file still chosen, the window's controls and the line handed back.
    void VerifyHandedBack(TUploadRig& rig) {
        TfrmUploader* page = rig.Page();
        QVERIFY(!page->IsUploading());
        QVERIFY(page->gbFirmware->isEnabled());
        QVERIFY(page->btnStart->isEnabled());
        QVERIFY(page->gbProgress->isHidden());
        QVERIFY(!page->lblMessage->isHidden());
        QVERIFY(rig.W->gbComm->isEnabled());
        QVERIFY(rig.W->ConfigPages->tabBar()->isEnabled());
        QCOMPARE(rig.W->Link.Serial.BaudRate(), 57600);
    }
};

void TestFirmwareUpload::imageReplacesFlashAndLinkReturns() {
    TUploadRig rig;
    QVERIFY(rig.Start({}));
    const QByteArray image = Pattern(0x8000, 0x21);
    const int pollRepliesBefore = rig.PollReplies();
    // A working device needs no tick at all.
    TTickDriver driver(*rig.W, nullptr);

    rig.ChooseAndStart(HexText(image));
    QCOMPARE(driver.Ticks, 0);

    QCOMPARE(rig.Page()->lblMessage->text(), QString("Update complete"));
    QCOMPARE(MessageColour(*rig.Page()), QColor(0, 255, 0));
    VerifyHandedBack(rig);
    QCOMPARE(rig.SimBaud(), 57600);

    // Written whole, read back whole, then told to run the new firmware.
    const QStringList commands = rig.Sim.BootCommands();
    QCOMPARE(commands.filter(QRegularExpression("^63 ")).size(), 0x4000);
    QCOMPARE(commands.filter(QRegularExpression("^43 ")).size(), 0x4000);
    QCOMPARE(commands.count("6D"), 128);
    QCOMPARE(commands.count("52"), 0x4000);
    QCOMPARE(commands.last(), QString("45"));

    const QByteArray flash = rig.Flash();
    QCOMPARE(flash.size(), 0x10000);
    QVERIFY(flash.left(0x8000) == image);
    QCOMPARE(flash.mid(0x8000), QByteArray(0x8000, '\xFF'));

    // The supervisor takes the line up again by itself: polls answered after the upload.
    QTRY_VERIFY_WITH_TIMEOUT(rig.PollReplies() > pollRepliesBefore, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.W->ledComm->text(), QString("Connected"), 5000);
    QCOMPARE(rig.W->Supervisor.LinkState, lsConnected);
}

void TestFirmwareUpload::failures_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("tickFrom");  // "never", "start", or the command that opens it
    QTest::addColumn<int>("tickFromCount"); // how many of that command the device has taken
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("ticks");     // ticks the window got before the upload ended
    QTest::addColumn<QString>("state"); // what the message log says the device holds

    // A 300-byte image: two pages, so 2 + 2 * 259 + 1 commands before the read-back.
    constexpr int writeCommands = 521;
    const QString untouched = "Nothing was erased or written: the device keeps its firmware.";
    const QString waits = "; the device waits in its boot loader. A new update brings it back.";
    const QString unverified = "The whole image is written but not verified" + waits;
    const QString mismatch = "The flash does not hold the image" + waits;
    QTest::newRow("no announcement") << QStringList{"--no-announce"} << "start" << 0
                                     << "Failed to enter program mode" << 201 << untouched;
    QTest::newRow("missed acknowledgement")
        << QStringList{"--bl-miss-ack", "5"} << "any" << 5 << "Upload failed" << 76
        << "The flash is erased and written up to page 0 of 2" + waits;
    QTest::newRow("one-byte read reply")
        << QStringList{"--bl-short-read", "3"} << "52" << 3 << "Read failed" << 101 << unverified;
    QTest::newRow("wrong byte on read-back") << QStringList{"--bl-corrupt", "0x0A3"} << "never" << 0
                                             << "Verification failed at 00A3" << 0 << mismatch;
    // The adapter goes while the tool waits for an answer; the wait ends at once.
    QTest::newRow("vanishes while writing")
        << QStringList{"--bl-vanish-after", "40"} << "never" << 0 << "Com Port closed" << 0
        << "The flash is erased and written up to page 0 of 2" + waits;
    QTest::newRow("vanishes while reading back")
        << QStringList{"--bl-vanish-after", QString::number(writeCommands + 5)} << "never" << 0
        << "Upload failed" << 0 << unverified;
    // Pulled while the tool waits for the Program button: known at once, not 10 s later.
    QTest::newRow("vanishes while waiting for the announcement")
        << QStringList{"--no-announce"} << "vanish" << 0 << "Com Port closed" << 0 << untouched;
    // The image ends at 0x12C, but the whole second page is written: it is compared as well.
    QTest::newRow("wrong byte after the image, in its last page")
        << QStringList{"--bl-corrupt", "0x1F0"} << "never" << 0 << "Verification failed at 01F0"
        << 0 << mismatch;
}

void TestFirmwareUpload::failures() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, tickFrom);
    QFETCH(int, tickFromCount);
    QFETCH(QString, message);
    QFETCH(int, ticks);
    QFETCH(QString, state);

    TUploadRig rig;
    QVERIFY(rig.Start(simArgs));
    bool vanished = false;
    TTickDriver driver(*rig.W, [&]() -> bool {
        if (tickFrom == QLatin1String("vanish")) {
            // The adapter goes once the wait has begun; no tick is ever needed after that.
            if (!vanished)
                rig.Sim.Command(QStringLiteral("vanish"));
            vanished = true;
            return false;
        }
        if (tickFrom == QLatin1String("never"))
            return false;
        if (tickFrom == QLatin1String("start"))
            return true;
        const QStringList taken = rig.Sim.BootCommands();
        return (tickFrom == QLatin1String("any") ? taken.size() : taken.count(tickFrom)) >=
               tickFromCount;
    });

    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));

    QCOMPARE(rig.Page()->lblMessage->text(), message);
    QCOMPARE(MessageColour(*rig.Page()), QColor(255, 0, 0));
    QCOMPARE(driver.Ticks, ticks);
    VerifyHandedBack(rig);
    // The log says what the device holds now, once.
    QCOMPARE(rig.W->MsgMemo->toPlainText().split('\n').filter(state),
             QStringList{message + ". " + state});
    // Nothing goes out after the failing command.
    const QStringList taken = rig.Sim.BootCommands();
    if (tickFrom == QLatin1String("any"))
        QCOMPARE(int(taken.size()), tickFromCount);
    else if (tickFrom != QLatin1String("never") && tickFrom != QLatin1String("start"))
        QCOMPARE(int(taken.count(tickFrom)), tickFromCount);
    if (!simArgs.contains("--bl-vanish-after") && tickFrom != QLatin1String("vanish"))
        QCOMPARE(rig.SimBaud(), 57600);
}

namespace {

// Counts how often a widget is disabled: program mode disables the connection group.
class TDisableCounter : public QObject {
public:
    explicit TDisableCounter(QWidget* watched) { watched->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            ++Count;
        return false;
    }
};

QByteArray WithChecksumSpoilt(QByteArray text) {
    // The second record's checksum, one off.
    const int second = text.indexOf('\n') + 1;
    const int checksumAt = text.indexOf('\r', second) - 2;
    const QByteArray good = text.mid(checksumAt, 2);
    text.replace(checksumAt, 2,
                 QByteArray::number((good.toInt(nullptr, 16) + 1) & 0xFF, 16)
                     .rightJustified(2, '0')
                     .toUpper());
    return text;
}

QByteArray WithColonLost(QByteArray text) {
    // The third record's colon.
    const int third = text.indexOf('\n', text.indexOf('\n') + 1) + 1;
    text.remove(third, 1);
    return text;
}

} // namespace

void TestFirmwareUpload::refusedFileNeverReachesDevice_data() {
    QTest::addColumn<QString>("kind"); // "text": a file with this text; else a special file
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("checksum error")
        << "text" << WithChecksumSpoilt(HexText(Pattern(64, 0x01))) << "Checksum error in line 2";
    // A byte at 0xFFFF would be left out while the update ended "Update complete"; alone, it
    // would have the whole flash erased.
    QTest::newRow("data at 0xFFFF") << "text" << HexText(Pattern(16, 0x01)) + ":01FFFF00669B\r\n"
                                    << "Data at FFFF in line 3";
    QTest::newRow("only data at 0xFFFF")
        << "text" << QByteArray(":01FFFF00669B\r\n:00000001FF\r\n") << "Data at FFFF in line 1";
    // Its bytes would have stayed 0xFF in the image, and verified as written.
    QTest::newRow("character in front of a record")
        << "text"
        << "x" + HexText(Pattern(64, 0x01)) << "Invalid character in line 1";
    // Skipped as a note, the record's bytes would stay 0xFF, verify against the image's own
    // 0xFF, and the update would end "Update complete".
    QTest::newRow("record whose colon was lost")
        << "text" << WithColonLost(HexText(Pattern(64, 0x01))) << "Invalid character in line 3";
    // The file is read whole before program mode, so a FIFO cannot block the window there and
    // /dev/zero is never read until memory runs out.
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "Not a regular file";
    QTest::newRow("link to /dev/zero") << "zero" << QByteArray() << "Not a regular file";
    QTest::newRow("larger than 4 MiB")
        << "huge" << HexText(Pattern(64, 0x01)) << "File larger than 4 MiB";
}

// Nothing changes for a refused file: program mode (the line's speed with it) is never
// switched on, and the supervisor keeps the device connected.
void TestFirmwareUpload::refusedFileNeverReachesDevice() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);
    QFETCH(QString, message);

    TUploadRig rig;
    QByteArray before = Pattern(0x10000, 0x33);
    const QString init = rig.WriteFile(QStringLiteral("init.bin"), before);
    QVERIFY(rig.Start({"--flash-init", init}));
    QString path = rig.Dir.filePath(QStringLiteral("ZT-3test.hex"));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        path = rig.WriteFile(QStringLiteral("ZT-3test.hex"), text);
        if (kind == QLatin1String("huge"))
            QVERIFY(QFile::resize(path, MaxHexFileSize + 1));
    }
    const int pollRepliesBefore = rig.PollReplies();
    TTickDriver driver(*rig.W, nullptr);
    TDisableCounter programMode(rig.W->gbComm);

    rig.ChooseAndStartPath(path);
    QCOMPARE(driver.Ticks, 0);

    QCOMPARE(rig.Page()->lblMessage->text(), message);
    QCOMPARE(MessageColour(*rig.Page()), QColor(255, 0, 0));
    QVERIFY(!rig.Page()->lblMessage->isHidden());
    QCOMPARE(programMode.Count, 0);
    VerifyHandedBack(rig);
    QCOMPARE(rig.SimBaud(), 57600);
    QVERIFY(rig.Sim.BootCommands().isEmpty());
    QVERIFY(rig.Flash() == before);
    // The device never left its application: the link carries on.
    QTRY_VERIFY_WITH_TIMEOUT(rig.PollReplies() > pollRepliesBefore, 10000);
    QCOMPARE(rig.W->Supervisor.LinkState, lsConnected);
}

// Closing the window while the device is in its boot loader would leave the upload running
// unseen with the port held: "Close App" is disabled and a close from the title bar (or Alt+F4)
// is refused with a word in the message log, until the update has ended.
// A screen reader hears each quarter of writing and of verifying with its phase, and the
// success is in the log, as a failure is.
void TestFirmwareUpload::progressSaidEachQuarterAndSuccessLogged() {
    TUploadRig rig;
    QVERIFY(rig.Start({}));
    QStringList said;
    QObject::connect(rig.W->Announcer, &TAnnouncer::Announced,
                     [&said](const QString& text) { said << text; });
    TTickDriver driver(*rig.W, nullptr);
    rig.ChooseAndStart(HexText(Pattern(0x2000, 0x33)));
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Update complete"));
    QTRY_VERIFY_WITH_TIMEOUT(said.join(" | ").contains("Update complete"), 5000);
    const QString heard = said.join(" | ");
    for (const char* phase : {"Writing data", "Verifying data"})
        for (int percent : {25, 50, 75})
            QVERIFY2(heard.contains(QString("%1, %2 percent").arg(phase).arg(percent)),
                     qPrintable(heard));
    QVERIFY2(!heard.contains("100 percent"), qPrintable(heard));
    QVERIFY(rig.W->MsgMemo->toPlainText().split('\n').contains("Update complete"));
}

namespace {

// The text of the window's label named name, empty when it is hidden or missing.
QString ShownLabel(QWidget* window, const QString& name) {
    auto* label = window->findChild<QLabel*>(name);
    return label && label->isVisibleTo(window) ? label->text() : QString();
}

} // namespace

// The adapter pulled out in the middle of an update: the page and the status bar say where the
// device was left, and Start is refused before anything begins instead of claiming that the
// firmware was kept.
void TestFirmwareUpload::startRefusedOnceThePortIsGone() {
    TUploadRig rig;
    QVERIFY(rig.Start({"--bl-vanish-after", "40"}));
    TTickDriver driver(*rig.W, [] { return false; });
    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Com Port closed"));
    const QString state = "The flash is erased and written up to page 0 of 2; the device waits "
                          "in its boot loader. A new update brings it back.";
    QCOMPARE(ShownLabel(rig.W.get(), "lblDeviceState"), state);
    QCOMPARE(ShownLabel(rig.W.get(), "StatusDeviceState"),
             QString("Flash erased: the device waits in its boot loader. A new update brings "
                     "it back."));
    // Said once, whole, with one full stop between its sentences.
    QTRY_VERIFY_WITH_TIMEOUT(rig.W->Announcer->Spoken().contains("Com Port closed"), 5000);
    const QString spoken = rig.W->Announcer->Spoken();
    QCOMPARE(spoken.count("Com Port closed"), 1);
    QVERIFY2(spoken.contains(state) && !spoken.contains(".."), qPrintable(spoken));

    QStringList refused;
    rig.Page()->ReportError = [&refused](const QString& text) { refused << text; };
    const int commandsBefore = int(rig.Sim.BootCommands().size());
    const QString logBefore = rig.W->MsgMemo->toPlainText();
    QTest::mouseClick(rig.Page()->btnStart, Qt::LeftButton);
    QCOMPARE(refused, QStringList{"No COM port open: the device's port is gone"});
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Com Port closed"));
    QCOMPARE(ShownLabel(rig.W.get(), "lblDeviceState"), state);
    QVERIFY(rig.Page()->gbProgress->isHidden());
    QCOMPARE(rig.W->MsgMemo->toPlainText(), logBefore);
    QCOMPARE(int(rig.Sim.BootCommands().size()), commandsBefore);
}

// An update that fails before it erases anything, after one that left the flash erased, says
// so, and never that the device keeps its firmware.
void TestFirmwareUpload::earlierEraseIsNotForgotten() {
    TUploadRig rig;
    QVERIFY(rig.Start({"--no-announce", "--bl-miss-ack", "5"}));
    bool second = false;
    bool announced = false;
    TTickDriver driver(*rig.W, [&]() -> bool {
        if (second)
            return true; // nothing announces now: the wait runs out
        if (!announced &&
            rig.Page()->gbProgress->title() == QLatin1String("Waiting for button press")) {
            rig.Sim.Command(QStringLiteral("announce"));
            announced = true;
        }
        return rig.Sim.BootCommands().size() >= 5;
    });
    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Upload failed"));

    second = true;
    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Failed to enter program mode"));
    const QString last = rig.W->MsgMemo->toPlainText().split('\n').last();
    QCOMPARE(last, QString("Failed to enter program mode. This update erased and wrote nothing, "
                           "but an earlier one left the flash erased; the device waits in its "
                           "boot loader. A new update brings it back."));
    QCOMPARE(ShownLabel(rig.W.get(), "StatusDeviceState"),
             QString("Flash erased: the device waits in its boot loader. A new update brings "
                     "it back."));
}

void TestFirmwareUpload::closingWaitsForUpdateToEnd() {
    TUploadRig rig;
    QVERIFY(rig.Start({"--no-announce"}));
    TfmMain& w = *rig.W;
    QVERIFY(w.BitBtn1->isEnabled());
    const QString wait = QStringLiteral("Wait for the firmware update to end before closing");

    bool tried = false;
    bool buttonEnabled = true, closedByButton = true, closedByCall = true;
    bool closedByTitleBar = true;
    QStringList logWhileUpdating;
    QTimer user;
    user.setInterval(2);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (tried || !rig.Page()->IsUploading())
            return;
        tried = true;
        buttonEnabled = w.BitBtn1->isEnabled();
        QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        closedByButton = !w.isVisible();
        closedByCall = w.close() || !w.isVisible();
        // What the window manager sends for the title-bar close and for Alt+F4.
        QCloseEvent fromTitleBar;
        QCoreApplication::sendEvent(w.windowHandle(), &fromTitleBar);
        closedByTitleBar = fromTitleBar.isAccepted() || !w.isVisible();
        logWhileUpdating = w.MsgMemo->toPlainText().split(QLatin1Char('\n'));
    });
    user.start();
    // The announcement never comes: once the closing has been tried, the wait runs out.
    TTickDriver driver(w, [&] { return tried; });
    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));

    QVERIFY(tried);
    QVERIFY(!buttonEnabled);
    QVERIFY(!closedByButton);
    QVERIFY(!closedByCall);
    QVERIFY(!closedByTitleBar);
    QCOMPARE(logWhileUpdating.count(wait), 2);
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Failed to enter program mode"));
    QCOMPARE(driver.Ticks, 201);
    VerifyHandedBack(rig);

    // The update has ended: closing works as before.
    QVERIFY(w.BitBtn1->isEnabled());
    QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.MsgMemo->toPlainText().split(QLatin1Char('\n')).count(wait), 2);
}

// A termination signal during an update is refused as a click on "Close App" is, with the same
// word in the message log and a line on standard error; once the update has ended, the next
// signal closes the window.
void TestFirmwareUpload::signalWaitsForUpdateToEnd() {
    TUploadRig rig;
    QVERIFY(rig.Start({"--no-announce"}));
    TfmMain& w = *rig.W;
    TTerminationSignals endSignals(false);
    QObject::connect(&endSignals, &TTerminationSignals::Received, &w,
                     [&w](int signo) { w.CloseOnSignal(TTerminationSignals::Name(signo)); });
    const QString wait = QStringLiteral("Wait for the firmware update to end before closing");

    // Standard error goes to a file meanwhile.
    QTemporaryFile errFile;
    QVERIFY(errFile.open());
    std::fflush(stderr);
    const int savedErr = dup(STDERR_FILENO);
    dup2(errFile.handle(), STDERR_FILENO);

    bool raised = false, refused = false, visibleAfterSignal = false;
    QTimer user;
    user.setInterval(2);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (refused || !rig.Page()->IsUploading())
            return;
        if (!raised) {
            raised = true;
            raise(SIGTERM);
            return;
        }
        if (w.MsgMemo->toPlainText().split(QLatin1Char('\n')).contains(wait)) {
            refused = true;
            visibleAfterSignal = w.isVisible();
        }
    });
    user.start();
    // The announcement never comes: once the signal has been refused, the wait runs out.
    TTickDriver driver(w, [&] { return refused; });
    rig.ChooseAndStart(HexText(Pattern(300, 0x5C)));
    user.stop();

    std::fflush(stderr);
    dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    errFile.seek(0);
    const QByteArray err = errFile.readAll();

    QVERIFY(refused);
    QVERIFY(visibleAfterSignal);
    QVERIFY2(err.contains("kq6setup: SIGTERM refused: wait for the firmware update to end "
                          "before closing\n"),
             err.constData());
    QCOMPARE(rig.Page()->lblMessage->text(), QString("Failed to enter program mode"));
    VerifyHandedBack(rig);

    // The update has ended: a signal closes the window as "Close App" does.
    raise(SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    QCOMPARE(w.MsgMemo->toPlainText().split(QLatin1Char('\n')).count(wait), 1);
}

QTEST_MAIN(TestFirmwareUpload)
#include "tst_firmware_upload.moc"
