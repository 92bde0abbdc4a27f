// The "Firmware" page: choose a HEX file, press Start, watch the device's flash be replaced.
// The page only shows what the boot-loader dialogue decides.
#pragma once

#include "BootLoader.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// A bevelled panel that groups controls inside a page. Its own class lets it read as a panel to
// a screen reader: Qt reads a plain QFrame as a window frame.
class TBevelPanel : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

class TfrmUploader : public QFrame, private TUploadDisplay {
    Q_OBJECT
public:
    explicit TfrmUploader(QWidget* parent = nullptr);

    // Start-up: gbFirmware silver, no file chosen.
    void Init();
    // The main window; Start does nothing useful without it.
    void SetHost(TUploadHost* host);
    // The modal error dialog (TfmError) for "No COM port open" and "No HEX file loaded".
    std::function<void(const QString& text)> ReportError;
    // The main window's message log: after a failed or stopped update, where it left the
    // device.
    std::function<void(const QString& line)> AppendLog;
    // Tells a screen reader, away from the focus, of each phase and of the outcome.
    std::function<void(const QString& text)> Announce;
    // The window's status line: while the device waits in its boot loader after an update
    // that did not end, what that means in one sentence; empty once it no longer does.
    std::function<void(const QString& text)> ShowDeviceState;
    // Runs before the file-open dialog is made, at its first use: the dialog reads what it
    // remembers from the toolkit's settings then, and writes it there when it goes.
    std::function<void()> BeforeFileDialog;

    // The hand-over: the tick first, then raw chunks while uploading.
    bool IsUploading() const { return Loader && Loader->IsUploading(); }
    void ReceiveBytes(const QByteArray& chunk);
    void TimerTick();

    // Load without the dialog: what a confirmed choice in the open dialog does.
    void ChooseFile(const QString& path);
    void edFilenameClick();
    // Enter in the file field: the path typed there, checked as the dialog checks its choice.
    void ChooseTypedFile();
    void btnStartClick();

    TBootLoader* BootLoader() { return Loader.get(); }
    QString HexFileName;
    bool HexFileChosen = false;

    QFrame* Panel1;
    QGroupBox* gbFirmware;
    QGroupBox* GroupBox1;
    QLineEdit* edFilename;
    QPushButton* btnLoadFile;
    QGroupBox* gbProgress;
    QProgressBar* pbProgress;
    QLabel* lblMessage;
    // Where the last update left the device, in the progress group's place while that is
    // hidden: the message line has no room for it.
    QLabel* lblDeviceState;
    QPushButton* btnStart;
    // The file-open dialog, made at its first use: building it (a file system model and its
    // views) took longer than the whole rest of the window.
    QFileDialog* OpenDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFileDialog* FOpenDialog = nullptr;
    TUploadColour MessageColour = ucYellow;
    // When a screen reader was last told the progress bar's value.
    QElapsedTimer BarValueTold;
    // The last quarter of the phase on the bar that a screen reader was told of.
    int QuarterTold = 0;
    void TellQuarter(int value);
    bool OutcomeAnnouncePending = false;
    // The keyboard focus was on the page when its controls were locked for an update.
    bool FocusOnLockedPage = false;
    // The outcome is said once the message line holds both its final text and colour.
    void AnnounceOutcomeSoon();
    // lblDeviceState and the window's status line, from what the dialogue knows now.
    void ShowWhereDeviceIs();

    void SetMessageText(const QString& text) override;
    void SetMessageColour(TUploadColour colour) override;
    void SetMessageShown(bool shown) override;
    void SetProgressCaption(const QString& caption) override;
    void SetProgressShown(bool shown) override;
    void SetBarMaximum(int maximum) override;
    void SetBarValue(int value) override;
    void SetBarColour(TUploadColour colour) override;
    void SetFirmwareEnabled(bool enabled) override;

    void ShowStartError(const QString& text) override;
    void ShowFileNotFound(const QString& path) override;

    // Stands in until the main window gives its own: the port is never open.
    class TNoHost : public TUploadHost {
    public:
        void SetProgramMode(bool) override {}
        bool PortIsOpen() override { return false; }
        TWriteResult WritePortString(const QByteArray&) override { return wrNotOpen; }
    };
    class THostRelay : public TUploadHost {
    public:
        TUploadHost* Target = nullptr;
        void SetProgramMode(bool on) override { Target->SetProgramMode(on); }
        bool PortIsOpen() override { return Target->PortIsOpen(); }
        TWriteResult WritePortString(const QByteArray& bytes) override {
            return Target->WritePortString(bytes);
        }
        bool PortFailed() override { return Target->PortFailed(); }
        QString FixedSpeedReason() override { return Target->FixedSpeedReason(); }
        bool PortGone() override { return Target->PortGone(); }
    };
    TNoHost NoHost;
    THostRelay Host;
    std::unique_ptr<TBootLoader> Loader;
};
