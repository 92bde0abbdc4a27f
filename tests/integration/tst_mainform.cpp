// The main window as a user meets it: start-up state, the message log, names for assistive
// technology, connecting to the simulator, modal dialogs while replies arrive, and a port that
// vanishes while open.
#include "Confirm.h"
#include "Controls.h"
#include "IniFile.h"
#include "MainForm.h"
#include "Notifier.h"
#include "PacketCodec.h"
#include "PortNames.h"
#include "SimProcess.h"
#include "Uploader.h"

#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace {

QStringList LogLines(const TfmMain& w) {
    const QString text = w.MsgMemo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QColor Background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

// Clicks a row of the port list the way a user does.
void ClickPort(TfmMain& w, const QString& port) {
    const QList<QListWidgetItem*> items = w.CommListBox->findItems(port, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(port + " is not listed"));
    const QRect rect = w.CommListBox->visualItemRect(items.first());
    QTest::mouseClick(w.CommListBox->viewport(), Qt::LeftButton, {}, rect.center());
}

// Puts port into the list and clicks it, as a user picks a port.
void OpenPort(TfmMain& w, const QString& port) {
    w.CommListBox->addItem(port);
    w.CommListBox->setCurrentRow(w.CommListBox->count() - 1);
    w.CommListBoxClick();
}

// The port list shows virtual ports that live in /dev; making one there needs the right to.
bool CanMakeVirtualPort() {
    return QFileInfo(QStringLiteral("/dev")).isWritable();
}

// Runs fn on the modal dialog as soon as one is open. Gives up after ten seconds, so that a
// dialog that never came cannot be mistaken for one that a later test opens.
void WhenModal(std::function<void(QWidget*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    const QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            fn(modal);
    });
    timer->start();
}

void Press(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QAbstractButton*>(QString::fromLatin1(button));
    QVERIFY(b);
    b->click();
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpState();
    void relayNamesFromSettingsFile();
    void clearEmptiesTheLog();
    void controlsCarryTheirNames_data();
    void controlsCarryTheirNames();
    void everyControlHasAUniqueAccessibleName();
    void linkIndicator_data();
    void linkIndicator();
    void portThatCannotBeOpened();
    void connectFillsPagesAndStatusBar();
    void oddlyNamedPortsShowAndOpen();
    void replyDecodedWhileNoticeIsOpen();
    void replyDecodedWhileConfirmationIsOpen();
    void vanishedPortRunsOutAndReconnects();
    void portLeftDuringConnectSequence_data();
    void portLeftDuringConnectSequence();
    void portLostDuringConnectSequence();
    void nestedCivNoticesEndWithTheLastShown();

private:
    QString m_iniPath;
};

void TestMainForm::init() {
    m_iniPath = SettingsFilePath(QCoreApplication::applicationFilePath());
    QFile::remove(m_iniPath);
}

void TestMainForm::cleanup() {
    QFile::remove(m_iniPath);
}

void TestMainForm::startUpState() {
    TfmMain w;
    w.CreateDialogs();
    // Until the first tick the indicator shows the form's caption. No tick can have run before
    // the event loop does, so that caption is read here; a busy machine may well tick before
    // the window is exposed.
    QCOMPARE(w.ledComm->text(), QString("Disconnected"));
    QCOMPARE(Background(w.ledComm), QColor(255, 0, 0));
    w.show();
    // Showing fills the port list and selects "Disable"; a port appearing later makes a tick
    // refill it.
    QCOMPARE(w.CommListBox->item(0)->text(), QString("Disable"));
    QCOMPARE(w.CommListBox->currentRow(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("ZT-3 Vantrex Configuration v1.1"));
    // The designed window, below the menu bar; the window is taller by the bar.
    QCOMPARE(w.WindowContent->size(), QSize(849, 351));
    QCOMPARE(w.WindowContent->pos(), QPoint(0, w.MainMenu->height()));
    QVERIFY(w.MainMenu->height() > 0);
    QCOMPARE(w.size(), QSize(849, 351 + w.MainMenu->height()));
    QCOMPARE(w.gbMessages->geometry(), QRect(662, 4, 181, 322));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.font().pixelSize(), 13);
    QCOMPARE(Background(&w), QColor(128, 128, 128));
    QCOMPARE(Background(w.gbComm), QColor(192, 192, 192));
    QCOMPARE(Background(w.SegmentBoxes[8]), QColor(192, 192, 192));
    QVERIFY(w.MsgMemo->toPlainText().isEmpty());
    QCOMPARE(w.ConfigPages->currentWidget(), w.shRadio);
    QStringList tabs;
    for (int i = 0; i < w.ConfigPages->count(); ++i)
        tabs << w.ConfigPages->tabText(i);
    QCOMPARE(tabs, (QStringList{"Radio", "Names", "Assign Antennas", "Relays", "Band limits",
                                "Segments", "Firmware"}));
    QCOMPARE(w.cbRadioType->currentText(), QString("Undefined"));
    QCOMPARE(w.cbRadioType->count(), 13);
    QCOMPARE(int(w.Link.DeviceAddress), 0);
    QCOMPARE(w.Supervisor.LinkState, lsDisconnected);
    QCOMPARE(w.lblComm->text(), QString("lblComm"));
    QCOMPARE(w.RelayPanels[1]->text(), QString("Relay 1"));
    QCOMPARE(w.RelayPanels[12]->text(), QString("Relay 12"));
    QCOMPARE(w.lbAntennas->currentRow(), 0);
    QCOMPARE(w.Timer1->interval(), 50);
    QCOMPARE(w.Timer1->timerType(), Qt::PreciseTimer);
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.IniFileName, QCoreApplication::applicationFilePath() + ".ini");
    // The first tick, whenever it comes, shows the link as it is.
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Disconected"), 10000);
    QCOMPARE(Background(w.ledComm), QColor(255, 0, 0));
}

void TestMainForm::relayNamesFromSettingsFile() {
    QFile file(m_iniPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Radio-1]\nRelay-1=Beam, 20m\nRelay-12=Vertical\n[Radio-3]\nRelay-2=Loop\n");
    file.close();
    TfmMain w;
    QCOMPARE(w.RelayPanels[1]->text(), QString("Beam, 20m"));
    QCOMPARE(w.RelayPanels[2]->text(), QString("Relay 2"));
    QCOMPARE(w.RelayPanels[12]->text(), QString("Vertical"));
    w.cbRadioNumber->setCurrentIndex(2); // Radio 3
    QCOMPARE(w.RelayPanels[1]->text(), QString("Relay 1"));
    QCOMPARE(w.RelayPanels[2]->text(), QString("Loop"));
}

void TestMainForm::clearEmptiesTheLog() {
    TfmMain w;
    w.btnClear->click(); // on an empty log
    QVERIFY(w.MsgMemo->toPlainText().isEmpty());
    w.AppendLog("first");
    w.AppendLog("second");
    QCOMPARE(LogLines(w), (QStringList{"first", "second"}));
    w.btnClear->click();
    QVERIFY(w.MsgMemo->toPlainText().isEmpty());
}

void TestMainForm::controlsCarryTheirNames_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"gbComm",
                             "ledComm",
                             "lblComm",
                             "CommListBox",
                             "BitBtn1",
                             "ConfigPages",
                             "shRadio",
                             "shAntennas",
                             "shNames",
                             "shRelays",
                             "TabSheet1",
                             "TabSheet2",
                             "TabSheet3",
                             "gbMessages",
                             "MsgMemo",
                             "btnClear",
                             "StatusBar",
                             "gbRadioOptions",
                             "GroupBox4",
                             "GroupBox3",
                             "cbRadioNumber",
                             "cbRadioType",
                             "edCIV",
                             "cbBaudRate",
                             "cbPolling",
                             "cbTimeout",
                             "cbAutoBandChange",
                             "cbAuxRS232",
                             "btnRadioDefaults",
                             "btnRadioSave",
                             "btnLoadRadio",
                             "gbNames",
                             "edAntName1",
                             "edAntName12",
                             "BitBtn3",
                             "btnLoadNames",
                             "gbAntennas",
                             "se160",
                             "se75",
                             "se6",
                             "btnAntennaDefaults",
                             "btnAntSave",
                             "btnLoadAntennas",
                             "btnGetNames",
                             "gbRelays",
                             "GroupBox8",
                             "GroupBox9",
                             "lbAntennas",
                             "btnRelay1",
                             "btnRelay12",
                             "btnRelayDefaults",
                             "btnRelaySave",
                             "btnLoadRelays",
                             "gbBandLimits",
                             "ed160",
                             "ed40",
                             "ed6",
                             "btnDefaultLimts",
                             "btnLoadLimits",
                             "gbSegment1",
                             "gbSegment8",
                             "edStart1",
                             "edStop8",
                             "btnLoadSegments",
                             "btnSegmentDefaults",
                             "frmUploader1",
                             "gbFirmware",
                             "btnStart",
                             "lblMessage"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainForm::controlsCarryTheirNames() {
    QFETCH(QString, name);
    TfmMain w;
    QVERIFY(w.findChild<QWidget*>(name));
}

// Screen-reader users find each control by a name of its own on its page.
void TestMainForm::everyControlHasAUniqueAccessibleName() {
    TfmMain w;
    QList<QWidget*> scopes{w.gbComm, w.gbMessages};
    for (int i = 0; i < w.ConfigPages->count(); ++i)
        scopes << w.ConfigPages->widget(i);
    for (QWidget* scope : scopes) {
        QHash<QString, QString> seen;
        const QList<QWidget*> widgets = scope->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            const bool control =
                qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                qobject_cast<QComboBox*>(widget) || qobject_cast<QListWidget*>(widget) ||
                qobject_cast<QGroupBox*>(widget) || qobject_cast<TPanelButton*>(widget) ||
                qobject_cast<QProgressBar*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
            // Parts of Qt's own compound widgets and separate windows (the file dialog) aside.
            if (!control || widget->objectName().startsWith("qt_") ||
                widget->parent()->inherits("QComboBox") || widget->window() != &w)
                continue;
            // The name as a screen reader gets it, which for a caption is its current text. A
            // drop-down on Linux is named by its current entry and told apart by its label.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            QString name = iface ? iface->text(QAccessible::Name) : QString();
            if (iface && qobject_cast<QComboBox*>(widget))
                for (const auto& [label, relation] : iface->relations(QAccessible::Label))
                    name.prepend(label->text(QAccessible::Name) + QLatin1Char(' '));
            QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName() + " has no accessible name"));
            QVERIFY2(!seen.contains(name),
                     qPrintable(QString("%1 and %2 are both called \"%3\"")
                                    .arg(seen.value(name), widget->objectName(), name)));
            seen.insert(name, widget->objectName());
        }
    }
}

void TestMainForm::linkIndicator_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("disconnected") << int(lsDisconnected) << QColor(255, 0, 0) << "Disconected"
                                  << "Link to the device: disconnected";
    QTest::newRow("connecting") << int(lsConnecting) << QColor(240, 240, 144) << "Connecting..."
                                << "Link to the device: connecting";
    QTest::newRow("connected") << int(lsConnected) << QColor(0, 255, 0) << "Connected"
                               << "Link to the device: connected";
}

void TestMainForm::linkIndicator() {
    QFETCH(int, state);
    QFETCH(QColor, colour);
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    TfmMain w;
    w.Supervisor.LinkState = TLinkState(state);
    w.UpdateLinkIndicator();
    QCOMPARE(Background(w.ledComm), colour);
    QCOMPARE(w.ledComm->text(), caption);
    QCOMPARE(w.ledComm->accessibleDescription(), spoken);
    // lsUpdating leaves the indicator as it was.
    w.Supervisor.LinkState = lsUpdating;
    w.UpdateLinkIndicator();
    QCOMPARE(w.ledComm->text(), caption);
}

void TestMainForm::portThatCannotBeOpened() {
    TfmMain w;
    w.show();
    OpenPort(w, "/dev/ttyNoSuchPort");
    QVERIFY(!w.Link.Serial.Active());
    QCOMPARE(w.Supervisor.LinkState, lsDisconnected);
    QCOMPARE(w.lblComm->text(), QString("Disabled"));
    QVERIFY(w.lblComm->toolTip().contains("/dev/ttyNoSuchPort"));
    QCOMPARE(int(w.Link.DeviceAddress), 0);
}

void TestMainForm::connectFillsPagesAndStatusBar() {
    if (!CanMakeVirtualPort())
        QSKIP("a virtual port in /dev needs write access to /dev");
    TSimProcess sim;
    const QString link = QString("/dev/ttyVmain%1").arg(QCoreApplication::applicationPid());
    QVERIFY(sim.Start({"--link", link}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickPort(w, link);
    QCOMPARE(w.lblComm->text(), "Using " + link);
    QCOMPARE(int(w.Link.DeviceAddress), 0x29);
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.SegmentStopEdits[8]->text().size() > 0, 10000);
    QCOMPARE(Background(w.ledComm), QColor(0, 255, 0));
    QCOMPARE(w.StatusPanel0->text(), QString("ZT-3 Firmware Version:  1.10"));
    // Polls go on every 4 ticks while connecting, and each answer that still finds the link
    // connecting loads the pages again; the first requests come in the connect order.
    QStringList received = sim.Received();
    QCOMPARE(received.value(0), QString("[R29T03H]"));
    received.removeAll("[R29T03H]");
    received.removeDuplicates();
    QCOMPARE(received,
             (QStringList{"[R29T20H]", "[R29T0AH]", "[R29T4DH00]", "[R29T1BH00]", "[R29T22H00]"}));
    QVERIFY(LogLines(w).contains("Radio configuration received"));
    QVERIFY(LogLines(w).contains("Antenna data received"));
    QVERIFY(LogLines(w).contains("Antenna name #12 rcvd"));
    QVERIFY(LogLines(w).contains("Upper limit for 6M received"));
    QVERIFY(LogLines(w).contains("Freq segment #8 rcvd"));
}

// Quotes, commas and blanks are ordinary characters in a device name; each such port is listed
// as itself and opens when clicked.
void TestMainForm::oddlyNamedPortsShowAndOpen() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    QTemporaryDir dev;
    const QStringList links = {dev.filePath("ttyX\"q"), dev.filePath("ttyY,cm"),
                               dev.filePath("ttyZ"), dev.filePath("tty \"W\"")};
    for (const QString& link : links)
        QVERIFY(QFile::link(sim.Port(), link));
    TfmMain w;
    w.Supervisor.PortNamesText = [&dev] { return PortNames::ListPortNames(dev.path()); };
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList rows;
    for (int row = 0; row < w.CommListBox->count(); ++row)
        rows << w.CommListBox->item(row)->text();
    for (const QString& link : links) {
        QVERIFY2(rows.contains(link), qPrintable(rows.join(" | ")));
        ClickPort(w, link);
        QCOMPARE(w.lblComm->text(), "Using " + link);
        QVERIFY(w.Link.Serial.Active());
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Connected"), 10000);
}

// The notice is modal, yet a reply that arrives while it is open is decoded at once; the CI-V
// field takes the detected address only once the notice has been closed.
void TestMainForm::replyDecodedWhileNoticeIsOpen() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    OpenPort(w, sim.Pty());
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    w.edCIV->setText("12");
    bool seenWhileOpen = false;
    QString civWhileOpen, noticeText;
    WhenModal([&](QWidget* dialog) {
        noticeText = dialog->findChild<QLabel*>("Msg")->text();
        civWhileOpen = w.edCIV->text();
        sim.Command("frame A9");
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(w).contains("Radio configuration updated"), 5000);
        seenWhileOpen = QApplication::activeModalWidget() == dialog;
        Press(dialog, "BitBtn1");
    });
    sim.Command("frame C9 5E");
    QTRY_COMPARE_WITH_TIMEOUT(w.edCIV->text(), QString("5E"), 10000);
    QCOMPARE(noticeText, QString("Icom CI-V address set to 5E"));
    QCOMPARE(civWhileOpen, QString("12"));
    QVERIFY(seenWhileOpen);
}

void TestMainForm::replyDecodedWhileConfirmationIsOpen() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    OpenPort(w, sim.Pty());
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.BandLimitEdits[5]->text().isEmpty(), 10000);
    bool seenWhileOpen = false;
    WhenModal([&](QWidget* dialog) {
        sim.Command("frame AB 05 1C 85");
        QTRY_COMPARE_WITH_TIMEOUT(w.BandLimitEdits[5]->text(), QString("7301"), 5000);
        seenWhileOpen = QApplication::activeModalWidget() == dialog;
        Press(dialog, "BitBtn1"); // No
    });
    const int before = sim.Received().size();
    w.btnDefaultLimts->click();
    QVERIFY(seenWhileOpen);
    QVERIFY(LogLines(w).contains("Upper limit for 40M updated"));
    // A request sent after the answer marks the end of what the answer could have sent.
    w.btnLoadRadio->click();
    QTRY_VERIFY_WITH_TIMEOUT(sim.Received().mid(before).contains("[R29T20H]"), 5000);
    QVERIFY(!sim.Received().mid(before).contains("[R29T08H05]"));
}

// A port that vanishes while open (the adapter pulled out) costs no spinning: the tool stops
// reading it, the link runs out by ticks and the indicator turns red; once the port is back, a
// click connects as usual.
void TestMainForm::vanishedPortRunsOutAndReconnects() {
    if (!CanMakeVirtualPort())
        QSKIP("a virtual port in /dev needs write access to /dev");
    TSimProcess sim;
    const QString link = QString("/dev/ttyVgone%1").arg(QCoreApplication::applicationPid());
    QVERIFY(sim.Start({"--link", link}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    ClickPort(w, link);
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.SegmentStopEdits[8]->text().isEmpty(), 10000);
    w.Timer1->stop();

    int receiveEvents = 0;
    connect(&w.Link.Serial, &TSerialPort::RxData, [&] { ++receiveEvents; });
    sim.Command("vanish");
    QTRY_VERIFY_WITH_TIMEOUT(w.Link.Serial.Lost(), 5000);
    const int eventsWhenLost = receiveEvents;
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCOMPARE(receiveEvents, eventsWhenLost); // no endless wake-ups for a dead device

    int tick = 0;
    while (w.Supervisor.LinkState == lsConnected && tick < 400) {
        w.Timer1Timer();
        QCoreApplication::processEvents();
        ++tick;
    }
    QVERIFY(tick <= 301);
    QCOMPARE(w.ledComm->text(), QString("Disconected"));
    QCOMPARE(Background(w.ledComm), QColor(255, 0, 0));

    sim.Command("return");
    w.Timer1->start();
    // The port list picks the port up again at its next refresh.
    QTRY_VERIFY_WITH_TIMEOUT(!w.CommListBox->findItems(link, Qt::MatchExactly).isEmpty(), 10000);
    ClickPort(w, link);
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    QCOMPARE(w.ledComm->text(), QString("Connected"));
}

void TestMainForm::portLeftDuringConnectSequence_data() {
    QTest::addColumn<bool>("anotherPort"); // false: "Disable"
    QTest::newRow("Disable") << false;
    QTest::newRow("another port") << true;
}

// The device answers, the connect sequence starts loading the pages, and the user picks
// "Disable" or another port during its first pause. The sequence, which belonged to the port
// left, must not mark the link connected: the indicator never says "Connected" for a port that
// is closed or for a device that never answered.
void TestMainForm::portLeftDuringConnectSequence() {
    QFETCH(bool, anotherPort);
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TSimProcess silent;
    QVERIFY(silent.Start({"--no-link", "--silent"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    bool left = false;
    w.Link.OnLine = [&, dispatch = w.Link.OnLine](const QByteArray& line) {
        TNetPacket packet;
        if (!left && PacketCodec::DecodeLine(line, w.Link.DeviceAddress, packet) &&
            packet.Cmd == 0x87 && w.Supervisor.LinkState == lsConnecting) {
            left = true;
            // The user's click comes as an event of its own, inside the sequence's first pause.
            QTimer::singleShot(0, &w, [&] {
                if (anotherPort)
                    OpenPort(w, silent.Pty());
                else
                    ClickPort(w, QStringLiteral("Disable"));
            });
        }
        dispatch(line);
    };
    int ticksAfter = 0;
    bool connectedSeen = false;
    connect(w.Timer1, &QTimer::timeout, &w, [&] {
        if (!left)
            return;
        ++ticksAfter;
        connectedSeen = connectedSeen || w.Supervisor.LinkState == lsConnected ||
                        w.ledComm->text() == QLatin1String("Connected");
    });
    OpenPort(w, sim.Pty());
    // The sequence's five pauses take 25 ticks; 60 see it end well before the check.
    QTRY_VERIFY_WITH_TIMEOUT(ticksAfter >= 60, 30000);
    QVERIFY(!connectedSeen);
    QVERIFY(w.Supervisor.LinkState != lsConnected);
    QCOMPARE(w.lblComm->text(), anotherPort ? "Using " + silent.Pty() : QString("Disabled"));
    QCOMPARE(w.Link.Serial.Active(), anotherPort);
    // The sequence left with its port: nothing of it reaches the port picked instead.
    for (const QString& frame : silent.Received())
        QCOMPARE(frame, QString("[R29T03H]"));
}

// The adapter pulled out while the connect sequence loads the pages: its pauses end at once and
// nothing more is sent; the link, never connected, runs out of connect polls as usual and never
// shows "Connected" for a port that is gone.
void TestMainForm::portLostDuringConnectSequence() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    bool vanishing = false;
    w.Link.OnLine = [&, dispatch = w.Link.OnLine](const QByteArray& line) {
        TNetPacket packet;
        if (!vanishing && PacketCodec::DecodeLine(line, w.Link.DeviceAddress, packet) &&
            packet.Cmd == 0x87 && w.Supervisor.LinkState == lsConnecting) {
            vanishing = true;
            // Pulled out during the sequence's first pause.
            QTimer::singleShot(0, &w, [&] { sim.Command("vanish"); });
        }
        dispatch(line);
    };
    int ticksLost = 0;
    bool connectedSeen = false;
    connect(w.Timer1, &QTimer::timeout, &w, [&] {
        if (!w.Link.Serial.Lost())
            return;
        ++ticksLost;
        connectedSeen = connectedSeen || w.Supervisor.LinkState == lsConnected ||
                        w.ledComm->text() == QLatin1String("Connected");
    });
    OpenPort(w, sim.Pty());
    QTRY_VERIFY_WITH_TIMEOUT(w.Link.Serial.Lost(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.ledComm->text(), QString("Disconected"), 10000);
    // Four connect polls at most were left, 4 ticks apart.
    QVERIFY2(ticksLost <= 21, qPrintable(QString::number(ticksLost)));
    // Long enough for the sequence's 25 ticks of pauses to have ended had they run on.
    QTRY_VERIFY_WITH_TIMEOUT(ticksLost >= 40, 10000);
    QVERIFY(!connectedSeen);
    QCOMPARE(w.Supervisor.LinkState, lsDisconnected);
}

// A CI-V notice that arrives while another is open takes the dialog; once the user closes it,
// the CI-V field shows the address the user was told last.
void TestMainForm::nestedCivNoticesEndWithTheLastShown() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    OpenPort(w, sim.Pty());
    QTRY_COMPARE_WITH_TIMEOUT(w.Supervisor.LinkState, lsConnected, 10000);
    w.edCIV->setText("00");
    QStringList shown;
    QTimer user; // the user reads the second notice, then closes the dialog
    user.setInterval(5);
    WhenModal([&](QWidget* dialog) {
        auto* msg = dialog->findChild<QLabel*>("Msg");
        shown << msg->text();
        connect(&user, &QTimer::timeout, dialog, [&, dialog, msg] {
            if (msg->text() == shown.last())
                return;
            shown << msg->text();
            user.stop();
            Press(dialog, "BitBtn1");
        });
        user.start();
        sim.Command("frame C9 34");
    });
    sim.Command("frame C9 12");
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.fmNotifier->isVisible(), 5000);
    QCoreApplication::processEvents();
    QCOMPARE(shown, (QStringList{"Icom CI-V address set to 12", "Icom CI-V address set to 34"}));
    QCOMPARE(w.edCIV->text(), QString("34"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
