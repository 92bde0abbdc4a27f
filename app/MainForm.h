// The main window: the connection panel, the seven pages, the message log and the status bar.
// It owns the state that the pages share and turns the link's and the pages' decisions into
// what the window shows. The logic itself lives in link/, pages/ and firmware/.
#pragma once

#include "AntennaNames.h"
#include "BootLoader.h"
#include "DefaultsAsked.h"
#include "DeviceLink.h"
#include "DeviceSettings.h"
#include "Dispatcher.h"
#include "LinkSupervisor.h"
#include "PageNames.h"
#include "PortUploadHost.h"
#include "RelayAssignments.h"
#include "SettingsSave.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QAction;
class TAccessibleEventSieve;
class QCheckBox;
class QMenuBar;
class TSettingsExchange;
class TTransferProgress;
class TfmSettingsPreview;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPoint;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QStatusBar;
class QTabWidget;
class QTimer;
class TAnnouncer;
class TChoiceList;
class TClickableEdit;
class TPanelButton;
class TScreenFitter;
class TStatusPanel;
class TfmAntennaName;
class TfmConfirm;
class TfmError;
class TfmGetFreq;
class TfmInput;
class TfmNotifier;
class TfmSegment;
class TfrmUploader;

class TfmMain : public QWidget, private TDispatchTarget, private TRawReceiver, private TUploadHost {
    Q_OBJECT
public:
    TfmMain();
    ~TfmMain() override;

    // The dialogs live for the whole run; start-up creates them right after the window.
    void CreateDialogs();

    // Ports named on the command line: listed after the ports found, unless found already;
    // the first one is opened when the window is first shown, as if clicked.
    void AddCommandLinePorts(const QStringList& ports);

    // A termination signal (SIGTERM, SIGINT, SIGHUP): the window closes as if "Close App" were
    // clicked, a question open in a dialog answered with its cancel; during a firmware update
    // it stays, as it refuses a click then, and says so on standard error too.
    void CloseOnSignal(const QString& signalName);

    // --- Shared state -------------------------------------------------------------------
    QString IniFileName;
    TDeviceLink Link;
    TLinkSupervisor Supervisor{Link};
    TDispatcher Dispatcher{Link, Supervisor, *this};
    // The port's side of program mode; the window adds the locking of its own controls.
    TPortUploadHost UploadPort{Link.Serial};
    AntennaNames::TRelaySources RelaySources;
    RelayAssignments::TRelayPage Relays;

    // Control tables, indexed from 1 (entry 0 unused).
    std::array<QComboBox*, 13> BandAntennaCombos{};
    std::array<TClickableEdit*, 13> AntennaNameEdits{};
    std::array<QGroupBox*, 9> SegmentBoxes{};
    std::array<TClickableEdit*, 9> SegmentStartEdits{};
    std::array<TClickableEdit*, 9> SegmentStopEdits{};
    std::array<TPanelButton*, 13> RelayPanels{};
    std::array<TClickableEdit*, 13> BandLimitEdits{};

    // --- The menu bar, above the window's own controls (WindowContent) --------------------
    QMenuBar* MainMenu = nullptr;
    QWidget* WindowContent = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* actSaveSettings = nullptr;
    QAction* actWriteSettings = nullptr;
    QAction* actCompareSettings = nullptr;
    QMenu* mnuRecent = nullptr;
    QAction* actQuit = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* actManual = nullptr;
    QAction* actAbout = nullptr;
    // The progress of a settings read or write, and the preview of a file's changes.
    TTransferProgress* fmProgress = nullptr;
    TfmSettingsPreview* fmSettingsPreview = nullptr;
    // Reads every setting and sends a change over the window's own link.
    std::unique_ptr<TSettingsExchange> Exchange;

    // File > Save Device Settings As...: every setting to path, as kq6ctl read saves it.
    void SaveDeviceSettings(const QString& path);
    // File > Write Settings from File... (write) and Compare with File... (!write).
    void PreviewSettingsFile(const QString& path, bool write);
    // Whether the settings entries can act now: a device connected, no update, no transfer.
    bool SettingsFilesUsable() const;
    void UpdateMenuEntries();
    // Recent settings files, newest first, kept in the settings file.
    QStringList RecentSettingsFiles() const;

    // --- Controls -----------------------------------------------------------------------
    QGroupBox* gbComm = nullptr;
    QLabel* ledComm = nullptr;
    QLabel* lblComm = nullptr;
    QListWidget* CommListBox = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTabWidget* ConfigPages = nullptr;
    QWidget* shRadio = nullptr;
    QWidget* shAntennas = nullptr;
    QWidget* shNames = nullptr;
    QWidget* shRelays = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QGroupBox* gbMessages = nullptr;
    QPlainTextEdit* MsgMemo = nullptr;
    QPushButton* btnClear = nullptr;
    QStatusBar* StatusBar = nullptr;
    static constexpr int kStatusBarHeight = 20; // as designed
    QLabel* StatusPanel0 = nullptr;
    // Beside the version, while the device waits in its boot loader after an update that did
    // not end; hidden otherwise.
    QLabel* StatusDeviceState = nullptr;
    // Why the link went down by itself (the port gone, a server stopped, no reply), while it
    // stays down on the port in use: the status bar is on screen however the window scrolls,
    // the log may not be. Hidden otherwise.
    TStatusPanel* StatusLinkLost = nullptr;
    QTimer* Timer1 = nullptr;
    // Says the outcomes a screen-reader user waits for: log lines of the user's own requests,
    // the link state and the firmware page's phases and result.
    TAnnouncer* Announcer = nullptr;

    // Radio
    QGroupBox* gbRadioOptions = nullptr;
    QComboBox* cbRadioNumber = nullptr;
    QComboBox* cbRadioType = nullptr;
    QLineEdit* edCIV = nullptr;
    QComboBox* cbBaudRate = nullptr;
    QCheckBox* cbPolling = nullptr;
    QCheckBox* cbTimeout = nullptr;
    QCheckBox* cbAutoBandChange = nullptr;
    QComboBox* cbAuxRS232 = nullptr;
    QPushButton* btnRadioDefaults = nullptr;
    QPushButton* btnRadioSave = nullptr;
    QPushButton* btnLoadRadio = nullptr;
    // Names
    QGroupBox* gbNames = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* btnLoadNames = nullptr;
    // Assign Antennas
    QGroupBox* gbAntennas = nullptr;
    QPushButton* btnAntennaDefaults = nullptr;
    QPushButton* btnAntSave = nullptr;
    QPushButton* btnLoadAntennas = nullptr;
    QPushButton* btnGetNames = nullptr;
    // Relays
    QGroupBox* gbRelays = nullptr;
    TChoiceList* lbAntennas = nullptr;
    QPushButton* btnRelayDefaults = nullptr;
    QPushButton* btnRelaySave = nullptr;
    QPushButton* btnLoadRelays = nullptr;
    // Says to choose a source while none is chosen: the relays show nothing until then.
    QLabel* lblChooseSource = nullptr;
    // Band limits
    QGroupBox* gbBandLimits = nullptr;
    QPushButton* btnDefaultLimts = nullptr;
    QPushButton* btnLoadLimits = nullptr;
    // Segments
    QPushButton* btnLoadSegments = nullptr;
    QPushButton* btnSegmentDefaults = nullptr;
    // Firmware
    TfrmUploader* frmUploader1 = nullptr;

    // --- Dialogs ------------------------------------------------------------------------
    TfmConfirm* fmConfirm = nullptr;
    TfmAntennaName* fmAntennaName = nullptr;
    TfmNotifier* fmNotifier = nullptr;
    TfmError* fmError = nullptr;
    TfmInput* fmInput = nullptr;
    TfmGetFreq* fmGetFreq = nullptr;
    TfmSegment* fmSegment = nullptr;

    // --- Handlers -----------------------------------------------------------------------
    void Timer1Timer();
    void CommListBoxClick();
    void RefreshPortList();
    // Network ports added in the window (the port list's context menu), kept in the settings
    // file and listed beside the local ports.
    void SetUpNetworkPorts();
    void LoadNetworkPorts();
    bool SaveNetworkPorts();
    QMenu* PortMenu(const QListWidgetItem* item);
    void ShowPortMenu(const QPoint& at);
    void AddNetworkPort();
    void RemoveNetworkPort(const QString& port);
    // The port list filled anew; the current entry goes to the first ("Disable") only when
    // asked, as the periodic refresh does.
    void ReplacePortEntries(bool firstRowCurrent = false);
    // Puts entries into the port list; the entry the keyboard is on and the highlighted ones
    // stay where they are still listed. firstRowCurrent: "Disable" is current when none is.
    void FillPortList(const QStringList& entries, bool firstRowCurrent);
    // The link state and the label under it ("Using ...", "Disabled" and why), which the port
    // list tells as its description.
    QString LinkDescription() const;
    void DescribePortList();
    const QStringList& NetworkPorts() const { return m_networkPorts; }
    void UpdateLinkIndicator();
    void btnClearClick();
    void AppendLog(const QString& line) override;

    // Radio
    void btnRadioLoadClick() override;
    void btnRadioSaveClick();
    void btnRadioDefaultsClick();
    void cbRadioNumberChange();
    // Names
    void btnLoadNamesClick() override;
    void BitBtn3Click();
    void edAntName1Click(QObject* sender);
    void ResetRelaySources();
    void RefreshAntennaCombos();
    // Assign Antennas
    void btnLoadAntennasClick() override;
    void btnAntSaveClick();
    void btnAntennaDefaultsClick();
    // Relays
    void shRelaysEnter();
    void ShowSourceHint();
    void ShowRelayName(TPanelButton* panel, const QString& name);
    void lbAntennasClick();
    void btnRelay1MouseDown();
    void btnRelay1Change(QObject* sender);
    // Renames the relay of panel at once: the long press, F2, the context-menu key.
    void RenameRelay(TPanelButton* panel);
    void btnLoadRelaysClick();
    void btnRelaySaveClick();
    void btnRelayDefaultsClick();
    void LoadRelayNames();
    void ShowRelayMasks();
    // Band limits
    void btnLoadBandLimitsClick() override;
    void btnDefaultBandLimitsClick();
    void ed160Click(QObject* sender);
    // Segments
    void btnLoadSegmentsClick() override;
    void btnSegmentDefaultsClick();
    void gbSegment1Click(QObject* sender);

protected:
    void showEvent(QShowEvent* event) override;
    // A settings file dropped on the window opens its preview; a HEX file dropped on the
    // Firmware page fills its file field.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A transfer's outcome is said once the window is active again.
    void changeEvent(QEvent* event) override;
    // Refused while a firmware update runs: the upload would go on unseen, holding the port.
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the window, one part per file.
    void BuildFrame();
    void BuildMenuBar();
    // The window's own controls laid out for a screen too narrow for the design (width > 0):
    // the pages on top, the connection panel and the messages below them, the status bar at
    // the bottom; 0 puts everything back as designed. Returns the size they take.
    QSize ReflowContent(int width);
    // The status bar's height at width: one line of panels, or the lines a lost link's reason
    // takes where the bar has a height of its own (pinned below scrolling content).
    int StatusBarHeight(int width);
    void SetUpSettingsFiles();
    void ShowManual();
    void ShowAbout();
    void FillRecentMenu();
    void NoteRecentFile(const QString& path);
    QString ChooseSettingsFile(bool save);
    // The settings transfer: its start, its steps and its end.
    enum TTransfer { trNone, trSave, trCompare, trWrite, trReadBack };
    void StartTransfer(TTransfer kind, const QString& title, const QString& what);
    void TransferEnded();
    void SaveEnded();
    void PreviewRead();
    void WriteEnded();
    void ReadBackEnded();
    void ShowFileError(const QString& text, const QStringList& details = {});
    void SayOutcome(const QString& line);
    void SayPendingOutcomes();
    int RadioNumber() const;
    QWidget* BuildRadioSheet();
    QWidget* BuildNamesSheet();
    QWidget* BuildAntennasSheet();
    QWidget* BuildRelaysSheet();
    QWidget* BuildBandLimitsSheet();
    QWidget* BuildSegmentsSheet();

    // False when the request could not be sent (no port open, the device gone); the user is
    // told once for what one action tried to send.
    bool SendRequest(const Pages::TRequest& request);
    void AskAndSendDefaults(Pages::TDefaultsGroup group);
    bool Confirmed(const QString& question);
    void ShowEditError(const Pages::TEditResult& result);
    void PaintRelayPanel(int relay, bool inMask);
    // Why the last port could not be opened (empty: no problem), on lblComm.
    void ShowPortProblem(const QString& reason);
    void ShowLinkLost(const QString& reason);

    // TDispatchTarget
    void ShowNotice(const QString& text) override;
    void SetCIVText(const QString& text) override;
    void ShowFirmwareVersion(const QString& text) override;
    void ParseRadioConfig(const TNetPacket& packet) override;
    void ParseAntennaName(const TNetPacket& packet) override;
    void ParseAntennaData(const TNetPacket& packet) override;
    void ParseRelayData(const TNetPacket& packet) override;
    void ParseBandLimit(const TNetPacket& packet) override;
    void ParseSegment(const TNetPacket& packet) override;
    void DefaultsConfirmed(int group) override;

    // TRawReceiver: the firmware page takes the line over while it uploads.
    bool IsUploading() const override;
    void ReceiveBytes(const QByteArray& chunk) override;

    // TUploadHost
    void SetProgramMode(bool on) override;
    bool PortIsOpen() override;
    TWriteResult WritePortString(const QByteArray& bytes) override;
    QString FixedSpeedReason() override { return UploadPort.FixedSpeedReason(); }
    bool PortGone() override { return UploadPort.PortGone(); }

    // The port list's entries: the ports found, then the command line's that are not among them.
    QStringList WithCommandLinePorts(const QStringList& found);

    // Marks the port in use in the port list and highlights it again (the arrow keys move
    // the highlight without choosing; a refill of the list loses it).
    void ShowPortInUse();
    // Ctrl+Tab and Ctrl+Shift+Tab from anywhere in the window: the next or previous page,
    // with the keyboard focus on that page.
    void StepPage(int step);
    // Log lines announced, unless they answer the connect sequence's requests.
    void NoteConnectSequence();

    bool m_shown = false;
    TScreenFitter* m_screenFit = nullptr;
    int m_dispatchDepth = 0;     // lines being dispatched, nested during the sequence's pauses
    int m_connectBurstTicks = 0; // ticks left before the connect sequence's replies count as over
    QString m_portInUse;
    QString m_portOpening;     // picked, its open still waiting (a network port)
    int m_shownLinkState = -1; // the state ledComm shows; none before the first tick
    bool m_programMode = false;
    QStringList m_commandLinePorts;
    int m_commandLinePortsShown = 0;
    QStringList m_networkPorts;
    // The settings file of the transfer under way, and what it holds.
    TTransfer m_transfer = trNone;
    QString m_transferPath;
    SettingsSave::TTarget m_saveTarget; // a save: the file, and what was there before
    DeviceSettings::TValues m_wanted;   // a preview or write: the file's values
    QMap<DeviceSettings::TKey, int> m_wantedLines;
    QVector<DeviceSettings::TPlannedRequest> m_plan;
    QString m_backupPath;
    bool m_previewWrites = false; // the preview offers Write
    bool m_outcomeWaitsForWindow = false;
    std::unique_ptr<TAccessibleEventSieve> m_transferSieve;
    QStringList m_pendingOutcomes;
    // A Ctrl+Q during an update: refused with a word, as the frame's close button is.
    QShortcut* m_quitRefused = nullptr;
    Pages::TDefaultsAsked m_defaultsAsked;
    bool m_notSentSaid = false; // "Not connected" said for the action being handled
};
