// kq6ctl read, write and diff: the device's settings against a settings file.
#include "Commands.h"

#include "DeviceSession.h"
#include "SettingsBackup.h"
#include "SettingsFile.h"
#include "SettingsSave.h"
#include "SettingsText.h"
#include "SharedFolder.h"
#include "StopSignal.h"
#include "Trace.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace DeviceSettings;

namespace {

// How messages name a file: standard input has no name of its own.
QString Shown(const QString& path) {
    // Compared with the same value that the commands use, so a path of this kind reads as words in
    // a message.
    return path == SettingsFile::StandardStream() ? QStringLiteral("standard input") : path;
}

QString Entries(int count) {
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

// The trace is opened before anything is sent, so that a trace that cannot be written stops
// the command while nothing has happened yet.
bool OpenTrace(TTrace& trace, const TCommonOptions& options) {
    // Without a trace the object stays unopened and the command goes on; TTrace::Watch then hooks
    // nothing.
    if (!options.Trace)
        return true;
    QString error;
    if (trace.Open(options.TracePath, &error))
        return true;
    Console::Error(QStringLiteral("%1: cannot be written (%2)").arg(options.TracePath, error));
    return false;
}

// A Ctrl-C ends the connect where it is: nothing has been sent then that changes the device.
bool Connect(TDeviceSession& session, const TCommonOptions& options, TTrace& trace,
             const TStopSignal& stop) {
    // The limits and callbacks are set before session.Connect, since the connect itself exchanges
    // the frames that the trace records and the log describes. ShouldStop keeps a reference to
    // stop, and the link's callback one to trace, so callers declare both before the session and
    // they outlive it.
    session.AnswerTicks = options.AnswerTicks;
    session.OnLog = [](const QString& line) { Console::Detail(line); };
    session.ShouldStop = [&stop] { return stop.Requested(); };
    trace.Watch(session.Link);
    // What the user can mend in the line's set-up, once.
    QObject::connect(&session.Link.Serial, &TSerialPort::Advice,
                     [](const QString& text) { Console::Note(text); });
    Console::Detail(
        QStringLiteral("connecting to radio %1 on %2").arg(options.Radio).arg(options.Port));
    // Stopped() tells a user's stop from a failure of the link. Both return false, and the callers
    // turn that into esDevice.
    if (!session.Connect(options.Port, options.Radio)) {
        if (session.Stopped())
            Console::Error(QStringLiteral("stopped during the connect; nothing was sent that "
                                          "changes the device"));
        else
            Console::Error(session.Error);
        Console::Detail(QStringLiteral("gave up after %1 ticks").arg(session.Ticks()));
        return false;
    }
    // From here session.State holds the device's values, which the plan, the backup and the
    // comparison are built on.
    Console::Detail(QStringLiteral("every setting loaded after %1 ticks").arg(session.Ticks()));
    return true;
}

// The settings file, checked whole; every refused entry is reported with its line.
std::optional<SettingsText::TParsed> ReadSettingsFile(const QString& path) {
    // Works before any device is involved, so each failure here can truthfully say that nothing
    // was sent. The caller gets either a file that parsed without a refusal and holds settings, or
    // nullopt with the reason already printed.
    const SettingsFile::TRead read = SettingsFile::Read(path);
    if (!read.IsRead()) {
        Console::Error(QStringLiteral("%1: %2; nothing was sent").arg(Shown(path), read.Reason));
        return std::nullopt;
    }
    // Bytes that are not valid UTF-8 do not fail here: fromUtf8 puts replacement characters in
    // their place, and the parser sees those.
    SettingsText::TParsed parsed = SettingsText::Parse(QString::fromUtf8(read.Bytes));
    for (const SettingsText::TRefusal& refusal : parsed.Refusals)
        Console::Error(
            QStringLiteral("%1:%2: %3").arg(Shown(path)).arg(refusal.Line).arg(refusal.Message));
    // One bad entry refuses the whole file; the good entries are not sent on their own. Two
    // refusals end in "refused (2 entries)".
    if (!parsed.Refusals.isEmpty()) {
        Console::Error(QStringLiteral("%1: refused (%2); nothing was sent")
                           .arg(Shown(path), Entries(int(parsed.Refusals.size()))));
        return std::nullopt;
    }
    // Tested after the refusals, so a file whose entries were all refused gets those reasons and
    // not "no settings".
    if (parsed.HoldsNothing()) {
        Console::Error(QStringLiteral("%1: no settings; nothing was sent").arg(Shown(path)));
        return std::nullopt;
    }
    return parsed;
}

// The plan of a change, or the refusal that only the device's values reveal.
std::optional<TPlan> PlanChange(const TDeviceSession& session, const SettingsText::TParsed& parsed,
                                const TCommonOptions& options) {
    // Needs a connected session: Plan sets the file's values against the state just loaded, so it
    // can refuse a value that parsed well by itself.
    TPlan plan = Plan(session.State, parsed.Values, options.Radio);
    // A plan with a RefusedKey must not be carried out. The key is traced back to its line in the
    // file, so the message has the same form as a parser refusal.
    if (plan.RefusedKey) {
        Console::Error(QStringLiteral("%1:%2: %3: %4")
                           .arg(Shown(options.File))
                           .arg(SettingsText::LineOf(parsed, *plan.RefusedKey))
                           .arg(Describe(*plan.RefusedKey), plan.Refusal));
        // The count is fixed at 1 because the plan names a single refused key.
        Console::Error(QStringLiteral("%1: refused (%2); nothing was sent")
                           .arg(Shown(options.File), Entries(1)));
        return std::nullopt;
    }
    return plan;
}

QString DifferenceLine(const TDifference& difference) {
    // A name from the file may hold anything; the line goes to a terminal as often as not.
    return Console::Printable(DifferenceText(difference));
}

} // namespace

// Settles the output, opens the trace, loads the settings and only then writes them. A failure on
// the way returns before any settings are put out.
TExitStatus ReadCommand(const TCommonOptions& options) {
    // No -o and the standard stream's name mean the same: the text goes to standard output, and no
    // target is checked.
    const bool toStdout =
        options.Output.isEmpty() || options.Output == SettingsFile::StandardStream();
    // Everything about the output file is settled before the device is asked anything.
    SettingsSave::TTarget target;
    if (!toStdout) {
        target = SettingsSave::Check(options.Output);
        if (!target.IsReady()) {
            Console::Error(target.Message);
            // A target refused by rule and one that fails for another reason give different exit
            // statuses, 3 and 4 in the help text.
            return target.Outcome == SettingsSave::TTarget::Refused ? esRefused : esLocalFile;
        }
    }
    TTrace trace;
    if (!OpenTrace(trace, options))
        return esLocalFile;
    TStopSignal stop;
    TDeviceSession session;
    if (!Connect(session, options, trace, stop))
        return esDevice;
    // The values are already in session.State, so the port can be given back before the output is
    // written.
    session.Close();
    if (toStdout) {
        Console::Data(SettingsText::SavedText(std::nullopt, session.State.Values, options.Radio));
        return esSuccess;
    }
    // Uses the target that Check settled before the connect, rather than working from the path
    // again.
    const QString error = SettingsSave::Write(target, session.State.Values, options.Radio);
    if (!error.isEmpty()) {
        Console::Error(error);
        return esLocalFile;
    }
    Console::Note(QStringLiteral("Settings of radio %1 written to %2")
                      .arg(options.Radio)
                      .arg(options.Output));
    return esSuccess;
}

// Checks the file, loads the device and prints one line for each difference. Finding some is a
// result and not an error: the lines go out as data and the status is esDiffers, while a link
// failure gives esDevice.
TExitStatus DiffCommand(const TCommonOptions& options) {
    const auto parsed = ReadSettingsFile(options.File);
    if (!parsed)
        return esRefused;
    TTrace trace;
    if (!OpenTrace(trace, options))
        return esLocalFile;
    TStopSignal stop;
    TDeviceSession session;
    if (!Connect(session, options, trace, stop))
        return esDevice;
    // The plan itself is dropped and nothing is sent. It is made for its refusal, so that diff
    // turns down a file that write would turn down against this device, instead of listing changes
    // that cannot be made.
    if (!PlanChange(session, *parsed, options))
        return esRefused;
    const QVector<TDifference> differences = Differences(session.State.Values, parsed->Values);
    for (const TDifference& difference : differences)
        Console::Data(DifferenceLine(difference) + QLatin1Char('\n'));
    if (!differences.isEmpty())
        return esDiffers;
    Console::Note(QStringLiteral("The device holds every value of %1.").arg(Shown(options.File)));
    return esSuccess;
}

// Runs in a fixed order: check the file and the backup folder, connect, plan, save the backup,
// send, read back, compare. The steps that can fail without the device come first, and the backup
// stands before the first change is sent.
TExitStatus WriteCommand(const TCommonOptions& options) {
    const auto parsed = ReadSettingsFile(options.File);
    if (!parsed)
        return esRefused;
    const QString backupFolder = SettingsBackup::Folder(options.File, options.BackupDir);
    // Asked before the connect so that an unusable folder is known early. The backup can only be
    // saved later, once the old values have been read.
    if (!options.NoBackup) {
        const QString refusal = SettingsBackup::FolderError(backupFolder);
        if (!refusal.isEmpty()) {
            Console::Error(QStringLiteral("cannot save a backup in %1 (%2); nothing was sent")
                               .arg(backupFolder, refusal));
            return esLocalFile;
        }
    }
    TTrace trace;
    if (!OpenTrace(trace, options))
        return esLocalFile;
    // From here a Ctrl-C stops the connect or the final read-back where they are, and a write
    // at the next safe point: before the first change or between two.
    TStopSignal stop;
    // Declared after trace and stop, so it is destroyed before them; its callbacks refer to both.
    TDeviceSession session;
    if (!Connect(session, options, trace, stop))
        return esDevice;
    const auto plan = PlanChange(session, *parsed, options);
    if (!plan)
        return esRefused;

    // Returns ahead of the backup, so a write that changes nothing leaves no backup file behind.
    if (plan->Requests.isEmpty()) {
        Console::Note(QStringLiteral("The device holds every value of %1; nothing to send.")
                          .arg(Shown(options.File)));
        return esSuccess;
    }

    QString backup;
    if (!options.NoBackup) {
        // One time serves both the backup's text and the call that saves it, so the two cannot
        // disagree when the clock moves on between them.
        const QDateTime now = QDateTime::currentDateTime();
        const SettingsBackup::TSaved saved = SettingsBackup::Save(
            backupFolder, options.File,
            SettingsBackup::Text(session.State.Values, options.File, options.Radio, now), now);
        backup = saved.Path;
        // An empty path is the sign of failure. Going on would overwrite old values that were not
        // kept anywhere, so the command ends here.
        if (backup.isEmpty()) {
            Console::Error(QStringLiteral("cannot save a backup in %1 (%2); nothing was sent")
                               .arg(backupFolder, saved.Error));
            return esLocalFile;
        }
        Console::Note(QStringLiteral("Backup of the device's settings: %1").arg(backup));
    }
    // An empty backup can only mean --no-backup at this point, since a failed save has already
    // returned. The sentence is added to the later failure messages, where the user needs to know
    // how to get back.
    const QString oldValues = backup.isEmpty()
                                  ? QStringLiteral("No backup was taken (--no-backup).")
                                  : QStringLiteral("The old values are in %1.").arg(backup);

    // Catches a stop made during planning or while the backup was saved. No change has been sent,
    // so the message can say that the device is unchanged.
    if (stop.Requested()) {
        Console::Error(QStringLiteral("stopped before the first change: the device is unchanged"));
        return esDevice;
    }
    QStringList written;
    for (const TPlannedRequest& request : plan->Requests) {
        // Looked at between requests, not within one: a change that has been started is waited
        // for, and the next is not begun.
        if (stop.Requested())
            break;
        // An answer with an index concerns one entry and is named by it; without one the request
        // is named by its whole section.
        const QString what =
            request.Answer.Index ? Describe(request.Answer) : SectionName(request.Answer.Group);
        Console::Detail(QStringLiteral("sending %1").arg(what));
        // After a failed Send it is unknown whether the device took that change, so the message
        // speaks of a possible mix and counts only the acknowledged ones. If the third of five
        // fails, it says "2 of 5".
        if (!session.Send(request)) {
            Console::Error(session.Error);
            Console::Error(QStringLiteral("%1 of %2 changes were acknowledged (%3); the device "
                                          "may hold a mix of old and new values. %4")
                               .arg(written.size())
                               .arg(plan->Requests.size())
                               .arg(written.isEmpty() ? QStringLiteral("none")
                                                      : written.join(QStringLiteral(", ")))
                               .arg(oldValues));
            return esDevice;
        }
        // Added only after Send succeeded, so the list and its size stand for acknowledged changes
        // in both messages that use them.
        written << what;
    }
    // Only the break above leads here, as a failed Send has returned. The requests not yet reached
    // were never sent, which is why the rest of the device can be called unchanged.
    if (written.size() < plan->Requests.size()) {
        Console::Error(QStringLiteral("stopped: %1 of %2 changes were written (%3); the rest of "
                                      "the device is as it was. %4")
                           .arg(written.size())
                           .arg(plan->Requests.size())
                           .arg(written.join(QStringLiteral(", ")))
                           .arg(oldValues));
        return esDevice;
    }
    const int sent = int(written.size());

    // Loads the state afresh, so the comparison below tests what the device now holds and not what
    // was sent. A Ctrl-C that comes after the last change leaves written complete and is met here.
    if (!session.Reload()) {
        if (session.Stopped()) {
            Console::Error(QStringLiteral("stopped during the read-back: every change was "
                                          "acknowledged, but not checked. %1")
                               .arg(oldValues));
            return esDevice;
        }
        Console::Error(session.Error);
        Console::Error(QStringLiteral("every change was acknowledged, but the device could not be "
                                      "read again to check them. %1")
                           .arg(oldValues));
        return esDevice;
    }
    // An acknowledged change is not yet taken as a kept one. A value that still differs ends the
    // command with esDevice, not esDiffers, because the write did not reach its goal.
    const QVector<TDifference> left = Differences(session.State.Values, parsed->Values);
    for (const TDifference& difference : left)
        Console::Error(QStringLiteral("still different: ") + DifferenceLine(difference));
    if (!left.isEmpty())
        return esDevice;
    Console::Note(
        QStringLiteral("%1 written and read back; the device holds every value of %2.")
            .arg(sent == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(sent))
            .arg(Shown(options.File)));
    return esSuccess;
}
