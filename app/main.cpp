// Start-up: the command line, the application, the main window, then the seven dialogs, then
// the event loop.
#include "CommandLine.h"
#include "MainForm.h"
#include "StartUp.h"
#include "TerminationSignals.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Prints what the command line asked for; the exit status, or -1 to go on and start.
int Answer(const TCommandLine& commandLine) {
    switch (commandLine.Outcome) {
    case TCommandLine::coRun:
        return -1;
    case TCommandLine::coHelp:
    case TCommandLine::coVersion:
        std::fputs(commandLine.Text.toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::coUsage:
        std::fputs(commandLine.Text.toLocal8Bit().constData(), stderr);
        return 2;
    }
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationVersion(QStringLiteral(ZT_VERSION));
    {
        // --help, --version and plain mistakes are answered before any display is needed.
        QCoreApplication probe(argc, argv);
        const TCommandLine commandLine = ParseCommandLine(QCoreApplication::arguments());
        // Qt's own options (-platform, -style, …) are taken out by the widget application
        // below, which then reads the rest again.
        const bool onlyQtOptionsUnknown =
            !commandLine.UnknownOptions.isEmpty() &&
            std::all_of(commandLine.UnknownOptions.cbegin(), commandLine.UnknownOptions.cend(),
                        IsQtOwnOption);
        if (!onlyQtOptionsUnknown)
            if (const int status = Answer(commandLine); status >= 0)
                return status;
    }

    QApplication app(argc, argv);
    const TCommandLine commandLine = ParseCommandLine(QCoreApplication::arguments());
    if (const int status = Answer(commandLine); status >= 0)
        return status;

    SetUpApplication();
    TfmMain fmMain;
    fmMain.AddCommandLinePorts(commandLine.Ports);
    fmMain.CreateDialogs();
    // Asked to end (SIGTERM, a closed terminal's SIGHUP, Ctrl-C): as "Close App", so that the
    // port is closed and given back as it was.
    TTerminationSignals endSignals(false);
    QObject::connect(&endSignals, &TTerminationSignals::Received, &fmMain, [&fmMain](int signo) {
        fmMain.CloseOnSignal(TTerminationSignals::Name(signo));
    });
    fmMain.show();
    return app.exec();
}
