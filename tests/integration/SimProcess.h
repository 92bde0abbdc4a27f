// The device simulator, started as a process the way a user starts it, for tests that talk to
// it over a real pseudo-terminal.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class TSimProcess {
public:
    // Starts zt3sim with args (plus a record file); returns false if it did not come up.
    bool Start(const QStringList& args = {}) {
        m_recordPath = m_dir.filePath(QStringLiteral("record.txt"));
        m_process.setProgram(QStringLiteral(ZT3SIM_PATH));
        m_process.setArguments(QStringList{QStringLiteral("--record"), m_recordPath} + args);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        for (const QString& line : ReadUntil(QStringLiteral("READY"))) {
            if (line.startsWith(QLatin1String("PORT ")))
                m_port = line.mid(5);
            if (line.startsWith(QLatin1String("PTY ")))
                m_pty = line.mid(4);
        }
        return !m_port.isEmpty();
    }

    ~TSimProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    QString Port() const { return m_port; }
    QString Pty() const { return m_pty; }

    // Sends one control command and returns its answer lines (without the closing OK / END).
    QStringList Command(const QString& command) {
        m_process.write(command.toUtf8() + '\n');
        return ReadUntil(QString());
    }

    // Device state as the simulator holds it: "RADIO ...", "NAME n hex", "RELAY k mask", ...
    QStringList Dump() { return Command(QStringLiteral("dump")); }
    QString DumpLine(const QString& prefix) {
        for (const QString& line : Dump())
            if (line.startsWith(prefix + QLatin1Char(' ')))
                return line.mid(prefix.size() + 1);
        return QString();
    }

    // Frame texts received in packet mode, in order ("[R29T03H]" ...).
    QStringList Received() const { return RecordedOfKind(QStringLiteral("RX")); }
    QStringList BootCommands() const { return RecordedOfKind(QStringLiteral("BRX")); }

    // The packet line in the order the device met it: "RX <frame>" for each frame received,
    // "TX <frame>" once a reply's last byte has gone out.
    QStringList Exchanged() const {
        QStringList out;
        QFile file(m_recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            const int at = line.indexOf(QLatin1Char(' '));
            const QString entry = line.mid(at + 1);
            if (at > 0 &&
                (entry.startsWith(QLatin1String("RX ")) || entry.startsWith(QLatin1String("TX "))))
                out << entry;
        }
        return out;
    }

    QStringList RecordedOfKind(const QString& kind) const {
        QStringList out;
        QFile file(m_recordPath);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QString marker = QLatin1Char(' ') + kind + QLatin1Char(' ');
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            const int at = line.indexOf(marker);
            if (at > 0)
                out << line.mid(at + marker.size());
        }
        return out;
    }

    QProcess& Process() { return m_process; }

private:
    // Reads stdout lines until one equals terminator (or OK / END when terminator is empty).
    QStringList ReadUntil(const QString& terminator) {
        QStringList lines;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (terminator.isEmpty()
                        ? (line == QLatin1String("OK") || line == QLatin1String("END"))
                        : line == terminator)
                    return lines;
                lines << line;
            }
            m_process.waitForReadyRead(100);
        }
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_recordPath;
    QString m_port;
    QString m_pty;
    QProcess m_process;
};
