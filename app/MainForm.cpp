// The main window's own work: creation, the tick, the connection panel, the message log and
// the hand-over of the serial port to the firmware page.
#include "MainForm.h"

#include "Confirm.h"
#include "Controls.h"
#include "ErrorDlg.h"
#include "GetFreq.h"
#include "IniFile.h"
#include "Input.h"
#include "ModalResult.h"
#include "Notifier.h"
#include "SettingsLocation.h"
#include "Uploader.h"
#include "antennaname.h"
#include "segment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

TfmMain::TfmMain() : QWidget(nullptr) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(849, 351);
    Look::SetPixelFont(this, 13);
    // Every role is set, so the desktop's theme (a dark one too) reaches no control here.
    setPalette(Look::FixedPalette());

    IniFileName = SettingsFileFor(QCoreApplication::applicationFilePath());
    setWindowTitle(QStringLiteral("ZT-3 Vantrex Configuration v1.1"));
    BuildFrame(); // creates every control and fills the control tables
    LoadRelayNames();
    RelaySources = AntennaNames::DefaultRelaySources();
    MsgMemo->clear();
    lbAntennas->SetHighlightedRow(0);
    Relays.SelectedSource = 1;
    Relays.RelaysModified = false;
    Relays.RelaysLoading = false;
    cbRadioType->addItems(Pages::RadioTypeNames());
    cbRadioType->setCurrentIndex(0);

    Look::SetBackground(this, Look::Grey);
    for (QWidget* box :
         std::initializer_list<QWidget*>{gbComm, gbMessages, gbRadioOptions, gbAntennas, gbNames,
                                         gbRelays, gbBandLimits, StatusBar})
        Look::SetBackground(box, Look::Silver);
    for (int n = 1; n <= Pages::SegmentCount; ++n)
        Look::SetBackground(SegmentBoxes[n], Look::Silver);
    StatusPanel0->setAlignment(Qt::AlignCenter);

    ResetRelaySources();
    frmUploader1->Init();
    frmUploader1->SetHost(this);
    frmUploader1->AppendLog = [this](const QString& line) { AppendLog(line); };
    Link.DeviceAddress = 0;

    Link.SetRawReceiver(this);
    Link.OnLine = [this](const QByteArray& line) { Dispatcher.ParseData(line); };
    // The supervisor compares the box with the ports it found; the command line's come on top.
    Supervisor.PortListEntryCount = [this] {
        return CommListBox->count() - m_commandLinePortsShown;
    };
    Supervisor.ReplacePortList = [this](const QStringList& list) {
        CommListBox->clear();
        CommListBox->addItems(WithCommandLinePorts(list));
    };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
    Timer1->start();
}

TfmMain::~TfmMain() {
    Timer1->stop();
    Link.Serial.Close();
}

void TfmMain::CreateDialogs() {
    fmConfirm = new TfmConfirm(this);
    fmAntennaName = new TfmAntennaName(this);
    fmNotifier = new TfmNotifier(this);
    fmError = new TfmError(this);
    fmInput = new TfmInput(this);
    fmGetFreq = new TfmGetFreq(this);
    fmSegment = new TfmSegment(this);
    frmUploader1->ReportError = [this](const QString& text) { fmError->Execute(text); };
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    RefreshPortList();
    if (m_commandLinePorts.isEmpty())
        return;
    const QList<QListWidgetItem*> named =
        CommListBox->findItems(m_commandLinePorts.first(), Qt::MatchExactly);
    if (named.isEmpty())
        return;
    CommListBox->setCurrentItem(named.first());
    CommListBoxClick();
}

void TfmMain::AddCommandLinePorts(const QStringList& ports) {
    for (const QString& port : ports)
        if (!port.isEmpty() && !m_commandLinePorts.contains(port))
            m_commandLinePorts << port;
}

QStringList TfmMain::WithCommandLinePorts(const QStringList& found) {
    QStringList entries = found;
    m_commandLinePortsShown = 0;
    for (const QString& port : m_commandLinePorts)
        if (!found.contains(port)) {
            entries << port;
            ++m_commandLinePortsShown;
        }
    return entries;
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (m_programMode) {
        event->ignore();
        AppendLog(QStringLiteral("Wait for the firmware update to end before closing"));
        return;
    }
    QWidget::closeEvent(event);
}

void TfmMain::CloseOnSignal(const QString& signalName) {
    if (!m_programMode) {
        // A dialog waiting for an answer runs an event loop of its own, which would keep the
        // program running behind the closed window.
        for (int open = 0; open < 8; ++open) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == this || !modal->close())
                break;
        }
    }
    if (close())
        return;
    std::fprintf(stderr,
                 "kq6setup: %s refused: wait for the firmware update to end before "
                 "closing\n",
                 qPrintable(signalName));
    std::fflush(stderr);
}

// --- The tick ------------------------------------------------------------------------------

void TfmMain::Timer1Timer() {
    frmUploader1->TimerTick();
    // While the firmware page has the line, every countdown and the link stand still.
    if (frmUploader1->IsUploading())
        return;
    Relays.Tick();
    Link.CountdownTick();
    Supervisor.Tick();
    UpdateLinkIndicator();
}

void TfmMain::UpdateLinkIndicator() {
    // Runs on every tick; the indicator is redrawn, and a screen reader told, only on a change.
    if (Supervisor.LinkState == m_shownLinkState)
        return;
    switch (Supervisor.LinkState) {
    case lsDisconnected:
        Look::SetBackground(ledComm, Look::Red);
        ledComm->setText(QStringLiteral("Disconected"));
        break;
    case lsConnecting:
        Look::SetBackground(ledComm, Look::LightYellow);
        ledComm->setText(QStringLiteral("Connecting..."));
        break;
    case lsConnected:
        Look::SetBackground(ledComm, Look::Green);
        ledComm->setText(QStringLiteral("Connected"));
        break;
    case lsUpdating:
        return;
    }
    // The state is otherwise told by colour and a misspelt caption; say it plainly too.
    static const char* const spoken[] = {"Link to the device: disconnected",
                                         "Link to the device: connecting", "",
                                         "Link to the device: connected"};
    ledComm->setAccessibleDescription(QString::fromLatin1(spoken[Supervisor.LinkState]));
    m_shownLinkState = Supervisor.LinkState;
}

// --- Connection panel ----------------------------------------------------------------------

void TfmMain::RefreshPortList() {
    CommListBox->clear();
    CommListBox->addItems(WithCommandLinePorts(Supervisor.CurrentPortList()));
    CommListBox->setCurrentRow(0);
}

void TfmMain::CommListBoxClick() {
    ResetRelaySources();
    Supervisor.LinkState = lsDisconnected;
    lblComm->setText(QStringLiteral("Disabled"));
    ShowPortProblem(QString());
    StatusPanel0->clear();

    Supervisor.ClosePort();
    const QListWidgetItem* item = CommListBox->currentItem();
    if (!item)
        return;
    const QString port = item->text();
    if (port == QLatin1String("Disable"))
        return;
    QString error;
    if (!Supervisor.Connect(port, cbRadioNumber->currentIndex(), &error)) {
        ShowPortProblem(error);
        return;
    }
    lblComm->setText(QStringLiteral("Using ") + port);
}

void TfmMain::ShowPortProblem(const QString& reason) {
    // The label says "Disabled" as always; the reason is there for whoever asks, by pointer or
    // by screen reader, and goes from both at once.
    lblComm->setToolTip(reason);
    lblComm->setAccessibleDescription(reason);
}

// --- Message log ---------------------------------------------------------------------------

void TfmMain::AppendLog(const QString& line) {
    MsgMemo->appendPlainText(line);
}

void TfmMain::btnClearClick() {
    MsgMemo->clear();
}

// --- Notices and the status bar ------------------------------------------------------------

void TfmMain::ShowNotice(const QString& text) {
    fmNotifier->Execute(text);
}

void TfmMain::SetCIVText(const QString& text) {
    edCIV->setText(text);
}

void TfmMain::ShowFirmwareVersion(const QString& text) {
    StatusPanel0->setText(text);
}

// --- Shared helpers of the pages -----------------------------------------------------------

void TfmMain::SendRequest(const Pages::TRequest& request) {
    Link.SendPacket(Link.DeviceAddress, request.Cmd, request.Payload);
}

bool TfmMain::Confirmed(const QString& question) {
    return fmConfirm->Execute(question) == ModalResult::mrYes;
}

void TfmMain::AskAndSendDefaults(Pages::TDefaultsGroup group) {
    if (Confirmed(Pages::DefaultsQuestion(group)))
        SendRequest(Pages::DefaultsRequest(group));
}

// --- The firmware page's hold on the port --------------------------------------------------

bool TfmMain::IsUploading() const {
    return frmUploader1->IsUploading();
}

void TfmMain::ReceiveBytes(const QByteArray& chunk) {
    frmUploader1->ReceiveBytes(chunk);
}

void TfmMain::SetProgramMode(bool on) {
    m_programMode = on;
    gbComm->setEnabled(!on);
    BitBtn1->setEnabled(!on);
    // The tabs are locked so that the Firmware page cannot be left; the page itself stays
    // enabled so that its progress and message line keep their colours.
    ConfigPages->tabBar()->setEnabled(!on);
    for (int i = 0; i < ConfigPages->count(); ++i)
        if (ConfigPages->widget(i) != TabSheet1)
            ConfigPages->widget(i)->setEnabled(!on);
    UploadPort.SetProgramMode(on);
}

bool TfmMain::PortIsOpen() {
    return UploadPort.PortIsOpen();
}

TWriteResult TfmMain::WritePortString(const QByteArray& bytes) {
    return UploadPort.WritePortString(bytes);
}
