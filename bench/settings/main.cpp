// Loading the relay names of one radio from a large settings file, as the window does at start
// and whenever the radio number changes: wall time, CPU time and the process's peak memory.
#include "IniFile.h"
#include "RelayAssignments.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Many sections of other keys first, then the radio's own names at the very end.
bool WriteLargeFile(const QString& path, qint64 bytes) {
    // The text goes out in pieces of about 1 MiB. Peak memory is reported for the whole process,
    // so building the entire file in memory first would hide what the load itself needs.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // Written and pending bytes both count, so the file ends slightly above the requested size; a
    // request of zero leaves just the radio's section.
    for (int section = 0; file.size() + chunk.size() < bytes; ++section) {
        chunk += "[Other-" + QByteArray::number(section) + "]\n";
        for (int key = 1; key <= 20; ++key)
            chunk += "Key-" + QByteArray::number(key) + "=some value of a key\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    chunk += "[Radio-1]\n";
    for (int relay = 1; relay <= 12; ++relay)
        chunk +=
            "Relay-" + QByteArray::number(relay) + "=Antenna " + QByteArray::number(relay) + "\n";
    return file.write(chunk) == chunk.size();
}

// User plus system time: 1 s + 0 s and 600,000 us + 500,000 us give 2.1 s.
double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int megabytes = 50;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--megabytes"));
    if (at > 0 && at + 1 < args.size())
        megabytes = args.at(at + 1).toInt();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kq6setup.ini"));
    // Widened before multiplying, since 3000 megabytes would overflow a 32-bit int.
    if (!WriteLargeFile(path, qint64(megabytes) * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    // Taken after the file is written, so the CPU time of making it stays out of the difference.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    // What LoadRelayNames does.
    const TIniSnapshot settings = TIniFile(path).ReadSection(RelayAssignments::NameSection(1));
    const QStringList names = RelayAssignments::RelayNames(
        1, [&settings](const QString& section, const QString& key, const QString& fallback) {
            return settings.ReadString(section, key, fallback);
        });
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    std::printf("settings file %lld bytes, relay names of radio 1 (relay 12: \"%s\")\n",
                QFile(path).size(), qPrintable(names.value(11)));
    // On Linux ru_maxrss is in KiB, and it is the high-water mark since process start, not a
    // difference.
    std::printf("load  %.3f s wall  cpu %.3f s  peak memory %ld MB\n", seconds,
                CpuSeconds(after) - CpuSeconds(before), after.ru_maxrss / 1024);
    // Index 11 is relay 12, the last line of the file; a shorter list yields an empty string here
    // and exit code 1.
    return names.value(11) == QLatin1String("Antenna 12") ? 0 : 1;
}
