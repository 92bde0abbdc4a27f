// Runs a program where nothing it sends can leave this machine: in a network namespace of its
// own (unshare) whose only device is a loopback of its own, for rows that need a host name that
// cannot be found or an address that cannot be reached. Its name server is an address of that
// loopback where nothing listens (its own /etc/resolv.conf), host names are looked up in
// /etc/hosts and that name server alone (its own hosts line in /etc/nsswitch.conf; no
// name-service cache, whose daemon would ask outside), so that a lookup fails at once and no
// query can go out, whatever the machine's own resolver would forward.
//
// The program runs as the test's own user (a normal user: through a user namespace of its own,
// as `unshare -rn` does), and under the process id that was started: unshare and the shell
// exec, they never fork, so a signal sent to the process reaches the program itself.
//
//     TNoNetwork offline;
//     if (!offline.Unavailable().isEmpty())
//         QSKIP(qPrintable(offline.Unavailable()));
//     QProcess process;
//     offline.Start(process, KQ6CTL_PATH, {"read", "--port", "rfc2217://station.invalid:7000"});
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

class TNoNetwork {
public:
    // Writes the namespace's files and tries the namespace once: Unavailable() says whether it
    // can be made here.
    TNoNetwork() {
        if (!m_files.isValid() || !WriteFiles()) {
            m_unavailable =
                QStringLiteral("no network namespace: its files cannot be written in ") +
                QDir::tempPath();
            return;
        }
        // Root makes the namespace by itself and stays root over every file; where root may not
        // (a container that keeps it from mounting), and for a normal user, a user namespace of
        // its own makes it.
        QStringList reasons;
        const QList<bool> ways = geteuid() == 0 ? QList<bool>{false, true} : QList<bool>{true};
        for (const bool userNamespace : ways) {
            m_userNamespace = userNamespace;
            const QString reason = Probe();
            if (reason.isEmpty())
                return;
            reasons << reason;
        }
        m_unavailable = QStringLiteral("no network namespace without network can be made here (") +
                        reasons.join(QStringLiteral("; ")) + QLatin1Char(')');
    }

    // Empty when a program can be run so; otherwise why not, for QSKIP.
    QString Unavailable() const { return m_unavailable; }

    // The program and its arguments that run program with arguments in the namespace.
    QStringList Command(const QString& program, const QStringList& arguments) const {
        QStringList command{QStringLiteral("unshare")};
        if (m_userNamespace)
            command << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        command << QStringLiteral("--net") << QStringLiteral("--mount") << QStringLiteral("--")
                << QStringLiteral("/bin/sh") << QStringLiteral("-c") << QString::fromLatin1(kSetUp)
                << QStringLiteral("sh") << m_files.path() << QString::number(geteuid())
                << QString::number(getegid()) << program;
        return command + arguments;
    }

    // Starts process as Command() says; its channels and environment are the caller's to set.
    void Start(QProcess& process, const QString& program, const QStringList& arguments) const {
        const QStringList command = Command(program, arguments);
        process.start(command.first(), command.mid(1));
    }

    // The loopback address of the namespace's name server, where nothing listens.
    static QString NameServer() { return QStringLiteral("127.0.0.1"); }

    // Whether this machine's own resolver answers name from /etc/hosts before it asks any name
    // server, so that a test outside the namespace may use it ("localhost" for a server on
    // the loopback that the README's example names so).
    static bool FromHostsFile(const QString& name) {
        QFile nsswitch(QStringLiteral("/etc/nsswitch.conf"));
        if (!nsswitch.open(QIODevice::ReadOnly))
            return false; // without the file the C library asks the name server first
        bool filesFirst = false;
        for (const QByteArray& line : nsswitch.readAll().split('\n'))
            if (line.trimmed().startsWith("hosts:"))
                filesFirst = line.mid(line.indexOf(':') + 1).simplified().startsWith("files");
        QFile hosts(QStringLiteral("/etc/hosts"));
        if (!filesFirst || !hosts.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : hosts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('#').first().simplified().split(' ');
            if (fields.size() > 1 && fields.mid(1).contains(name.toLatin1()))
                return true;
        }
        return false;
    }

private:
    // Run by sh as the namespace's root: the loopback up, the files over the system's (only
    // in this namespace's mounts: unshare makes them private), then the program as the test's
    // user. Any step that fails ends it with that step's message, and the program never runs.
    static constexpr const char* kSetUp =
        "set -e\n"
        "ip link set lo up\n"
        "if [ -e /etc/resolv.conf ]; then mount --bind \"$1/resolv.conf\" /etc/resolv.conf; fi\n"
        "if [ -e /etc/nsswitch.conf ]; then\n"
        "    mount --bind \"$1/nsswitch.conf\" /etc/nsswitch.conf\n"
        "fi\n"
        "if [ -d /run/nscd ]; then mount --bind \"$1/empty\" /run/nscd; fi\n"
        "uid=$2 gid=$3\n"
        "shift 3\n"
        "if [ \"$(id -u)\" = \"$uid\" ]; then exec \"$@\"; fi\n"
        "exec unshare --user --map-user=\"$uid\" --map-group=\"$gid\" -- \"$@\"\n";

    bool WriteFiles() {
        // Readable for the namespace's root whoever that is.
        QFile::setPermissions(m_files.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        QByteArray nsswitch;
        QFile system(QStringLiteral("/etc/nsswitch.conf"));
        if (system.open(QIODevice::ReadOnly))
            for (const QByteArray& line : system.readAll().split('\n'))
                if (!line.trimmed().startsWith("hosts:") && !line.isEmpty())
                    nsswitch += line + '\n';
        nsswitch += "hosts: files dns\n";
        return Write(QStringLiteral("resolv.conf"),
                     "nameserver " + NameServer().toLatin1() + "\noptions attempts:1\n") &&
               Write(QStringLiteral("nsswitch.conf"), nsswitch) &&
               QDir(m_files.path()).mkpath(QStringLiteral("empty"));
    }

    bool Write(const QString& name, const QByteArray& text) {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }

    // Empty when a program in the namespace sees the namespace's name server, a loopback that
    // is up and no other device, and runs as the test's user; otherwise what it saw.
    QString Probe() const {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        Start(probe, QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral("cat /etc/resolv.conf; echo --; cat /proc/net/dev; echo --; id -u")});
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished();
            return QStringLiteral("unshare did not start or end: ") + probe.errorString();
        }
        const QString seen = QString::fromLocal8Bit(probe.readAll());
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("its set-up failed with status %1: %2")
                .arg(probe.exitCode())
                .arg(seen.simplified());
        const QStringList parts = seen.split(QStringLiteral("--\n"));
        if (parts.size() != 3)
            return QStringLiteral("the namespace was not as made: ") + seen.simplified();
        QStringList devices;
        for (const QString& line : parts.at(1).split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char(':')))
                devices << line.section(QLatin1Char(':'), 0, 0).trimmed();
        const bool named = !QFile::exists(QStringLiteral("/etc/resolv.conf")) ||
                           parts.at(0).startsWith("nameserver " + NameServer() + "\n");
        if (!named || devices != QStringList{QStringLiteral("lo")} ||
            parts.at(2).trimmed() != QString::number(geteuid()))
            return QStringLiteral("the namespace was not as made: ") + seen.simplified();
        return QString();
    }

    QTemporaryDir m_files;
    bool m_userNamespace = false;
    QString m_unavailable;
};
