// Reading one of the program's files whole: only a regular file up to a size of the caller's
// choosing, opened without waiting and judged once it is open, so that a FIFO, a device or a
// folder put in its place can neither block nor flood the reader.
#pragma once

#include <QByteArray>
#include <QString>

namespace ProgramFile {

struct TRead {
    enum TOutcome { Read, Missing, Refused };
    enum TRefusal { rfNone, rfNotRegular, rfTooLarge, rfSystem };
    TOutcome Outcome = Read;
    TRefusal Refusal = rfNone;
    int Error = 0;  // Missing, or Refused for rfSystem: the system's error
    QString Reason; // "not a regular file", "larger than 1 MiB", or the system's reason
    QByteArray Bytes;
    bool IsRead() const { return Outcome == Read; }
};

// The whole file at path, of at most maxSize bytes. Missing when there is no such file or no
// such folder; a folder on the way that may not be searched is a refusal in its own words.
TRead Read(const QString& path, qint64 maxSize);

// The same for an open descriptor (standard input), where a pipe is expected and only the size
// counts; a folder is refused.
TRead ReadStream(int fd, qint64 maxSize);

// The judgement of Read for path, without reading.
TRead Check(const QString& path, qint64 maxSize);

// The settings files of both programs are about 1.5 KB: anything above 1 MiB is refused as
// "larger than 1 MiB, too large for a settings file" before a byte of it is read.
constexpr qint64 SettingsFileMaxSize = 1024 * 1024;
TRead ReadSettingsFile(const QString& path);
TRead CheckSettingsFile(const QString& path);
TRead ReadSettingsStream(int fd);

} // namespace ProgramFile
