// -vv and --trace FILE: every frame sent to the device and received from it, one a line with
// a time stamp, for a report to the device's maker. It watches the link and changes nothing
// that is sent.
#pragma once

#include "DeviceLink.h"

#include <QString>

#include <cstdio>

class TTrace {
public:
    ~TTrace();
    // The trace goes to path, or to standard error for an empty path. False, with error set to
    // the reason, when path cannot be written; nothing has happened then. Another user's
    // symbolic link in a shared folder is not followed.
    bool Open(const QString& path, QString* error);
    bool IsOpen() const { return m_stream != nullptr; }
    // Watches link for as long as it lives.
    void Watch(TDeviceLink& link);
    // The boot loader's commands, written past the link's frames.
    void SentRaw(const QByteArray& bytes);

private:
    void Write(TDeviceLink::TTraffic traffic, const QByteArray& bytes);
    void Put(QByteArray shown);

    // A trace file that can no longer be written (a full disk): said once, and a run that
    // otherwise succeeded ends with esLocalFile.
    void Lost(int error);

    FILE* m_stream = nullptr;
    bool m_ownsStream = false;
    QString m_path;
};
