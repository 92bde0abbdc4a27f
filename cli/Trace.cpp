// The trace of the link's traffic.
#include "Trace.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>

TTrace::~TTrace() {
    if (m_ownsStream)
        std::fclose(m_stream);
}

bool TTrace::Open(const QString& path, QString* error) {
    if (path.isEmpty()) {
        m_stream = stderr;
        return true;
    }
    m_stream = std::fopen(QFile::encodeName(path).constData(), "we");
    if (!m_stream) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_ownsStream = true;
    return true;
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
    for (char& c : shown)
        if (uchar(c) < 0x20 || uchar(c) >= 0x7F)
            c = '.';
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    std::fprintf(m_stream, "%s %s\n", stamp.constData(), shown.constData());
    std::fflush(m_stream);
}
