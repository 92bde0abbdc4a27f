// kq6ctl: read, write and compare the ZT-3 Vantrex's settings as a text file, and update its
// firmware, from the command line.
#include "CommandHelp.h"
#include "Commands.h"
#include "Console.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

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
    "Exit status: 0 success, 1 device or link failure, 2 usage, 3 file refused,\n"
    "4 local file cannot be written, 5 diff: the device differs from the file.";

int UsageError(const QString& message) {
    Console::Error(message);
    Console::Error(QStringLiteral("see kq6ctl --help"));
    return esUsage;
}

} // namespace

int main(int argc, char* argv[]) {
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
    const QCommandLineOption radio(QStringLiteral("radio"),
                                   QStringLiteral("Radio number 1-4, as the window's radio "
                                                  "selector (default 1)."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("read: write the settings to FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for each answer of the "
                                                    "device (default 3)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print only data and errors."));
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
    parser.addOptions({help, version, port, radio, output, timeout, quiet, verbose, trace,
                       backupDir, noBackup, verifyOnly});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("ports, read, write, diff or flash."));
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("write, diff: the settings file; flash: the "
                                                "Intel HEX image."),
                                 QStringLiteral("[FILE]"));

    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        const QString command = parser.positionalArguments().value(0);
        const QString text = command.isEmpty() ? parser.helpText() : CommandHelp(command);
        if (text.isEmpty())
            return UsageError(QStringLiteral("unknown command \"%1\"").arg(command));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return esSuccess;
    }
    if (parser.isSet(version)) {
        std::printf("kq6ctl %s\n", KQ6CTL_VERSION);
        return esSuccess;
    }
    if (parser.isSet(quiet) && parser.isSet(verbose))
        return UsageError(QStringLiteral("-q and -v exclude each other"));
    const int verbosity = int(parser.optionNames().count(QStringLiteral("v")) +
                              parser.optionNames().count(QStringLiteral("verbose")));
    Console::SetLevel(parser.isSet(quiet)     ? Console::lvQuiet
                      : parser.isSet(verbose) ? Console::lvVerbose
                                              : Console::lvNormal);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    const QString command = arguments.first();

    TCommonOptions options;
    bool ok = false;
    options.Radio = parser.value(radio).toInt(&ok);
    if (!ok || options.Radio < 1 || options.Radio > 4)
        return UsageError(QStringLiteral("--radio takes 1, 2, 3 or 4"));
    const double seconds = parser.value(timeout).toDouble(&ok);
    if (!ok || seconds < 0.05 || seconds > 3600)
        return UsageError(QStringLiteral("--timeout takes seconds from 0.05 to 3600"));
    options.AnswerTicks = qMax(1, qRound(seconds * 20));
    options.Port = parser.value(port);
    options.Output = parser.value(output);

    const bool needsFile = command == QLatin1String("write") || command == QLatin1String("diff") ||
                           command == QLatin1String("flash");
    const int expected = needsFile ? 2 : 1;
    if (command != QLatin1String("ports") && command != QLatin1String("read") && !needsFile)
        return UsageError(QStringLiteral("unknown command \"%1\"").arg(command));
    if (arguments.size() != expected)
        return UsageError(needsFile ? QStringLiteral("%1 takes one file").arg(command)
                                    : QStringLiteral("%1 takes no file").arg(command));
    if (needsFile)
        options.File = arguments.at(1);
    if (command != QLatin1String("ports") && options.Port.isEmpty())
        return UsageError(QStringLiteral("%1 needs --port PATH").arg(command));
    if (!options.Output.isEmpty() && command != QLatin1String("read"))
        return UsageError(QStringLiteral("-o belongs to read"));
    options.VerifyOnly = parser.isSet(verifyOnly);
    if (options.VerifyOnly && command != QLatin1String("flash"))
        return UsageError(QStringLiteral("--verify-only belongs to flash"));
    options.BackupDir = parser.value(backupDir);
    options.NoBackup = parser.isSet(noBackup);
    if ((parser.isSet(backupDir) || options.NoBackup) && command != QLatin1String("write"))
        return UsageError(QStringLiteral("--backup-dir and --no-backup belong to write"));
    if (parser.isSet(backupDir) && options.NoBackup)
        return UsageError(QStringLiteral("--backup-dir and --no-backup exclude each other"));
    if (parser.isSet(backupDir) && options.BackupDir.isEmpty())
        return UsageError(QStringLiteral("--backup-dir takes a folder"));
    options.Trace = verbosity >= 2 || parser.isSet(trace);
    options.TracePath = parser.value(trace);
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
    return FlashCommand(options);
}
