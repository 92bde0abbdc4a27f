// Debian's ser2net, started in the foreground on loopback as a serial server for a device on a
// pseudo-terminal (the simulator), and ended by its process id. Each accepter listens on a free
// port of 127.0.0.1: one speaks telnet with RFC 2217, one carries the bytes alone.
#pragma once

#include "../SignalChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

class TSer2NetProcess {
public:
    static QString Program() {
        const QString found = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        return found;
    }

    // A TCP port of 127.0.0.1 that nothing listens on right now.
    static quint16 FreePort() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return 0;
        return probe.serverPort();
    }

    // The configuration for device: rfc2217 and raw accepters on free ports. Each answer of the
    // device is handed on at once (no chardelay), as the README's station configuration does.
    QByteArray ConfigFor(const QString& device) {
        if (!RfcPort)
            RfcPort = FreePort();
        if (!RawPort) {
            do
                RawPort = FreePort();
            while (RawPort == RfcPort);
        }
        return QStringLiteral("%YAML 1.1\n---\n"
                              "connection: &rfc2217\n"
                              "  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,%1\n"
                              "  connector: serialdev,%3,57600n81,local\n"
                              "  options:\n"
                              "    chardelay: false\n"
                              "connection: &raw\n"
                              "  accepter: tcp(nodelay),127.0.0.1,%2\n"
                              "  connector: serialdev,%3,57600n81,local\n"
                              "  options:\n"
                              "    chardelay: false\n")
            .arg(RfcPort)
            .arg(RawPort)
            .arg(device)
            .toUtf8();
    }

    // Starts ser2net for device; true once both ports listen.
    bool Start(const QString& device) {
        const QByteArray yaml = ConfigFor(device); // chooses the ports
        return StartWith(yaml, {RfcPort, RawPort});
    }

    // Starts ser2net with one rfc2217 connection to device on a free port, through the
    // caller's accepter stack (for instance "telnet(rfc2217),tcp") and with its options lines
    // (YAML, indented by two); true once the port listens.
    bool StartRfcWith(const QString& device, const QString& accepter, const QString& options) {
        RfcPort = FreePort();
        const QString yaml = QStringLiteral("%YAML 1.1\n---\nconnection: &rfc2217\n"
                                            "  accepter: %1,127.0.0.1,%2\n"
                                            "  connector: serialdev,%3,57600n81,local\n%4")
                                 .arg(accepter)
                                 .arg(RfcPort)
                                 .arg(device, options);
        return StartWith(yaml.toUtf8(), {RfcPort});
    }

    // Starts ser2net with a configuration of the caller's; true once every port listens.
    bool StartWith(const QByteArray& yaml, const QList<quint16>& ports) {
        m_configPath = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile config(m_configPath);
        if (!config.open(QIODevice::WriteOnly) || config.write(yaml) != yaml.size())
            return false;
        config.close();
        // -n: in the foreground; -d: its log to standard output; -u: no UUCP lock files, which
        // would need a lock folder that a normal user may not write.
        const QStringList args{QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                               QStringLiteral("-c"), m_configPath};
        if (RunAs.isEmpty()) {
            m_process.setProgram(Program());
            m_process.setArguments(args);
        } else {
            // Its folder and file readable by the user it runs as.
            QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther);
            QFile::setPermissions(m_configPath,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
            m_process.setProgram(RunAs.first());
            m_process.setArguments(RunAs.mid(1) + QStringList{Program()} + args);
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            bool all = true;
            for (const quint16 port : ports)
                all = all && Listening(port);
            if (all)
                return true;
            if (m_process.waitForFinished(50))
                return false;
        }
        return false;
    }

    // Ends ser2net by its process id and waits for it.
    void Stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        SignalRunningChild(m_process, SIGTERM);
        if (!m_process.waitForFinished(5000) && SignalRunningChild(m_process, SIGKILL))
            m_process.waitForFinished(2000);
    }

    ~TSer2NetProcess() { Stop(); }

    // Whether ser2net has device open now: its own sign that a client holds the port. It opens
    // the device only once a connection has been accepted.
    bool HoldsDevice(const QString& device) const {
        const QString wanted = QFileInfo(device).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_process.processId()));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
            if (!wanted.isEmpty() && fd.symLinkTarget() == wanted)
                return true;
        return false;
    }

    QString RfcUrl() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(RfcPort); }
    QString RawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(RawPort); }
    QString Log() { return QString::fromUtf8(m_process.readAll()); }

    quint16 RfcPort = 0;
    quint16 RawPort = 0;
    // A command that runs ser2net as another user (setpriv ...), or empty.
    QStringList RunAs;

private:
    // Read from the kernel's table, without a connection that would open the device.
    static bool Listening(quint16 port) {
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile file(QString::fromLatin1(table));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray wanted =
                ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() > 3 && fields.at(1).endsWith(wanted) && fields.at(3) == "0A")
                    return true;
            }
        }
        return false;
    }

    QTemporaryDir m_dir;
    QString m_configPath;
    QProcess m_process;
};
