// The trace of the link's traffic.
#include "Trace.h"

#include "Console.h"
#include "SharedFolder.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Writes the link's traffic as stamped lines, to a file of its own or to standard error. Open has
// to come before Watch, which hooks the link only if there is a stream; Write then marks the
// direction and Put masks, stamps and flushes the line. A failure on an owned file goes to Lost,
// including one that shows only when the destructor closes it.
TTrace::~TTrace() {
    if (m_ownsStream && std::fclose(m_stream) != 0)
        Lost(errno);
}

bool TTrace::Open(const QString& path, QString* error) {
    if (path.isEmpty()) {
        m_stream = stderr;
        return true;
    }
    const ProgramFile::TOpened opened = ProgramFile::OpenForWriting(path);
    if (!opened.IsOpen()) {
        *error = opened.Error;
        return false;
    }
    m_stream = ::fdopen(opened.Fd, "w");
    if (!m_stream) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(opened.Fd);
        return false;
    }
    m_ownsStream = true;
    m_path = path;
    return true;
}

void TTrace::Lost(int error) {
    if (!m_ownsStream || m_path.isEmpty())
        return;
    Console::FileLost(QStringLiteral("%1: cannot be written (%2); the trace is incomplete")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(error))));
    m_path.clear(); // said once
}

void TTrace::Watch(TDeviceLink& link) {
    if (m_stream)
        link.OnTraffic = [this](TDeviceLink::TTraffic traffic, const QByteArray& bytes) {
            Write(traffic, bytes);
        };
}

void TTrace::Write(TDeviceLink::TTraffic traffic, const QByteArray& bytes) {
    // Frames are printable text; the boot loader's raw bytes are shown in hexadecimal, and
    // any other byte outside printable ASCII as '.', so that the trace stays one line each.
    QByteArray shown;
    switch (traffic) {
    case TDeviceLink::tfSent:
        // The closing carriage return is dropped, or Put would show it as a '.' at the end of the
        // line.
        shown = "> " + (bytes.endsWith('\r') ? bytes.chopped(1) : bytes);
        break;
    case TDeviceLink::tfReceivedLine:
        shown = "< " + bytes;
        break;
    case TDeviceLink::tfReceivedRaw:
        shown = "< raw " + bytes.toHex(' ');
        break;
    }
    Put(shown);
}

void TTrace::SentRaw(const QByteArray& bytes) {
    if (m_stream && !bytes.isEmpty()) // an empty write puts nothing on the line
        Put("> raw " + bytes.toHex(' '));
}

void TTrace::Put(QByteArray shown) {
    // Compared as uchar because char may be signed: 0xE9 would be negative, while 233 is plainly
    // above the range.
    for (char& c : shown)
        if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
            c = '.';
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    // Cleared so that an error left by an earlier call is not reported as the reason; if none is
    // set, EIO stands in. The flush pushes each line out at once.
    errno = 0;
    const bool written =
        std::fprintf(m_stream, "%s %s\n", stamp.constData(), shown.constData()) >= 0;
    if ((std::fflush(m_stream) != 0 || !written) && m_ownsStream)
        Lost(errno != 0 ? errno : EIO);
}
