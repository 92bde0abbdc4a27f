// kq6ctl: read, write and compare the ZT-3 Vantrex's settings as a text file, and update its
// firmware, from the command line.
#include "CommandHelp.h"
#include "Commands.h"
#include "Console.h"
#include "PortKind.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace {

// Turns a command line into one command call and an exit status. main parses the arguments and
// answers help and version requests first; a lambda then checks the rest, fills one TCommonOptions
// and calls the chosen command. A failed check returns esUsage through UsageError before any
// command runs. Whichever way it goes, the status passes through Console::Finish.
const char* const kDescription =
    "Reads, writes and compares the settings of a ZT-3 Vantrex as a text file, and updates its\n"
    "firmware.\n"
    "\n"
    "Commands (kq6ctl COMMAND --help tells more of each):\n"
    "  ports                          the serial ports the window would list\n"
    "  read  --port PATH [-o FILE]    the device's settings as a settings file\n"
    "  write --port PATH FILE         make the device hold FILE's values (backup first)\n"
    "  diff  --port PATH FILE         what write would change; changes nothing\n"
    "  flash --port PATH IMAGE.hex    replace the firmware through the boot loader\n"
    "  flash --verify-only --port PATH IMAGE.hex\n"
    "                                 compare the device's flash with the image\n"
    "A FILE of - is standard input (write, diff) or standard output (read -o).\n"
    "\n"
    "Exit status: 0 success, 1 device or link failure, 2 usage, 3 file refused (an\n"
    "input with no settings too), 4 local file or standard output cannot be written,\n"
    "5 the device differs from the file (diff) or the flash from the image (flash\n"
    "--verify-only).";

// Returns the status as well as printing, so a check can report and leave in one statement.
TExitStatus UsageError(const QString& message) {
    Console::Error(message);
    Console::Error(QStringLiteral("see kq6ctl --help"));
    return esUsage;
}

// "read, write and diff"
QString CommandList(const QStringList& commands) {
    // A single name needs no "and": join returns it as it is, and an empty list gives an empty
    // string.
    if (commands.size() < 2)
        return commands.join(QString());
    return commands.mid(0, commands.size() - 1).join(QStringLiteral(", ")) +
           QStringLiteral(" and ") + commands.last();
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything opens a file (the event loop's own descriptors included).
    Console::GuardStandardStreams();
    // A write past the shell's file-size limit then fails with "File too large", which is
    // reported and cleaned up, where the signal would end the program mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    // Must exist before QCoreApplication::arguments() is read below, and before a command uses the
    // port.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kq6ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KQ6CTL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Not addHelpOption: its --help-all lists Qt's own options, which this program has none of.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    // Not addVersionOption: its -v is the verbose switch here.
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The serial port of the device."),
                                  QStringLiteral("PATH"));
    // The default "1" is what parser.value returns when the option is absent, while isSet stays
    // false. So a default is not mistaken for an option that the command does not take.
    const QCommandLineOption radio(QStringLiteral("radio"),
                                   QStringLiteral("Radio number 1-4, as the window's radio "
                                                  "selector (default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("read: write the settings to FILE."),
                                    QStringLiteral("FILE"));
    // The default of 3 is the same for the parser whatever the command is; TimeoutGiven, set
    // below, lets flash tell it from a 3 that the user typed.
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for each answer of the "
                                                    "device (default 3); flash: for the "
                                                    "Program button (default 10)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print only data and errors."));
    // Has no value name, so it is a plain switch and may be repeated; the repeats are counted
    // under both of its names further down.
    const QCommandLineOption verbose(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("Also print the steps and the device's messages; twice (-vv), every "
                       "frame with a time stamp."));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every frame sent and received, with a time stamp, to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption backupDir(
        QStringLiteral("backup-dir"),
        QStringLiteral("write: save the backup in DIR instead of beside the file."),
        QStringLiteral("DIR"));
    const QCommandLineOption noBackup(QStringLiteral("no-backup"),
                                      QStringLiteral("write: take no backup."));
    const QCommandLineOption verifyOnly(QStringLiteral("verify-only"),
                                        QStringLiteral("flash: compare the device's flash with "
                                                       "the image; write nothing."));
    const QCommandLineOption byteMode(QStringLiteral("byte-mode"),
                                      QStringLiteral("flash: one byte a command, as the window "
                                                     "updates, even where the boot loader "
                                                     "takes whole blocks."));
    const QCommandLineOption saveOld(QStringLiteral("save-old"),
                                     QStringLiteral("flash: first save the device's whole flash "
                                                    "as an Intel HEX file, FILE."),
                                     QStringLiteral("FILE"));
    parser.addOptions({help, version, port, radio, output, timeout, quiet, verbose, trace,
                       backupDir, noBackup, verifyOnly, byteMode, saveOld});
    // These two entries shape the help text only. The parser does not enforce them, so the
    // command's name and the number of files are checked by hand below.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("ports, read, write, diff or flash."));
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("write, diff: the settings file; flash: the "
                                                "Intel HEX image."),
                                 QStringLiteral("[FILE]"));

    // parse is used and not process, which would print its own message and exit by itself. This
    // way a bad option ends with esUsage like the other usage errors.
    if (!parser.parse(QCoreApplication::arguments()))
        return Console::Finish(UsageError(parser.errorText()), false);
    // value(0) gives an empty string when there is no positional argument, so the command can be
    // tested without a look at the list's size.
    const QString command = parser.positionalArguments().value(0);
    // Comes before the checks of command and options, so "kq6ctl write --help" works without a
    // port or a file. An empty text from CommandHelp is taken to mean that the command is unknown.
    if (parser.isSet(help)) {
        const QString text = command.isEmpty() ? parser.helpText() : CommandHelp(command);
        if (text.isEmpty())
            return Console::Finish(
                UsageError(QStringLiteral("unknown command \"%1\"").arg(command)), false);
        Console::Data(text);
        return Console::Finish(esSuccess, false);
    }
    if (parser.isSet(version)) {
        Console::Data(QStringLiteral("kq6ctl %1\n").arg(QStringLiteral(KQ6CTL_VERSION)));
        return Console::Finish(esSuccess, false);
    }
    // A lambda, so that each check can simply return its status and all of them meet at the one
    // Finish below. The objects of a command, its trace file among them, are destroyed before that
    // call, so a loss noticed while closing the trace is reported in time.
    const TExitStatus status = [&]() -> TExitStatus {
        // Which option each command uses; any other is refused, never silently ignored.
        const QStringList settings{QStringLiteral("read"), QStringLiteral("write"),
                                   QStringLiteral("diff")};
        // The order of the names is the order in the messages: "ports --port X" is answered with
        // "--port belongs to read, write, diff and flash".
        const QStringList device = settings + QStringList{QStringLiteral("flash")};
        // A new option needs a row here, or it is accepted and ignored by commands that do not use
        // it. -q and -v have no row because any command may take them. Option refers to the
        // objects declared above, which outlive the table.
        const struct {
            const QCommandLineOption& Option;
            QString Shown;
            QStringList Commands;
        } uses[] = {
            {port, QStringLiteral("--port"), device},
            {radio, QStringLiteral("--radio"), settings},
            {timeout, QStringLiteral("--timeout"), device},
            {trace, QStringLiteral("--trace"), device},
            {output, QStringLiteral("-o"), {QStringLiteral("read")}},
            {backupDir, QStringLiteral("--backup-dir"), {QStringLiteral("write")}},
            {noBackup, QStringLiteral("--no-backup"), {QStringLiteral("write")}},
            {verifyOnly, QStringLiteral("--verify-only"), {QStringLiteral("flash")}},
            {byteMode, QStringLiteral("--byte-mode"), {QStringLiteral("flash")}},
            {saveOld, QStringLiteral("--save-old"), {QStringLiteral("flash")}},
        };
        const QStringList known = device + QStringList{QStringLiteral("ports")};
        if (command.isEmpty())
            return UsageError(QStringLiteral("no command given"));
        // Settled before the table is used, so a mistyped command is named as the mistake rather
        // than one of its options. It also lets the last line of this lambda take flash for
        // granted.
        if (!known.contains(command))
            return UsageError(QStringLiteral("unknown command \"%1\"").arg(command));
        for (const auto& use : uses)
            if (parser.isSet(use.Option) && !use.Commands.contains(command))
                return UsageError(
                    QStringLiteral("%1 belongs to %2").arg(use.Shown, CommandList(use.Commands)));
        if (parser.isSet(quiet) && parser.isSet(verbose))
            return UsageError(QStringLiteral("-q and -v exclude each other"));
        // optionNames lists a repeated option as often as it was given. "-vv" counts 2 for v, and
        // "-v --verbose" counts 1 for each name, so both reach the level that switches the trace
        // on.
        const int verbosity = int(parser.optionNames().count(QStringLiteral("v")) +
                                  parser.optionNames().count(QStringLiteral("verbose")));
        Console::SetLevel(parser.isSet(quiet)     ? Console::lvQuiet
                          : parser.isSet(verbose) ? Console::lvVerbose
                                                  : Console::lvNormal);

        TCommonOptions options;
        bool ok = false;
        // toInt wants the whole text to be a number, so "2x" clears ok and is refused along with 0
        // and 5. For a command without --radio the default 1 passes.
        options.Radio = parser.value(radio).toInt(&ok);
        if (!ok || options.Radio < 1 || options.Radio > 4)
            return UsageError(QStringLiteral("--radio takes 1, 2, 3 or 4"));
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || seconds < 0.05 || seconds > 3600)
            return UsageError(QStringLiteral("--timeout takes seconds from 0.05 to 3600"));
        // Counts 20 ticks to the second: the default 3 gives 60, the lower limit 0.05 gives 1 and
        // the upper limit 3600 gives 72000. At least one tick is kept.
        options.AnswerTicks = qMax(1, qRound(seconds * 20));
        options.TimeoutGiven = parser.isSet(timeout);
        options.Port = parser.value(port);
        options.Output = parser.value(output);

        const QStringList arguments = parser.positionalArguments();
        const bool needsFile =
            command != QLatin1String("ports") && command != QLatin1String("read");
        // The command itself is the first positional argument, so a command with a file has two
        // and one without has one. The test also makes at(1) below valid.
        if (arguments.size() != (needsFile ? 2 : 1))
            return UsageError(needsFile ? QStringLiteral("%1 takes one file").arg(command)
                                        : QStringLiteral("%1 takes no file").arg(command));
        if (needsFile)
            options.File = arguments.at(1);
        // An empty value counts as a missing one, so "--port=" is refused here too.
        if (command != QLatin1String("ports") && options.Port.isEmpty())
            return UsageError(QStringLiteral("%1 needs --port PATH").arg(command));
        // Judges the form of the port's name before a command tries to open it; why receives the
        // text for the user. ports is left out, as it takes no port.
        if (QString why; command != QLatin1String("ports") &&
                         PortKind::Of(options.Port, &why) == TPortKind::Malformed)
            return UsageError(why);
        options.VerifyOnly = parser.isSet(verifyOnly);
        options.ByteMode = parser.isSet(byteMode);
        // For a missing file canonicalFilePath is empty, so the comparison below is made only when
        // the file to save already exists. It resolves links and relative parts, so two spellings
        // of one file are recognised as the same.
        options.SaveOld = parser.value(saveOld);
        // Asks isSet as well, because an empty value alone is also what an absent option gives.
        // "-" is refused: the old flash goes to a real file, not to standard output.
        if (parser.isSet(saveOld) &&
            (options.SaveOld.isEmpty() || options.SaveOld == QLatin1String("-")))
            return UsageError(QStringLiteral("--save-old takes a file"));
        // The image is read before the old flash is saved; a file saved over it would lose the
        // image the user meant to keep.
        if (parser.isSet(saveOld) && QFileInfo(options.SaveOld).exists() &&
            QFileInfo(options.SaveOld).canonicalFilePath() ==
                QFileInfo(options.File).canonicalFilePath())
            return UsageError(QStringLiteral("--save-old names the image itself"));
        options.BackupDir = parser.value(backupDir);
        options.NoBackup = parser.isSet(noBackup);
        if (parser.isSet(backupDir) && options.NoBackup)
            return UsageError(QStringLiteral("--backup-dir and --no-backup exclude each other"));
        // An empty folder would look to the command just like no --backup-dir at all.
        if (parser.isSet(backupDir) && options.BackupDir.isEmpty())
            return UsageError(QStringLiteral("--backup-dir takes a folder"));
        // Either way of asking turns the trace on. With -vv alone TracePath stays empty, and
        // TTrace::Open takes that as standard error; with --trace the lines go to the file, also
        // when -vv is given.
        options.Trace = verbosity >= 2 || parser.isSet(trace);
        options.TracePath = parser.value(trace);
        // An empty name has to be refused here, or the trace would go to standard error though a
        // file was asked for.
        if (parser.isSet(trace) && options.TracePath.isEmpty())
            return UsageError(QStringLiteral("--trace takes a file"));

        if (command == QLatin1String("ports"))
            return PortsCommand();
        if (command == QLatin1String("read"))
            return ReadCommand(options);
        if (command == QLatin1String("write"))
            return WriteCommand(options);
        if (command == QLatin1String("diff"))
            return DiffCommand(options);
        // Only flash is left: the command is in the known list and the other four have been
        // handled.
        return FlashCommand(options);
    }();
    return Console::Finish(status, command == QLatin1String("read"));
}
