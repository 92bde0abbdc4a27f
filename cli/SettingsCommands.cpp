// kq6ctl read, write and diff: the device's settings against a settings file.
#include "Commands.h"

#include "DeviceSession.h"
#include "SettingsText.h"
#include "StopSignal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace DeviceSettings;

namespace {

QStringList FileHeader(int radio) {
    return {QStringLiteral("ZT-3 Vantrex settings, radio %1 (kq6ctl).").arg(radio),
            QStringLiteral("Frequencies in kHz. Relays: the numbers of the relays that are on, or "
                           "none."),
            QStringLiteral("Band antennas: an antenna number 1-12, none, or segment 1-8. Lines "
                           "starting with # are comments."),
            QStringLiteral("An entry left out stays as the device has it.")};
}

// A Ctrl-C ends the connect where it is: nothing has been sent then that changes the device.
bool Connect(TDeviceSession& session, const TCommonOptions& options, const TStopSignal& stop) {
    session.AnswerTicks = options.AnswerTicks;
    session.OnLog = [](const QString& line) { Console::Detail(line); };
    session.ShouldStop = [&stop] { return stop.Requested(); };
    Console::Detail(
        QStringLiteral("connecting to radio %1 on %2").arg(options.Radio).arg(options.Port));
    if (!session.Connect(options.Port, options.Radio)) {
        if (session.Stopped())
            Console::Error(QStringLiteral("stopped during the connect; nothing was sent that "
                                          "changes the device"));
        else
            Console::Error(session.Error);
        Console::Detail(QStringLiteral("gave up after %1 ticks").arg(session.Ticks()));
        return false;
    }
    Console::Detail(QStringLiteral("every setting loaded after %1 ticks").arg(session.Ticks()));
    return true;
}

// The settings file, checked whole; every refused entry is reported with its line.
std::optional<SettingsText::TParsed> ReadSettingsFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Console::Error(QStringLiteral("%1: cannot be read (%2)")
                           .arg(path, QFileInfo::exists(path) ? file.errorString()
                                                              : QStringLiteral("no such file")));
        return std::nullopt;
    }
    SettingsText::TParsed parsed = SettingsText::Parse(QString::fromUtf8(file.readAll()));
    for (const SettingsText::TRefusal& refusal : parsed.Refusals)
        Console::Error(
            QStringLiteral("%1:%2: %3").arg(path).arg(refusal.Line).arg(refusal.Message));
    if (!parsed.Refusals.isEmpty()) {
        Console::Error(QStringLiteral("%1 refused (%2 entries); nothing was sent")
                           .arg(path)
                           .arg(parsed.Refusals.size()));
        return std::nullopt;
    }
    return parsed;
}

// The plan of a change, or the refusal that only the device's values reveal.
std::optional<TPlan> PlanChange(const TDeviceSession& session, const SettingsText::TParsed& parsed,
                                const TCommonOptions& options) {
    TPlan plan = Plan(session.State, parsed.Values, options.Radio);
    if (plan.RefusedKey) {
        Console::Error(QStringLiteral("%1:%2: %3: %4")
                           .arg(options.File)
                           .arg(SettingsText::LineOf(parsed, *plan.RefusedKey))
                           .arg(Describe(*plan.RefusedKey), plan.Refusal));
        Console::Error(QStringLiteral("%1 refused, nothing was sent").arg(options.File));
        return std::nullopt;
    }
    return plan;
}

QString DifferenceLine(const TDifference& difference) {
    const auto shown = [&difference](const QString& text) {
        return difference.Key.Group == sgNames
                   ? QLatin1Char('"') + text.trimmed() + QLatin1Char('"')
                   : text;
    };
    return QStringLiteral("%1: %2 -> %3")
        .arg(Describe(difference.Key), shown(difference.DeviceText), shown(difference.WantedText));
}

// Beside the file, named after it with the date and time; an existing file is never replaced.
QString SaveBackup(const QString& settingsPath, const QString& text) {
    const QFileInfo info(settingsPath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem =
        info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    for (int n = 1; n < 1000; ++n) {
        const QString name = stem + QStringLiteral(".backup-") + stamp +
                             (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                             QStringLiteral(".txt");
        QFile file(info.dir().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray bytes = text.toUtf8();
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                file.remove();
                return QString();
            }
            return file.fileName();
        }
        if (!file.exists())
            return QString(); // not a name clash: the folder refuses new files
    }
    return QString();
}

} // namespace

TExitStatus ReadCommand(const TCommonOptions& options) {
    TStopSignal stop;
    TDeviceSession session;
    if (!Connect(session, options, stop))
        return esDevice;
    session.Close();
    if (options.Output.isEmpty()) {
        Console::Data(SettingsText::Format(session.State.Values, FileHeader(options.Radio)));
        return esSuccess;
    }
    // A settings file that is there already keeps its comments and layout.
    QString text;
    QFile existing(options.Output);
    if (QFileInfo(options.Output).isFile() && existing.open(QIODevice::ReadOnly))
        text = SettingsText::Update(QString::fromUtf8(existing.readAll()), session.State.Values);
    else
        text = SettingsText::Format(session.State.Values, FileHeader(options.Radio));
    QSaveFile file(options.Output);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        Console::Error(
            QStringLiteral("%1: cannot be written (%2)").arg(options.Output, file.errorString()));
        return esDevice;
    }
    Console::Note(QStringLiteral("Settings of radio %1 written to %2")
                      .arg(options.Radio)
                      .arg(options.Output));
    return esSuccess;
}

TExitStatus DiffCommand(const TCommonOptions& options) {
    const auto parsed = ReadSettingsFile(options.File);
    if (!parsed)
        return esRefused;
    TStopSignal stop;
    TDeviceSession session;
    if (!Connect(session, options, stop))
        return esDevice;
    if (!PlanChange(session, *parsed, options))
        return esRefused;
    const QVector<TDifference> differences = Differences(session.State.Values, parsed->Values);
    for (const TDifference& difference : differences)
        Console::Data(DifferenceLine(difference) + QLatin1Char('\n'));
    if (differences.isEmpty())
        Console::Note(QStringLiteral("The device holds every value of %1.").arg(options.File));
    return esSuccess;
}

TExitStatus WriteCommand(const TCommonOptions& options) {
    const auto parsed = ReadSettingsFile(options.File);
    if (!parsed)
        return esRefused;
    // From here a Ctrl-C stops the connect or the final read-back where they are, and a write
    // at the next safe point: before the first change or between two.
    TStopSignal stop;
    TDeviceSession session;
    if (!Connect(session, options, stop))
        return esDevice;
    const auto plan = PlanChange(session, *parsed, options);
    if (!plan)
        return esRefused;

    const QString backup =
        SaveBackup(options.File,
                   SettingsText::Format(
                       session.State.Values,
                       QStringList{QStringLiteral("Backup taken before writing %1 on %2.")
                                       .arg(QFileInfo(options.File).fileName(),
                                            QDateTime::currentDateTime().toString(Qt::ISODate))} +
                           FileHeader(options.Radio)));
    if (backup.isEmpty()) {
        Console::Error(
            QStringLiteral("cannot save a backup beside %1; nothing was sent").arg(options.File));
        return esDevice;
    }
    Console::Note(QStringLiteral("Backup of the device's settings: %1").arg(backup));

    if (plan->Requests.isEmpty()) {
        Console::Note(QStringLiteral("The device holds every value of %1; nothing to send.")
                          .arg(options.File));
        return esSuccess;
    }

    if (stop.Requested()) {
        Console::Error(QStringLiteral("stopped before the first change: the device is unchanged"));
        return esDevice;
    }
    QStringList written;
    for (const TPlannedRequest& request : plan->Requests) {
        if (stop.Requested())
            break;
        const QString what =
            request.Answer.Index ? Describe(request.Answer) : SectionName(request.Answer.Group);
        Console::Detail(QStringLiteral("sending %1").arg(what));
        if (!session.Send(request)) {
            Console::Error(session.Error);
            Console::Error(QStringLiteral("%1 of %2 changes were acknowledged (%3); the device "
                                          "may hold a mix of old and new values. The old ones "
                                          "are in %4.")
                               .arg(written.size())
                               .arg(plan->Requests.size())
                               .arg(written.isEmpty() ? QStringLiteral("none")
                                                      : written.join(QStringLiteral(", ")))
                               .arg(backup));
            return esDevice;
        }
        written << what;
    }
    if (written.size() < plan->Requests.size()) {
        Console::Error(QStringLiteral("stopped: %1 of %2 changes were written (%3); the rest of "
                                      "the device is as it was. The old values are in %4.")
                           .arg(written.size())
                           .arg(plan->Requests.size())
                           .arg(written.join(QStringLiteral(", ")))
                           .arg(backup));
        return esDevice;
    }
    const int sent = int(written.size());

    if (!session.Reload()) {
        if (session.Stopped()) {
            Console::Error(QStringLiteral("stopped during the read-back: every change was "
                                          "acknowledged, but not checked. The old values are "
                                          "in %1.")
                               .arg(backup));
            return esDevice;
        }
        Console::Error(session.Error);
        Console::Error(QStringLiteral("every change was acknowledged, but the device could not be "
                                      "read again to check them. The old values are in %1.")
                           .arg(backup));
        return esDevice;
    }
    const QVector<TDifference> left = Differences(session.State.Values, parsed->Values);
    for (const TDifference& difference : left)
        Console::Error(QStringLiteral("still different: ") + DifferenceLine(difference));
    if (!left.isEmpty())
        return esDevice;
    Console::Note(
        QStringLiteral("%1 written and read back; the device holds every value of %2.")
            .arg(sent == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(sent))
            .arg(options.File));
    return esSuccess;
}
