// The window on a device behind Debian's ser2net on loopback: a network port named on the
// command line connects as a local one; the server going away loses the port as an unplugged
// adapter is, and once the server is back the window finds it by itself and polls the device.
// Network ports are added and removed through the port list's context menu and kept in the
// settings file. A port that cannot be reached says why, and the window stays live while it
// tries.
#include "Controls.h"
#include "IniFile.h"
#include "Input.h"
#include "IntelHexText.h"
#include "MainForm.h"
#include "Ser2NetProcess.h"
#include "SimProcess.h"
#include "Uploader.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

namespace {

QStringList LogLines(const TfmMain& w) {
    return w.MsgMemo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool LogHas(const TfmMain& w, const QString& part) {
    for (const QString& line : LogLines(w))
        if (line.contains(part))
            return true;
    return false;
}

// Runs fn on the modal dialog (other than besides) or popup menu as soon as one is open; gives
// up after ten seconds.
void WhenUp(std::function<void(QWidget*)> fn, bool popup = false, QWidget* besides = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    const QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline, popup, besides] {
        QWidget* up = popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (up == besides)
            up = nullptr;
        if (!up && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (up)
            fn(up);
    });
    timer->start();
}

// Opens the port list's context menu by keyboard, on the entry port (or the current one), and
// picks the entry with the text action (none: closes the menu again). Returns the texts of the
// entries that were enabled.
QStringList PickFromPortMenu(TfmMain& w, const QString& port, const QString& action) {
    QStringList enabled;
    if (!port.isEmpty()) {
        const QList<QListWidgetItem*> items = w.CommListBox->findItems(port, Qt::MatchExactly);
        if (items.isEmpty())
            return {port + " is not listed"};
        w.CommListBox->setCurrentItem(items.first());
    }
    bool picked = action.isEmpty();
    WhenUp(
        [&](QWidget* up) {
            auto* menu = qobject_cast<QMenu*>(up);
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                if (a->isEnabled())
                    enabled << a->text();
            for (QAction* a : menu->actions())
                if (a->text() == action && a->isEnabled()) {
                    picked = true;
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        },
        true);
    w.CommListBox->setFocus();
    const QRect rect = w.CommListBox->visualItemRect(w.CommListBox->currentItem());
    QContextMenuEvent event(QContextMenuEvent::Keyboard, rect.center(),
                            w.CommListBox->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(w.CommListBox->viewport(), &event);
    if (!picked)
        enabled << action + " was not in the menu, or not enabled";
    return enabled;
}

} // namespace

class TestNetPortWindow : public QObject {
    Q_OBJECT

    QString m_iniPath;

private slots:
    void initTestCase() {
        if (TSer2NetProcess::Program().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    }
    void init() {
        m_iniPath = SettingsFilePath(QCoreApplication::applicationFilePath());
        QFile::remove(m_iniPath);
    }
    void cleanup() { QFile::remove(m_iniPath); }

    void ConnectsLosesAndReconnects() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        TfmMain w;
        w.AddCommandLinePorts({server.RfcUrl()});
        w.CreateDialogs();
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
        QCOMPARE(w.lblComm->text(), "Using " + server.RfcUrl());
        QTRY_VERIFY_WITH_TIMEOUT(!w.SegmentStopEdits[8]->text().isEmpty(), 10000);

        // The server goes away: the port is lost, and the link runs out by ticks as for an
        // unplugged adapter.
        w.Timer1->stop();
        server.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(w.Link.Serial.Lost(), 5000);
        QVERIFY(LogHas(w, server.RfcUrl() + " lost"));
        int tick = 0;
        while (w.Supervisor.LinkState == lsConnected && tick < 400) {
            w.Timer1Timer();
            QCoreApplication::processEvents();
            ++tick;
        }
        // No reply can come over a line that is gone: the link ends at the first tick.
        QCOMPARE(tick, 1);
        QCOMPARE(w.ledComm->text(), QString("Disconected"));
        // The link's loss with the line's own reason, not an adapter's.
        QVERIFY2(LogHas(w, "Link lost: " + server.RfcUrl() + ": the server closed the connection"),
                 qPrintable(w.MsgMemo->toPlainText()));
        QVERIFY(!LogHas(w, "unplugged"));
        QVERIFY(w.Link.Serial.Active()); // still the port in use, as the unplugged adapter's

        // Back on the same port: found again in the background, polled at the next tick,
        // connected.
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const int framesBefore = sim.Received().size();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Link.Serial.Lost(), 10000);
        QVERIFY(LogHas(w, server.RfcUrl() + " is back"));
        w.Timer1Timer();
        QTRY_VERIFY_WITH_TIMEOUT(sim.Received().mid(framesBefore).contains("[R29T03H]"), 3000);
        w.Timer1->start();
        QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 2000);
        // As the loss was said, so is the link's return.
        QTRY_VERIFY_WITH_TIMEOUT(LogHas(w, "Link back: the device on " + server.RfcUrl()), 2000);

        // Picking "Disable" ends the attempts: the server may come and go unwatched.
        w.CommListBox->setCurrentRow(0);
        w.CommListBoxClick();
        QVERIFY(!w.Link.Serial.Active());
    }

    // A station whose ser2net hands an answer's first byte on at once and leaves the rest to
    // Nagle's algorithm (chardelay off, nodelay not set) holds each read-back of an update
    // for the system's delayed acknowledgement: the log says so once, with the two settings
    // that end the wait. The README's station is not named.
    void HeldAnswersNamedDuringAnUpdate_data() {
        QTest::addColumn<QString>("accepter");
        QTest::addColumn<bool>("said");
        QTest::newRow("the README's settings") << "telnet(rfc2217),tcp(nodelay)" << false;
        QTest::newRow("chardelay off, Nagle on") << "telnet(rfc2217),tcp" << true;
    }
    void HeldAnswersNamedDuringAnUpdate() {
        QFETCH(QString, accepter);
        QFETCH(bool, said);
        TSimProcess sim;
        // At the real line's speed, so that an answer reaches the server byte by byte.
        QVERIFY(sim.Start({"--no-link", "--pace", "--announce-delay-ms", "50"}));
        TSer2NetProcess server;
        QVERIFY2(server.StartRfcWith(sim.Port(), accepter, "  options:\n    chardelay: false\n"),
                 qPrintable(server.Log()));
        QTemporaryDir dir;
        const QString hex = dir.filePath("ZT-3held.hex");
        QFile file(hex);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray image(64, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 13 + 5);
        file.write(HexText(image));
        file.close();

        TfmMain w;
        w.AddCommandLinePorts({server.RfcUrl()});
        w.CreateDialogs();
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
        w.ConfigPages->setCurrentWidget(w.TabSheet1);
        w.frmUploader1->ChooseFile(hex);
        QTest::mouseClick(w.frmUploader1->btnStart, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.frmUploader1->lblMessage->text(), QString("Update complete"),
                                  60000);
        const QString log = w.MsgMemo->toPlainText();
        QCOMPARE(log.count("ms before it passes it on"), said ? 1 : 0);
        if (said)
            QVERIFY2(log.contains(server.RfcUrl() + ": the server holds the rest of each answer") &&
                         log.contains("tcp(nodelay)") && log.contains("chardelay: false"),
                     qPrintable(log));
    }

    void AddAndRemoveByContextMenu() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        TSer2NetProcess server;
        QVERIFY2(server.Start(sim.Port()), qPrintable(server.Log()));
        const QString url = server.RfcUrl();
        {
            TfmMain w;
            w.CreateDialogs();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            WhenUp([&](QWidget* dialog) {
                QCOMPARE(dialog, static_cast<QWidget*>(w.fmInput));
                auto* edit = dialog->findChild<QLineEdit*>("edInput");
                QVERIFY(edit);
                edit->selectAll();
                QTest::keyClicks(edit, url);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            QVERIFY(PickFromPortMenu(w, QString(), "Add network port...")
                        .contains("Add network port..."));
            QVERIFY(!w.CommListBox->findItems(url, Qt::MatchExactly).isEmpty());
            // Added to be used: open at once.
            QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
            QCOMPARE(w.lblComm->text(), "Using " + url);
        }
        QVERIFY(TIniFile(m_iniPath).ReadString("NetworkPorts", "Ports", "").contains(url));
        {
            // The next start lists it again, beside the local ports, and removes it on request.
            TfmMain w;
            w.CreateDialogs();
            w.show();
            QVERIFY(!w.CommListBox->findItems(url, Qt::MatchExactly).isEmpty());
            QCOMPARE(w.CommListBox->item(0)->text(), QString("Disable"));
            QCOMPARE(PickFromPortMenu(w, url, "Remove network port"),
                     QStringList({"Add network port...", "Remove network port"}));
            QVERIFY(w.CommListBox->findItems(url, Qt::MatchExactly).isEmpty());
            // A local entry has nothing to remove.
            QCOMPARE(PickFromPortMenu(w, "Disable", QString()),
                     QStringList({"Add network port..."}));
        }
        QVERIFY(!TIniFile(m_iniPath).ReadString("NetworkPorts", "Ports", "").contains(url));
    }

    // The menu comes by keyboard as a screen-reader user asks for it.
    void PortMenuByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
    void PortMenuByKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TfmMain w;
        w.CreateDialogs();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        w.CommListBox->setFocus();
        QStringList entries;
        WhenUp(
            [&](QWidget* up) {
                for (QAction* a : up->actions())
                    entries << a->text();
                up->close();
            },
            true);
        QTest::keyClick(w.CommListBox, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY_WITH_TIMEOUT(!entries.isEmpty(), 3000);
        QCOMPARE(entries, QStringList({"Add network port...", "Remove network port"}));
    }

    // The settings file cannot take the port (a full disk; here a file-size limit, which fails
    // every write past it as a full disk does): the log says so, the port is listed for this
    // session, and the file is as it was.
    void AddedPortOnAFullDisk() {
        {
            QFile file(m_iniPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Radio-1]\nRelay-1=Beam\n");
        }
        const QByteArray before = [this] {
            QFile file(m_iniPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QString url = QString("tcp://127.0.0.1:%1").arg(TSer2NetProcess::FreePort());
        TfmMain w;
        w.CreateDialogs();
        w.show();
        WhenUp([&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("edInput");
            QVERIFY(edit);
            edit->setText(url);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit limited = old;
        limited.rlim_cur = before.size();
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        w.AddNetworkPort();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(LogHas(w, m_iniPath), qPrintable(w.MsgMemo->toPlainText()));
        QVERIFY(!w.CommListBox->findItems(url, Qt::MatchExactly).isEmpty());
        QVERIFY(LogHas(w, "connection refused")); // opened at once, and said why it failed
        QFile file(m_iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A mistyped port is refused with the reason, the dialog comes back with the text as
    // typed, and nothing is kept when it is cancelled then.
    void MalformedPortRefused() {
        TfmMain w;
        w.CreateDialogs();
        w.show();
        QString shown;
        QString again;
        WhenUp([&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("edInput");
            QVERIFY(edit);
            edit->setText("rfc2217://station");
            // The error dialog that follows, and then the input dialog once more.
            WhenUp(
                [&](QWidget* error) {
                    for (QLabel* label : error->findChildren<QLabel*>())
                        shown += label->text();
                    WhenUp([&](QWidget* back) {
                        auto* edit = back->findChild<QLineEdit*>("edInput");
                        QVERIFY(edit);
                        again = edit->text();
                        QVERIFY(edit->selectedText().isEmpty());
                        QCOMPARE(edit->cursorPosition(), int(again.size()));
                        QTest::keyClick(back, Qt::Key_Escape);
                    });
                    QTest::keyClick(error, Qt::Key_Return);
                },
                false, dialog);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        w.AddNetworkPort();
        QVERIFY2(shown.contains("rfc2217://station"), qPrintable(shown));
        QCOMPARE(again, QString("rfc2217://station"));
        QVERIFY(w.NetworkPorts().isEmpty());
        QVERIFY(w.CommListBox->findItems("rfc2217://station", Qt::MatchExactly).isEmpty());
    }

    // The dialog opens with the scheme and the caret after it: typing the host continues it.
    void AddDialogContinuesTheScheme() {
        const QString url = QString("tcp://127.0.0.1:%1").arg(TSer2NetProcess::FreePort());
        TfmMain w;
        w.CreateDialogs();
        w.show();
        WhenUp([&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("edInput");
            QVERIFY(edit);
            QTRY_COMPARE_WITH_TIMEOUT(edit->hasFocus(), true, 2000);
            QCoreApplication::processEvents(); // the edit's own focus handling
            QTest::keyClicks(edit, "station:7000");
            QCOMPARE(edit->text(), QString("rfc2217://station:7000"));
            edit->setText(url); // nothing is looked up
            QTest::keyClick(edit, Qt::Key_Return);
        });
        w.AddNetworkPort();
        QVERIFY(w.NetworkPorts().contains(url));
    }

    // Network ports on one station differ only at their end: each entry shows its end, and
    // the whole name is its tool tip and its name for a screen reader. The long name is the
    // loopback written out in full, so that no name can ever be looked up.
    void LongNamesShowTheirEnds() {
        QStringList urls;
        for (const int port : {7000, 7001, 7002})
            urls << QString("rfc2217://[0000:0000:0000:0000:0000:0000:0000:0001]:%1").arg(port);
        QVERIFY(TIniFile(m_iniPath).WriteString("NetworkPorts", "Ports", urls.join(' ')));
        TfmMain w;
        w.CreateDialogs();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QString& url : urls) {
            const QList<QListWidgetItem*> items = w.CommListBox->findItems(url, Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            QCOMPARE(items.first()->toolTip(), url);
            QCOMPARE(items.first()->data(Qt::AccessibleTextRole).toString(), url);
            // The entry fits the list, so that it is drawn elided rather than cut off.
            const QRect rect = w.CommListBox->visualItemRect(items.first());
            QVERIFY2(rect.right() <= w.CommListBox->viewport()->rect().right(),
                     qPrintable(QString("%1 > %2")
                                    .arg(rect.right())
                                    .arg(w.CommListBox->viewport()->rect().right())));
            QVERIFY(w.CommListBox->fontMetrics().horizontalAdvance(url) > rect.width());
        }
        QCOMPARE(w.CommListBox->textElideMode(), Qt::ElideMiddle);
    }

    // The port being opened is removed: the window leaves it, as it leaves a port in use,
    // even though its server agrees a moment later.
    void RemovingThePortBeingOpened() {
        QTcpServer late;
        QVERIFY(late.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> peers;
        connect(&late, &QTcpServer::newConnection, [&] {
            QTcpSocket* peer = late.nextPendingConnection();
            peers << peer;
            connect(peer, &QTcpSocket::readyRead, [peer] { peer->readAll(); });
            // DO COM-PORT-OPTION and the confirmation of 57,600 baud, after a while.
            QTimer::singleShot(800, peer, [peer] {
                peer->write(QByteArray::fromHex("fffd2cfffa2c650000e100fff0"));
            });
        });
        const QString url = QString("rfc2217://127.0.0.1:%1").arg(late.serverPort());
        QVERIFY(TIniFile(m_iniPath).WriteString("NetworkPorts", "Ports", url));
        TfmMain w;
        w.CreateDialogs();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTimer::singleShot(300, &w, [&] { w.RemoveNetworkPort(url); });
        const QList<QListWidgetItem*> items = w.CommListBox->findItems(url, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        w.CommListBox->setCurrentItem(items.first());
        w.CommListBoxClick(); // waits for the server, and the port is removed meanwhile
        QTest::qWait(1000);   // past the server's agreement
        QVERIFY(w.CommListBox->findItems(url, Qt::MatchExactly).isEmpty());
        QVERIFY(!w.Link.Serial.Active());
        QCOMPARE(w.lblComm->text(), QString("Disabled"));
    }

    // A server that accepts and never answers: the wait ends by itself, the window keeps
    // ticking meanwhile, and the reason is in the tool tip and the message log.
    void SilentServerLeavesTheWindowLive() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QString("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
        TfmMain w;
        w.AddCommandLinePorts({url});
        w.CreateDialogs();
        int ticks = 0;
        connect(w.Timer1, &QTimer::timeout, [&] { ++ticks; });
        QElapsedTimer clock;
        clock.start();
        w.show(); // opens the port, and waits for it in the event loop
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks))); // the tick ran meanwhile
        QCOMPARE(w.lblComm->text(), QString("Disabled"));
        QVERIFY2(w.lblComm->toolTip().contains("did not confirm"),
                 qPrintable(w.lblComm->toolTip()));
        QVERIFY(LogHas(w, url));
        QVERIFY(!w.Link.Serial.Active());
    }

    // An address the kernel refuses on the spot (no route): the open fails at once, the log
    // and the tool tip say why, and the window goes on.
    void RefusedOnTheSpotLeavesTheWindowLive() {
        const QString url = QStringLiteral("rfc2217://255.255.255.255:7000");
        TfmMain w;
        w.AddCommandLinePorts({url});
        w.CreateDialogs();
        // Should the open wait for ever, "Disable" is picked after a while: the test ends.
        bool watchdog = false;
        QTimer::singleShot(10000, &w, [&] {
            watchdog = true;
            w.CommListBox->setCurrentRow(0);
            w.CommListBoxClick();
        });
        QElapsedTimer clock;
        clock.start();
        w.show();
        QVERIFY2(!watchdog, "the open waited until another port was picked");
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(LogHas(w, "Cannot open " + url + ": "), qPrintable(w.MsgMemo->toPlainText()));
        QVERIFY(w.lblComm->toolTip().startsWith("Cannot open " + url));
        QCOMPARE(w.lblComm->text(), QString("Disabled"));
        QVERIFY(!w.Link.Serial.Active());
    }

    // The local port picked while a silent server's open still waits: the local port is the
    // one in use, and the network open that ends afterwards touches nothing of it.
    void LocalPortPickedDuringANetworkOpen() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QString("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
        TfmMain w;
        w.AddCommandLinePorts({url, sim.Port()});
        w.CreateDialogs();
        bool picked = false;
        QTimer::singleShot(500, &w, [&] {
            const QList<QListWidgetItem*> local =
                w.CommListBox->findItems(sim.Port(), Qt::MatchExactly);
            QVERIFY(!local.isEmpty());
            w.CommListBox->setCurrentItem(local.first());
            w.CommListBoxClick();
            picked = true;
        });
        w.show(); // opens the network port first, and waits for it
        QVERIFY(picked);
        QCOMPARE(w.Link.Serial.Device(), sim.Port());
        QVERIFY(w.Link.Serial.Active());
        QCOMPARE(w.lblComm->text(), "Using " + sim.Port());
        QVERIFY2(w.lblComm->toolTip().isEmpty(), qPrintable(w.lblComm->toolTip()));
        QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
        // The silent server's open ended without a word of its own in the tool tip, and the
        // window still talks to the device.
        QTRY_VERIFY_WITH_TIMEOUT(!w.SegmentStopEdits[8]->text().isEmpty(), 10000);
        QCOMPARE(w.Link.Serial.Device(), sim.Port());
    }
};

QTEST_MAIN(TestNetPortWindow)
#include "tst_netport_window.moc"
