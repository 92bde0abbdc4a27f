// The device's settings in a file, from the window: Save Device Settings As..., Write Settings
// from File... and Compare with File..., on the rules kq6ctl keeps (pages/: the settings text,
// its checks, the plan of requests, the backup). Everything runs over the window's own link,
// driven by its tick and its received lines; the progress window keeps the user's hands off
// the pages meanwhile.
#include "MainForm.h"

#include "AccessibleEventSieve.h"
#include "Announcer.h"
#include "Desktop.h"
#include "SettingsBackup.h"
#include "SettingsExchange.h"
#include "SettingsFile.h"
#include "SettingsPreview.h"
#include "SettingsSave.h"
#include "SettingsText.h"
#include "TransferProgress.h"
#include "Uploader.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <QTimer>
#include <utility>

using namespace DeviceSettings;

namespace {

QString Entries(int count) {
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

QString Changes(int count) {
    return count == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(count);
}

// "Band limits 40M: 7300 -> 7200", as a sentence begins.
QString ChangeLine(const TDifference& difference) {
    QString line = DifferenceText(difference);
    if (!line.isEmpty())
        line[0] = line.at(0).toUpper();
    return line;
}

// The outcome of a transfer, after the window is active again (or at the latest).
constexpr int kOutcomeAfterActivationMs = 400;
constexpr int kOutcomeAtTheLatestMs = 3000;

bool IsHexFile(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0;
}

} // namespace

int TfmMain::RadioNumber() const {
    const int radio = Link.DeviceAddress - 0x28;
    return radio >= 1 && radio <= 4 ? radio : cbRadioNumber->currentIndex() + 1;
}

QString TfmMain::ChooseSettingsFile(bool save) {
    Desktop::KeepToolkitStateForThisRun();
    QFileDialog dialog(this, save ? QStringLiteral("Save Device Settings As")
                                  : QStringLiteral("Settings File"));
    dialog.setObjectName(save ? QStringLiteral("SaveSettingsDialog")
                              : QStringLiteral("OpenSettingsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Settings files (*.txt)"), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    const QStringList recent = RecentSettingsFiles();
    if (!recent.isEmpty())
        dialog.setDirectory(QFileInfo(recent.first()).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void TfmMain::ShowFileError(const QString& text, const QStringList& details) {
    AppendLog(text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("SettingsFileError"));
    if (!details.isEmpty())
        box.setInformativeText(details.join(QLatin1Char('\n')));
    box.exec();
}

void TfmMain::SayOutcome(const QString& line) {
    MsgMemo->appendPlainText(line);
    // Said by the window: a screen reader passes over what an inactive window says, and the
    // window is active again only once the progress window has gone and the window manager
    // has handed the focus back (see changeEvent).
    if (m_outcomeWaitsForWindow && !isActiveWindow()) {
        m_pendingOutcomes << line;
        return;
    }
    Announcer->Say(line);
}

void TfmMain::SayPendingOutcomes() {
    m_outcomeWaitsForWindow = false;
    for (const QString& line : std::exchange(m_pendingOutcomes, QStringList()))
        Announcer->Say(line);
}

void TfmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Once back, the screen reader first says the window and its focus; the outcome follows.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        !m_pendingOutcomes.isEmpty())
        QTimer::singleShot(kOutcomeAfterActivationMs, this, &TfmMain::SayPendingOutcomes);
}

// --- The transfer --------------------------------------------------------------------------

void TfmMain::SetUpSettingsFiles() {
    fmProgress = new TTransferProgress(this);
    Exchange = std::make_unique<TSettingsExchange>(Link);
    // The bar alone moves: a text changed at every step would be one more event for a
    // screen reader to work through.
    Exchange->OnProgress = [this](int done, int, const QString&) {
        fmProgress->Step(done, QString());
    };
    Exchange->OnEnded = [this] {
        // Ended from inside the dispatch of a line or a tick: the outcome follows at once,
        // outside of both.
        QTimer::singleShot(0, this, &TfmMain::TransferEnded);
    };
    fmProgress->OnCancel = [this] { Exchange->Stop(); };
    setAcceptDrops(true);
}

void TfmMain::StartTransfer(TTransfer kind, const QString& title, const QString& what) {
    m_transfer = kind;
    m_pendingOutcomes.clear();
    m_outcomeWaitsForWindow = false;
    // Some hundred replies fill the log and the pages in a second or two; a screen reader
    // that had to work through every event they send would drop the outcome said after them.
    // The log's lines are there to read later, and the pages not shown are read afresh when
    // they are.
    m_transferSieve = std::make_unique<TAccessibleEventSieve>([this](QAccessibleEvent* event) {
        switch (event->type()) {
        case QAccessible::TableModelChanged:
        case QAccessible::ObjectCreated:
        case QAccessible::ObjectDestroyed:
        case QAccessible::ObjectReorder:
            return false; // Qt keeps its own accounts by these
        default:
            break;
        }
        const auto* widget = qobject_cast<QWidget*>(event->object());
        if (!widget || widget->window() != this)
            return false;
        return !widget->isVisible() || widget == MsgMemo || MsgMemo->isAncestorOf(widget);
    });
    UpdateMenuEntries();
    // In the log; a screen reader reads it in the progress window's title and text.
    MsgMemo->appendPlainText(what);
    if (kind == trWrite)
        Exchange->StartSend(m_plan);
    else
        Exchange->StartRead();
    if (Exchange->Running())
        fmProgress->Begin(title, what, Exchange->StepCount());
}

void TfmMain::TransferEnded() {
    if (m_transfer == trNone || Exchange->Running())
        return;
    m_transferSieve.reset();
    // A write that went through is read back at once, in the same progress window.
    const bool readBackFollows =
        m_transfer == trWrite && Exchange->End() == TSettingsExchange::enDone;
    m_outcomeWaitsForWindow = fmProgress->isVisible() && !readBackFollows;
    if (!readBackFollows)
        fmProgress->End();
    // The window takes the keyboard back: not every window manager hands it back by itself
    // when the progress window goes.
    if (m_outcomeWaitsForWindow)
        activateWindow();
    // A window manager that never hands the focus back still gets the outcome said.
    if (m_outcomeWaitsForWindow)
        QTimer::singleShot(kOutcomeAtTheLatestMs, this, &TfmMain::SayPendingOutcomes);
    const TTransfer kind = std::exchange(m_transfer, trNone);
    UpdateMenuEntries();
    switch (kind) {
    case trSave:
        SaveEnded();
        break;
    case trCompare:
        PreviewRead();
        break;
    case trWrite:
        WriteEnded();
        break;
    case trReadBack:
        ReadBackEnded();
        break;
    case trNone:
        break;
    }
}

// --- Save Device Settings As... ------------------------------------------------------------

void TfmMain::SaveDeviceSettings(const QString& path) {
    if (!SettingsFilesUsable())
        return;
    // Everything about the file is settled before the device is asked anything, as kq6ctl
    // read does.
    m_saveTarget = SettingsSave::Check(path);
    if (!m_saveTarget.IsReady()) {
        ShowFileError(m_saveTarget.Message);
        return;
    }
    m_transferPath = path;
    StartTransfer(trSave, QStringLiteral("Save Device Settings"),
                  QStringLiteral("Reading every setting of the device for %1")
                      .arg(QFileInfo(path).fileName()));
}

void TfmMain::SaveEnded() {
    const QString path = m_saveTarget.Path;
    if (Exchange->End() != TSettingsExchange::enDone) {
        SayOutcome(QStringLiteral("Settings not saved: %1; %2")
                       .arg(Exchange->EndReason(m_portInUse),
                            m_saveTarget.Existing ? QStringLiteral("%1 is as it was").arg(path)
                                                  : QStringLiteral("nothing was written")));
        return;
    }
    const QString error = SettingsSave::Write(m_saveTarget, Exchange->State.Values, RadioNumber());
    if (!error.isEmpty()) {
        ShowFileError(error);
        return;
    }
    NoteRecentFile(path);
    SayOutcome(QStringLiteral("Settings of radio %1 saved to %2").arg(RadioNumber()).arg(path));
}

// --- Write Settings from File... and Compare with File... ----------------------------------

void TfmMain::PreviewSettingsFile(const QString& path, bool write) {
    if (!SettingsFilesUsable()) {
        if (Supervisor.LinkState != lsConnected)
            ShowFileError(QStringLiteral("%1: no device connected; nothing was sent").arg(path));
        return;
    }
    // The whole file is checked first, with the rules of kq6ctl write; nothing goes out while
    // an entry is refused.
    const SettingsFile::TRead read = SettingsFile::Read(path);
    if (!read.IsRead()) {
        ShowFileError(QStringLiteral("%1: %2; nothing was sent")
                          .arg(path, read.Outcome == SettingsFile::TRead::Missing
                                         ? QStringLiteral("no such file")
                                         : read.Reason));
        return;
    }
    const SettingsText::TParsed parsed = SettingsText::Parse(QString::fromUtf8(read.Bytes));
    if (!parsed.Refusals.isEmpty()) {
        QStringList lines;
        for (const SettingsText::TRefusal& refusal : parsed.Refusals)
            lines << QStringLiteral("Line %1: %2").arg(refusal.Line).arg(refusal.Message);
        ShowFileError(QStringLiteral("%1: refused (%2); nothing was sent")
                          .arg(path, Entries(int(parsed.Refusals.size()))),
                      lines);
        for (const QString& line : lines)
            MsgMemo->appendPlainText(line);
        return;
    }
    if (parsed.HoldsNothing()) {
        ShowFileError(QStringLiteral("%1: no settings; nothing was sent").arg(path));
        return;
    }
    m_transferPath = path;
    m_wanted = parsed.Values;
    m_wantedLines = parsed.Lines;
    m_plan.clear();
    m_previewWrites = write;
    NoteRecentFile(path);
    StartTransfer(trCompare,
                  write ? QStringLiteral("Write Settings from File")
                        : QStringLiteral("Compare with File"),
                  QStringLiteral("Reading the device's settings to compare with %1")
                      .arg(QFileInfo(path).fileName()));
}

void TfmMain::PreviewRead() {
    const QString path = m_transferPath;
    const bool write = m_previewWrites;
    m_backupPath.clear();
    if (Exchange->End() != TSettingsExchange::enDone) {
        SayOutcome(QStringLiteral("%1; nothing was sent").arg(Exchange->EndReason(m_portInUse)));
        return;
    }
    const TPlan plan = Plan(Exchange->State, m_wanted, RadioNumber());
    if (plan.RefusedKey) {
        SettingsText::TParsed lines;
        lines.Values = m_wanted;
        lines.Lines = m_wantedLines;
        ShowFileError(QStringLiteral("%1: refused (1 entry); nothing was sent").arg(path),
                      {QStringLiteral("Line %1: %2: %3")
                           .arg(SettingsText::LineOf(lines, *plan.RefusedKey))
                           .arg(Describe(*plan.RefusedKey), plan.Refusal)});
        return;
    }
    const QVector<TDifference> differences = Differences(Exchange->State.Values, m_wanted);
    QStringList changes;
    for (const TDifference& difference : differences)
        changes << ChangeLine(difference);
    for (const QString& change : changes)
        MsgMemo->appendPlainText(change);
    const QString name = QFileInfo(path).fileName();
    // In the log; the preview says it.
    if (changes.isEmpty())
        MsgMemo->appendPlainText(QStringLiteral("The device holds every value of %1.").arg(name));
    else
        MsgMemo->appendPlainText(
            changes.size() == 1
                ? QStringLiteral("1 setting of %1 differs from the device").arg(name)
                : QStringLiteral("%1 settings of %2 differ from the device")
                      .arg(changes.size())
                      .arg(name));
    // The backup goes where kq6ctl write keeps it: beside the file.
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = SettingsBackup::Folder(path);
    const QString backup = write ? SettingsBackup::FirstPath(folder, path, now) : QString();
    if (!fmSettingsPreview)
        fmSettingsPreview = new TfmSettingsPreview(this);
    const int answer = fmSettingsPreview->Execute(name, changes, backup);
    if (!write || changes.isEmpty() || answer != QDialog::Accepted)
        return;
    // The device may have gone while the preview was up.
    if (!SettingsFilesUsable()) {
        SayOutcome(QStringLiteral("No device connected; nothing was sent"));
        return;
    }
    const QString refusal = SettingsBackup::FolderError(folder);
    const SettingsBackup::TSaved saved =
        refusal.isEmpty()
            ? SettingsBackup::Save(
                  folder, path,
                  SettingsBackup::Text(Exchange->State.Values, path, RadioNumber(), now), now)
            : SettingsBackup::TSaved{QString(), refusal};
    if (saved.Path.isEmpty()) {
        ShowFileError(QStringLiteral("Cannot save a backup in %1 (%2); nothing was sent")
                          .arg(folder, saved.Error));
        return;
    }
    m_backupPath = saved.Path;
    MsgMemo->appendPlainText(QStringLiteral("Backup of the device's settings: %1").arg(saved.Path));
    m_plan = plan.Requests;
    StartTransfer(trWrite, QStringLiteral("Write Settings from File"),
                  QStringLiteral("Writing %1 to the device").arg(Changes(int(m_plan.size()))));
}

void TfmMain::WriteEnded() {
    const QString oldValues = QStringLiteral("The old values are in %1.").arg(m_backupPath);
    if (Exchange->End() != TSettingsExchange::enDone) {
        const QStringList written = Exchange->Acknowledged();
        MsgMemo->appendPlainText(Exchange->EndReason(m_portInUse));
        const QString line =
            Exchange->End() == TSettingsExchange::enStopped
                ? QStringLiteral("Stopped: %1 of %2 changes were written (%3); the rest of the "
                                 "device is as it was. %4")
                : QStringLiteral("%1 of %2 changes were acknowledged (%3); the device may hold "
                                 "a mix of old and new values. %4");
        SayOutcome(line.arg(written.size())
                       .arg(m_plan.size())
                       .arg(written.isEmpty() ? QStringLiteral("none")
                                              : written.join(QStringLiteral(", ")))
                       .arg(oldValues));
        return;
    }
    // Read again, so that the pages show what the device holds now and the log says whether it
    // holds the file's values.
    StartTransfer(trReadBack, QStringLiteral("Write Settings from File"),
                  QStringLiteral("%1 acknowledged; reading the device again")
                      .arg(Changes(int(m_plan.size()))));
}

void TfmMain::ReadBackEnded() {
    const QString oldValues = QStringLiteral("The old values are in %1.").arg(m_backupPath);
    const QString name = QFileInfo(m_transferPath).fileName();
    if (Exchange->End() != TSettingsExchange::enDone) {
        MsgMemo->appendPlainText(Exchange->EndReason(m_portInUse));
        SayOutcome(QStringLiteral("Every change was acknowledged, but the device could not be "
                                  "read again to check them. %1")
                       .arg(oldValues));
        return;
    }
    const QVector<TDifference> left = Differences(Exchange->State.Values, m_wanted);
    if (left.isEmpty()) {
        SayOutcome(QStringLiteral("%1 written and read back; the device holds every value of %2.")
                       .arg(Changes(int(m_plan.size())), name));
        return;
    }
    for (const TDifference& difference : left)
        MsgMemo->appendPlainText(QStringLiteral("Still different: ") + ChangeLine(difference));
    SayOutcome(QStringLiteral("The device does not hold every value of %1: %2 still differ. %3")
                   .arg(name)
                   .arg(left.size())
                   .arg(oldValues));
}

// --- Drag and drop -------------------------------------------------------------------------

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    const QString path = urls.first().toLocalFile();
    event->acceptProposedAction();
    // A HEX image on the Firmware page is the page's file; the update still starts with Start.
    if (IsHexFile(path) && ConfigPages->currentWidget() == TabSheet1 &&
        TabSheet1->rect().contains(TabSheet1->mapFrom(this, event->position().toPoint()))) {
        if (!m_programMode)
            frmUploader1->ChooseFile(path);
        return;
    }
    // Opened once the drop is over: the preview is a dialog of its own.
    QTimer::singleShot(0, this, [this, path] { PreviewSettingsFile(path, true); });
}
