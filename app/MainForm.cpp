// The main window's own work: creation, the tick, the connection panel, the message log and
// the hand-over of the serial port to the firmware page.
#include "MainForm.h"

#include "AccessibleEventSieve.h"
#include "Announcer.h"
#include "Confirm.h"
#include "Controls.h"
#include "Desktop.h"
#include "ErrorDlg.h"
#include "GetFreq.h"
#include "IniFile.h"
#include "Input.h"
#include "ModalResult.h"
#include "Notifier.h"
#include "ScreenFit.h"
#include "SettingsExchange.h"
#include "SettingsLocation.h"
#include "SettingsPreview.h"
#include "TransferProgress.h"
#include "Uploader.h"
#include "antennaname.h"
#include "segment.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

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
    BuildMenuBar();
    m_screenFit = new TScreenFitter(this, WindowContent, MainMenu, StatusBar);
    m_screenFit->Reflow = [this](int width) { return ReflowContent(width); };
    m_screenFit->FooterHeight = [this](int width) { return StatusBarHeight(width); };
    SetUpSettingsFiles();
    SetUpNetworkPorts();
    SelectInLineEditsQuietly(this);
    // The log starts empty, but for a word on a settings file that could not be read.
    MsgMemo->clear();
    LoadRelayNames();
    RelaySources = AntennaNames::DefaultRelaySources();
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
    frmUploader1->BeforeFileDialog = [] { Desktop::KeepToolkitStateForThisRun(); };
    Link.DeviceAddress = 0;

    Link.SetRawReceiver(this);
    Link.OnLine = [this](const QByteArray& line) {
        // A settings transfer reads the line first: the window's handlers may open a notice.
        if (Exchange->Running())
            Exchange->ReceiveLine(line);
        ++m_dispatchDepth;
        Dispatcher.ParseData(line);
        --m_dispatchDepth;
    };
    // The supervisor compares the box with the ports it found; the command line's come on top.
    Supervisor.PortListEntryCount = [this] {
        return CommListBox->count() - m_commandLinePortsShown;
    };
    Supervisor.ReplacePortList = [this](const QStringList& list) {
        FillPortList(WithCommandLinePorts(list), false);
    };

    // Ctrl+Tab steps through the pages from anywhere in the window, as on the tabs.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { StepPage(1); });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_Backtab)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { StepPage(-1); });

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
    frmUploader1->Announce = [this](const QString& text) { Announcer->Say(text); };
    frmUploader1->ShowDeviceState = [this](const QString& text) {
        StatusDeviceState->setText(text);
        StatusDeviceState->setAccessibleName(text);
        StatusDeviceState->setVisible(!text.isEmpty());
    };
}

namespace {

// Quiet ticks after the connect sequence's last request or reply before its replies are over.
constexpr int kConnectBurstQuietTicks = 10;

} // namespace

void TfmMain::NoteConnectSequence() {
    m_connectBurstTicks = kConnectBurstQuietTicks;
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // On a screen too small for the window (a large scale factor on a small one) it takes
    // the room there is and scrolls; on another screen it fits again.
    m_screenFit->Fit();
    connect(windowHandle(), &QWindow::screenChanged, m_screenFit, &TScreenFitter::Fit);
    if (const QScreen* screen = this->screen()) {
        // Centred; where the window is still larger than the screen (its frame not known
        // yet), its top left stays on the screen, with the title bar and the port list.
        const QRect room = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const QPoint centred = room.center() - frame.center() + frame.topLeft();
        const QPoint onScreen(std::max(room.left(), centred.x()),
                              std::max(room.top(), centred.y()));
        move(onScreen + pos() - frame.topLeft());
    }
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
    for (const QString& port : m_commandLinePorts + m_networkPorts)
        if (!entries.contains(port)) {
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
    if (m_connectBurstTicks > 0)
        --m_connectBurstTicks;
    Relays.Tick();
    Link.CountdownTick();
    Supervisor.Tick();
    Exchange->Tick();
    UpdateLinkIndicator();
    UpdateMenuEntries();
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
    DescribePortList();
    // The outcomes of connecting, and a link lost, are said; the state at start is not news.
    // While the connect sequence still loads the pages over the open port, the connect polls
    // may run out before it ends: the link is not lost, and the sequence says "Connected".
    const bool sequenceRunning = m_dispatchDepth > 0 && !m_portInUse.isEmpty();
    QString lost = std::exchange(Supervisor.LinkLostReason, QString());
    const bool linkLost = !lost.isEmpty();
    if (lost.isEmpty())
        lost = std::exchange(Supervisor.NoAnswerReason, QString());
    if (Supervisor.LinkState == lsConnected)
        ShowLinkLost(QString());
    if (!lost.isEmpty() && !sequenceRunning) {
        // A link lost by itself, or a port that never answered, is news to read later too:
        // what happened and why, in the log, said once in place of a bare "Disconnected".
        MsgMemo->appendPlainText(lost);
        Announcer->Say(lost);
        if (linkLost)
            ShowLinkLost(lost);
    } else if (const QString back = std::exchange(Supervisor.LinkBackNote, QString());
               !back.isEmpty() && Supervisor.LinkState == lsConnected) {
        // As the loss was news in the log, so is its end.
        MsgMemo->appendPlainText(back);
        Announcer->Say(back);
    } else if (m_shownLinkState >= 0 && Supervisor.LinkState != lsConnecting &&
               !(Supervisor.LinkState == lsDisconnected && sequenceRunning)) {
        Announcer->Say(Supervisor.LinkState == lsConnected ? QStringLiteral("Connected")
                                                           : QStringLiteral("Disconnected"));
    }
    m_shownLinkState = Supervisor.LinkState;
}

// --- Connection panel ----------------------------------------------------------------------

void TfmMain::RefreshPortList() {
    ReplacePortEntries(true);
}

void TfmMain::ReplacePortEntries(bool firstRowCurrent) {
    FillPortList(WithCommandLinePorts(Supervisor.CurrentPortList()), firstRowCurrent);
}

void TfmMain::FillPortList(const QStringList& entries, bool firstRowCurrent) {
    // A port that comes or goes must not move the keyboard's place: the entry it was on, and
    // the highlighted entries, stay as they were where they are still listed.
    const QListWidgetItem* current = CommListBox->currentItem();
    const QString currentText = current ? current->text() : QString();
    QStringList selected;
    for (const QListWidgetItem* item : CommListBox->selectedItems())
        selected << item->text();
    const bool focused = CommListBox->hasFocus();
    CommListBox->clear();
    CommListBox->addItems(entries);
    // Each entry as wide as the list, so that a long name (a network port, a path by id)
    // shows its start and its end, the port number included; the whole name in its tool tip
    // and for a screen reader.
    const int rowHeight = CommListBox->count() > 0 ? CommListBox->sizeHintForRow(0) : 0;
    const QRect room = CommListBox->contentsRect();
    const bool scrolls = CommListBox->count() * rowHeight > room.height();
    const int width =
        room.width() - (scrolls ? CommListBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent,
                                                                    nullptr, CommListBox)
                                : 0);
    for (int row = 0; row < CommListBox->count(); ++row) {
        QListWidgetItem* item = CommListBox->item(row);
        item->setToolTip(item->text());
        item->setData(Qt::AccessibleTextRole, item->text());
        item->setSizeHint(QSize(width, CommListBox->sizeHintForRow(row)));
    }
    const QList<QListWidgetItem*> again =
        currentText.isEmpty() ? QList<QListWidgetItem*>()
                              : CommListBox->findItems(currentText, Qt::MatchExactly);
    if (!again.isEmpty() && focused)
        CommListBox->setCurrentItem(again.first(), QItemSelectionModel::NoUpdate);
    else if (firstRowCurrent || (focused && CommListBox->count() > 0))
        CommListBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    for (const QString& text : selected)
        for (QListWidgetItem* item : CommListBox->findItems(text, Qt::MatchExactly))
            item->setSelected(true);
    ShowPortInUse();
}

QString TfmMain::LinkDescription() const {
    // The indicator and the label under it, for whoever reaches the port list by keyboard.
    QString text = ledComm->accessibleDescription();
    if (text.isEmpty())
        text = QStringLiteral("Link to the device: disconnected");
    const QString label = lblComm->text();
    if (label != QLatin1String("lblComm") && !label.isEmpty()) {
        text += QStringLiteral(". ") + label;
        if (!lblComm->toolTip().isEmpty())
            text += QStringLiteral(": ") + lblComm->toolTip();
    }
    return text;
}

void TfmMain::DescribePortList() {
    CommListBox->setAccessibleDescription(LinkDescription());
}

void TfmMain::ShowPortInUse() {
    QListWidgetItem* inUse = nullptr;
    for (int row = 0; row < CommListBox->count(); ++row) {
        QListWidgetItem* item = CommListBox->item(row);
        const bool used = !m_portInUse.isEmpty() && item->text() == m_portInUse;
        QFont font = CommListBox->font();
        font.setBold(used);
        item->setFont(font);
        item->setData(Qt::AccessibleDescriptionRole, used ? QStringLiteral("In use") : QVariant());
        if (used)
            inUse = item;
    }
    if (!inUse || CommListBox->hasFocus())
        return;
    // The highlight alone: moving the current entry of an unfocused list would tell a screen
    // reader that the focus went there. The current entry follows when the list gets the focus.
    CommListBox->selectionModel()->select(CommListBox->model()->index(CommListBox->row(inUse), 0),
                                          QItemSelectionModel::ClearAndSelect);
}

void TfmMain::StepPage(int step) {
    // During an update the tabs are locked; the Firmware page stays.
    if (!ConfigPages->tabBar()->isEnabled())
        return;
    const int count = ConfigPages->count();
    const int index = (ConfigPages->currentIndex() + step + count) % count;
    if (ConfigPages->tabBar()->hasFocus()) {
        ConfigPages->setCurrentIndex(index);
        return;
    }
    // The first control of the new page that Tab would reach, else the tabs themselves. It
    // takes the focus before the page is shown: hiding the old page with the focus in it
    // would pass the focus on to the next control outside the pages, the message log, and a
    // screen reader would follow it there.
    QWidget* page = ConfigPages->widget(index);
    QWidget* target = ConfigPages->tabBar();
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            target = w;
            break;
        }
    }
    {
        // A line edit taking the focus as its page is shown tells of its caret and selection
        // before the focus itself; a screen reader takes the caret for the focus arriving,
        // silently, and has nothing to say when the focus comes. The focus is told below, on
        // its own. (Only for a line edit: no page that starts with one refills a list as it
        // is shown, whose events must not pass through a sieve.)
        std::optional<TAccessibleEventSieve> sieve;
        if (qobject_cast<QLineEdit*>(target))
            sieve.emplace(TAccessibleEventSieve::CaretAndSelectionOf(target));
        target->setFocus(Qt::TabFocusReason);
        ConfigPages->setCurrentIndex(index);
        if (!target->hasFocus())
            target->setFocus(Qt::TabFocusReason);
    }
    // The focus came while the page was still hidden, which a screen reader passes over; it
    // hears of it again now that the control is on screen.
    QAccessibleEvent focused(target, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the port list after moving its highlight without choosing: the highlight goes
    // back to the port in use.
    if (watched == CommListBox && event->type() == QEvent::FocusOut)
        ShowPortInUse();
    // Coming back to the list: the keyboard starts from the highlighted port in use.
    if (watched == CommListBox && event->type() == QEvent::FocusIn) {
        const QList<QListWidgetItem*> highlighted = CommListBox->selectedItems();
        if (!highlighted.isEmpty() && CommListBox->currentItem() != highlighted.first())
            CommListBox->setCurrentItem(highlighted.first());
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::CommListBoxClick() {
    // A settings transfer belongs to the port it began on.
    Exchange->Stop();
    ResetRelaySources();
    Supervisor.LinkState = lsDisconnected;
    lblComm->setText(QStringLiteral("Disabled"));
    ShowPortProblem(QString());
    ShowLinkLost(QString());
    ShowFirmwareVersion(QString());

    Supervisor.ClosePort();
    m_portInUse.clear();
    m_portOpening.clear();
    const QListWidgetItem* item = CommListBox->currentItem();
    if (!item)
        return;
    const QString port = item->text();
    if (port == QLatin1String("Disable")) {
        ShowPortInUse(); // none: the port left is no longer marked in use
        return;
    }
    QString error;
    // Until its open ends, the port is as good as in use (a network port's open waits).
    m_portOpening = port;
    const TConnectResult connected =
        Supervisor.Connect(port, cbRadioNumber->currentIndex(), &error);
    // Opening a network port runs events: another pick meanwhile has the port now.
    if (Supervisor.Session() != connected.Session)
        return;
    m_portOpening.clear();
    if (!connected) {
        // A reason the line calls news (a port in use, a server that cannot be had) goes to
        // the log too: the tool tip tells it only to whoever asks.
        if (Link.Serial.OpenFailureIsNews())
            AppendLog(error);
        ShowPortProblem(error);
        m_portInUse.clear();
        ShowPortInUse();
        return;
    }
    lblComm->setText(QStringLiteral("Using ") + port);
    m_portInUse = port;
    ShowPortInUse();
    DescribePortList();
}

void TfmMain::ShowPortProblem(const QString& reason) {
    // The label says "Disabled" as always; the reason is there for whoever asks, by pointer or
    // by screen reader, and goes from both at once.
    lblComm->setToolTip(reason);
    lblComm->setAccessibleDescription(reason);
    DescribePortList();
}

// --- Message log ---------------------------------------------------------------------------

void TfmMain::AppendLog(const QString& line) {
    MsgMemo->appendPlainText(line);
    // The connect sequence fills every page at once; its lines are there to read, and the
    // link state says that it is done.
    if (m_connectBurstTicks > 0)
        NoteConnectSequence();
    else if (m_transfer == trNone) // a settings transfer says its progress and outcome itself
        Announcer->Say(line);
}

void TfmMain::btnClearClick() {
    MsgMemo->clear();
    // The log empties out of sight of a screen reader on the button: it is said.
    Announcer->Say(QStringLiteral("Messages cleared"));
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
    // The version keeps the room it needs when other panels share the bar.
    constexpr int kPlatePadding = 6;
    StatusPanel0->setMinimumWidth(
        std::max(50, StatusPanel0->fontMetrics().horizontalAdvance(text) + 2 * kPlatePadding));
}

void TfmMain::ShowLinkLost(const QString& reason) {
    if (reason == StatusLinkLost->text() && StatusLinkLost->isHidden() == reason.isEmpty())
        return;
    StatusLinkLost->SetWrappedText(reason);
    StatusLinkLost->setVisible(!reason.isEmpty());
    // Where the status bar stays on screen below the scrolling content, it takes the lines
    // the reason needs.
    if (m_screenFit->Scrolls())
        m_screenFit->Fit();
}

// --- Shared helpers of the pages -----------------------------------------------------------

bool TfmMain::SendRequest(const Pages::TRequest& request) {
    // A request sent while a line is dispatched is one of the connect sequence's loads.
    if (m_dispatchDepth > 0)
        NoteConnectSequence();
    if (Link.SendPacket(Link.DeviceAddress, request.Cmd, request.Payload))
        return true;
    // Without it a change looks done and a Load silently does nothing. One action that sends
    // several requests (a relay source saved and loaded) is told once.
    if (!m_notSentSaid) {
        m_notSentSaid = true;
        // Never one of the connect sequence's lines, which are left unsaid.
        const QString line = QStringLiteral("Not connected: nothing was sent");
        MsgMemo->appendPlainText(line);
        Announcer->Say(line);
        QTimer::singleShot(0, this, [this] { m_notSentSaid = false; });
    }
    return false;
}

bool TfmMain::Confirmed(const QString& question) {
    return fmConfirm->Execute(question) == ModalResult::mrYes;
}

void TfmMain::AskAndSendDefaults(Pages::TDefaultsGroup group) {
    if (!Confirmed(Pages::DefaultsQuestion(group)))
        return;
    if (SendRequest(Pages::DefaultsRequest(group)))
        m_defaultsAsked.Asked(group);
}

void TfmMain::DefaultsConfirmed(int group) {
    // The page still shows the values from before the reset, and a Save would write them back:
    // it asks for the restored ones, as its Load does.
    if (!m_defaultsAsked.Confirmed(group) || !Pages::TDefaultsAsked::LoadAfterConfirmation(group))
        return;
    switch (group) {
    case Pages::dgRadio:
        btnRadioLoadClick();
        break;
    case Pages::dgAntennaNames:
        btnLoadNamesClick();
        break;
    case Pages::dgRelays:
        btnLoadRelaysClick();
        break;
    case Pages::dgBandLimits:
        btnLoadBandLimitsClick();
        break;
    case Pages::dgSegments:
        btnLoadSegmentsClick();
        break;
    default:
        break;
    }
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
    if (!on)
        m_connectBurstTicks = 0;
    // Locking and unlocking change every control; a screen reader is told of those in sight.
    const TAccessibleEventSieve sieve(TAccessibleEventSieve::HiddenStateChange);
    gbComm->setEnabled(!on);
    BitBtn1->setEnabled(!on);
    // The tabs are locked so that the Firmware page cannot be left; the page itself stays
    // enabled so that its progress and message line keep their colours.
    ConfigPages->tabBar()->setEnabled(!on);
    for (int i = 0; i < ConfigPages->count(); ++i)
        if (ConfigPages->widget(i) != TabSheet1)
            ConfigPages->widget(i)->setEnabled(!on);
    UploadPort.SetProgramMode(on);
    UpdateMenuEntries();
}

bool TfmMain::PortIsOpen() {
    return UploadPort.PortIsOpen();
}

TWriteResult TfmMain::WritePortString(const QByteArray& bytes) {
    return UploadPort.WritePortString(bytes);
}
