// The firmware upload as the benchmarks measure it: the real main window, connected to a
// simulator of its own, uploads an image through its firmware page; the simulator's record
// gives the times, so that every upload is measured alike, from the moment the announcement has
// reached the tool to the moment the exit command has reached the device.
#pragma once

#include "IntelHexText.h"
#include "MainForm.h"
#include "SimProcess.h"
#include "Uploader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace UploadRig {

constexpr int BootBaud = 19200;
constexpr double BitsPerByte = 10.0;

inline QByteArray Pattern(int length) {
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char(i * 13 + (i >> 8) * 7 + 0x21);
    return bytes;
}

// One upload as the simulator's record shows it.
struct TRun {
    bool Ok = false;
    double Seconds = 0;      // announcement at the tool .. exit command at the device
    int RoundTrips = 0;      // commands answered
    long long WireBytes = 0; // every byte of the interval, both ways
    double PerRoundTripUs() const { return RoundTrips ? Seconds * 1e6 / RoundTrips : 0; }
    double WireSeconds() const { return WireBytes * BitsPerByte / BootBaud; }
};

inline int HexByteCount(const QString& text) {
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

// The simulator's record, one event a line: "ms.us KIND text".
inline QStringList RecordLines(const QString& path) {
    QFile file(path);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& raw : file.readAll().split('\n'))
            if (!raw.isEmpty())
                lines << QString::fromLatin1(raw);
    return lines;
}

// The exit command reaches the device a little after the client's write returns.
inline QStringList RecordLinesWithExit(const QString& path) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QStringList lines = RecordLines(path);
        if (lines.filter(QStringLiteral(" BRX 45")).size() > 0 || waited.hasExpired(3000))
            return lines;
        usleep(10000);
    }
}

inline TRun Measure(const QStringList& lines, int mark) {
    TRun run;
    double start = -1;
    for (int i = mark; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int first = line.indexOf(QLatin1Char(' '));
        const int second = line.indexOf(QLatin1Char(' '), first + 1);
        if (first < 0 || second < 0)
            continue;
        const double ms = line.left(first).toDouble();
        const QString kind = line.mid(first + 1, second - first - 1);
        const QString text = line.mid(second + 1);
        if (start < 0) {
            if (kind == QLatin1String("BTX") && text == QLatin1String("40"))
                start = ms;
            continue;
        }
        if (kind == QLatin1String("BTX")) {
            run.WireBytes += HexByteCount(text);
        } else if (kind == QLatin1String("BRX")) {
            run.WireBytes += HexByteCount(text);
            if (text == QLatin1String("45")) {
                run.Seconds = (ms - start) / 1000.0;
                run.Ok = true;
                return run;
            }
            ++run.RoundTrips;
        }
    }
    return run;
}

// --- The real tool ----------------------------------------------------------------------------

class TToolRig {
public:
    bool Start(const QStringList& simArgs) {
        if (!Sim.Start(
                QStringList{QStringLiteral("--no-link"), QStringLiteral("--record"), RecordPath()} +
                simArgs))
            return false;
        W = std::make_unique<TfmMain>();
        W->CreateDialogs();
        W->show();
        W->ConfigPages->setCurrentWidget(W->TabSheet1);
        W->CommListBox->addItem(Sim.Pty());
        W->CommListBox->setCurrentRow(W->CommListBox->count() - 1);
        W->CommListBoxClick();
        QElapsedTimer waited;
        waited.start();
        while (W->Supervisor.LinkState != lsConnected && !waited.hasExpired(30000))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return W->Supervisor.LinkState == lsConnected;
    }
    QString RecordPath() { return Dir.filePath(QStringLiteral("bench-record.txt")); }

    // Uploads through the page; true on "Update complete".
    bool Upload(const QByteArray& hexText) {
        const QString path = Dir.filePath(QStringLiteral("ZT-3bench.hex"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(hexText) != hexText.size())
            return false;
        file.close();
        W->frmUploader1->ChooseFile(path);
        W->frmUploader1->btnStart->click();
        const QString message = W->frmUploader1->lblMessage->text();
        if (message != QLatin1String("Update complete"))
            std::fprintf(stderr, "bench_upload: the page says \"%s\"\n", qPrintable(message));
        return message == QLatin1String("Update complete");
    }

    QTemporaryDir Dir;
    TSimProcess Sim;
    std::unique_ptr<TfmMain> W;
};

} // namespace UploadRig
