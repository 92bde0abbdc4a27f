// The cost of one refresh of the port list (the supervisor's CurrentPortList(), as every poll
// moment runs it): when nothing changed, right after a change, and with the serial port
// library's look-up that the tool used before (QSerialPortInfo::availablePorts() plus the
// virtual ports). Wall time per call; options --calls N (default 2000) --old-calls N (100).
// --once new|old makes one look-up only and prints nothing, for counting its system calls
// (strace -c -f).
#include "../OldPortLookup.h"
#include "DeviceLink.h"
#include "LinkSupervisor.h"
#include "PortNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct TFigures {
    double medianUs = 0, meanUs = 0, maxUs = 0;
};

template <typename Fn> TFigures Time(int calls, Fn fn) {
    std::vector<double> us;
    us.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn(i);
        us.push_back(timer.nsecsElapsed() / 1e3);
    }
    TFigures figures;
    for (double u : us)
        figures.meanUs += u / calls;
    std::sort(us.begin(), us.end());
    figures.medianUs = us[us.size() / 2];
    figures.maxUs = us.back();
    return figures;
}

void Print(const char* what, int calls, const TFigures& f) {
    std::printf("  %-46s %6d calls  median %9.1f us  mean %9.1f us  max %9.1f us\n", what, calls,
                f.medianUs, f.meanUs, f.maxUs);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int calls = 2000, oldCalls = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            if (std::strcmp(argv[i + 1], "old") == 0)
                (void)OldPortNamesText();
            else
                (void)PortNames::ListPortNames();
            return 0;
        }
        if (std::strcmp(argv[i], "--calls") == 0)
            calls = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--old-calls") == 0)
            oldCalls = std::max(1, std::atoi(argv[i + 1]));
    }

    TDeviceLink link;
    TLinkSupervisor supervisor(link);
    const QStringList ports = supervisor.CurrentPortList();
    std::printf("%lld entries in the list (\"Disable\" and %s); change watch %s\n", ports.size(),
                qPrintable(ports.mid(1).join(QLatin1Char(' '))),
                supervisor.SystemPortList.Watching() ? "on" : "off");

    std::printf("one refresh of the port list:\n");
    const int lookupsBefore = supervisor.SystemPortList.Lookups();
    Print("nothing changed (watch, no look-up)", calls,
          Time(calls, [&](int) { (void)supervisor.CurrentPortList(); }));
    const int spurious = supervisor.SystemPortList.Lookups() - lookupsBefore;

    // A virtual port that comes and goes in a folder of its own, watched like /dev.
    QTemporaryDir dev;
    TPortListCache cache(dev.path());
    (void)cache.PortNamesText();
    const int changes = std::max(1, calls / 10);
    const QString target = QStringLiteral("/dev/ptmx");
    Print("a link added, then removed: two refreshes", changes, Time(changes, [&](int i) {
              const QString name = dev.filePath(QStringLiteral("ttyB%1").arg(i));
              QFile::link(target, name);
              (void)cache.PortNamesText();
              QFile::remove(name);
              (void)cache.PortNamesText(); // the removal and the second look that follows it
          }));
    Print("full look-up (PresentPorts)", changes,
          Time(changes, [&](int) { (void)PortNames::PresentPorts(); }));
    Print("old: QSerialPortInfo::availablePorts() + links", oldCalls,
          Time(oldCalls, [&](int) { (void)PortNames::SplitPortNames(OldPortNamesText()); }));
    std::printf("look-ups during the unchanged calls: %d (devices or terminals that came or went "
                "meanwhile)\n",
                spurious);
    return 0;
}
