// The window program's options, read with Qt's parser.
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

// Turns the program's arguments into a TCommandLine for the caller to act on; nothing here prints
// or exits. ParseCommandLine tests in a fixed order, and the first case that applies decides:
// parse errors, stray arguments, help, version, then the ports. IsQtOwnOption is a separate lookup
// that ParseCommandLine does not use, so a Qt option left in the arguments counts there as
// unknown.
bool IsQtOwnOption(const QString& name) {
    static const QStringList own{"platform",
                                 "platformpluginpath",
                                 "platformtheme",
                                 "plugin",
                                 "qwindowgeometry",
                                 "qwindowicon",
                                 "qwindowtitle",
                                 "reverse",
                                 "session",
                                 "display",
                                 "geometry",
                                 "name",
                                 "title",
                                 "visual",
                                 "ncols",
                                 "cmap",
                                 "nograb",
                                 "dograb",
                                 "sync",
                                 "style",
                                 "stylesheet",
                                 "widgetcount",
                                 "qmljsdebugger"};
    // The match is exact and respects case: "platform" is found, "-platform" and "Platform" are
    // not.
    return own.contains(name);
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-platform" is one word, as Qt's own options are written, not the letters p, l, a, …
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Configuration and firmware-update tool for the ZT-3 Vantrex band decoder."));
    // Qt's own help option would add --help-all, which only its process() understands.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Add PATH to the list of serial ports and open it at start, for a port "
                       "the list does not show by itself (a Bluetooth serial port, a link in "
                       "your own folder, a network port rfc2217://HOST:PORT or tcp://HOST:PORT). "
                       "May be given more than once; the first is opened."),
        QStringLiteral("PATH"));
    parser.addOption(port);

    TCommandLine result;
    // Fills the shared result and returns a copy of it, so whatever else the caller should see
    // must be stored before this is called.
    const auto usage = [&parser, &result](const QString& mistake) {
        result.Outcome = TCommandLine::coUsage;
        result.Text = mistake + QLatin1Char('\n') + parser.helpText();
        return result;
    };
    // parse() only reports a failure, where process() would print the message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        // Stays empty when the failure is of another kind, such as --port without a value.
        result.UnknownOptions = parser.unknownOptionNames();
        return usage(parser.errorText());
    }
    // Tested before help, so "--help extra" is a usage mistake and not a request for help. Only
    // the first stray argument is named.
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument: ") +
                     parser.positionalArguments().first());
    // Help wins when --version is given too, and neither looks at the ports.
    if (parser.isSet(help)) {
        result.Outcome = TCommandLine::coHelp;
        result.Text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.Outcome = TCommandLine::coVersion;
        // The application's version has to be set before parsing, or the line ends after the
        // program's name.
        result.Text = QStringLiteral("kq6setup ") + QCoreApplication::applicationVersion() +
                      QLatin1Char('\n');
        return result;
    }
    // Order is kept and repeats are dropped by exact text: "--port a --port b --port a" gives a,
    // b, so a is still the one opened. An empty path, as in "--port=", makes the whole line a
    // mistake, though paths already read remain in Ports.
    for (const QString& path : parser.values(port)) {
        if (path.isEmpty())
            return usage(QStringLiteral("--port needs a path"));
        if (!result.Ports.contains(path))
            result.Ports << path;
    }
    // Outcome still has its default, coRun, and Ports is empty if no --port was given.
    return result;
}
