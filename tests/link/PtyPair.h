// A pseudo-terminal whose slave the code under test opens as its serial port, while the test
// plays the device on the master side.
#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class TPtyPair {
public:
    TPtyPair() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
        // Keeping a slave fd open keeps the master readable after the tool closes its end.
        m_slaveKeeper = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios tio{};
        tcgetattr(m_slaveKeeper, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_slaveKeeper, TCSANOW, &tio);
    }
    ~TPtyPair() { Close(); }

    void Close() {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slaveKeeper >= 0)
            ::close(m_slaveKeeper);
        m_master = m_slaveKeeper = -1;
    }

    QString SlavePath() const { return m_slavePath; }

    // The line settings in force, as whoever has the slave open last set them.
    termios SlaveSettings() const {
        termios tio{};
        tcgetattr(m_slaveKeeper, &tio);
        return tio;
    }
    bool SetSlaveSettings(const termios& tio) {
        return tcsetattr(m_slaveKeeper, TCSANOW, &tio) == 0;
    }

    // Everything the tool has written so far.
    QByteArray ReadAll() {
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    void Write(const QByteArray& bytes) { WriteSome(bytes); }

    // As much as the pseudo-terminal takes now; the count written.
    qsizetype WriteSome(const QByteArray& bytes) {
        const ssize_t n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        return n > 0 ? qsizetype(n) : 0;
    }

private:
    int m_master = -1;
    int m_slaveKeeper = -1;
    QString m_slavePath;
};
