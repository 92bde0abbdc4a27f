// The window program's command line: --help, --version and the ports named with --port.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
    enum TOutcome {
        coRun,     // start the window
        coHelp,    // print Text on standard output and end with status 0
        coVersion, // likewise
        coUsage    // a mistake: print Text on standard error and end with status 2
    };
    TOutcome Outcome = coRun;
    QString Text;
    // Serial ports to list besides those found under /dev; the first one is opened at start.
    QStringList Ports;
    // Options the parser did not know (without dashes), for a usage outcome.
    QStringList UnknownOptions;
};

// Whether name (without dashes) is an option that Qt's widget application takes itself.
bool IsQtOwnOption(const QString& name);

// Reads arguments (the program's name first). Options of Qt's own (-platform, -style, …) must
// already have been taken out, as QApplication does.
TCommandLine ParseCommandLine(const QStringList& arguments);
