// Serial port listing: what the kernel reports as serial devices, plus virtual ports. The list
// is read from sysfs and directory entries only; no device is opened, so a look at the ports
// costs a few hundred system calls rather than thousands of opens.
#include "PortNames.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace PortNames {
namespace {

const char kTtyClassDirectory[] = "/sys/class/tty";

QByteArray ReadLink(const QByteArray& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

QByteArray ReadSmallFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[64];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    return length > 0 ? QByteArray(text, int(length)).trimmed() : QByteArray();
}

QByteArray LastComponent(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Ports of drivers that register no parent device: Bluetooth RFCOMM, tty0tty null modems and
// the USB gadget serial driver.
bool IsParentlessPort(const QByteArray& name) {
    if (name.startsWith("rfcomm")) {
        bool ok = false;
        const int number = name.mid(6).toInt(&ok);
        return ok && number >= 0 && number <= 255;
    }
    return name.startsWith("tnt") || name.startsWith("ttyGS");
}

// The 8250 driver registers every port it might drive; only those with a UART type are real.
// The type is in sysfs, so the device need not be opened to learn it. A port the user cannot
// open stays out, as it always did.
bool IsReal8250Port(const QByteArray& classEntry, const QByteArray& deviceNode) {
    const QByteArray type = ReadSmallFile(classEntry + "/type");
    return !type.isEmpty() && type != "0" && ::access(deviceNode.constData(), R_OK | W_OK) == 0;
}

// Where sysfs cannot be read, the names that serial drivers use in /dev.
QStringList PortsByDeviceNames() {
    static const QStringList patterns = {
        QStringLiteral("ttyS*"),   QStringLiteral("ttyO*"),   QStringLiteral("ttyUSB*"),
        QStringLiteral("ttyACM*"), QStringLiteral("ttyGS*"),  QStringLiteral("ttyMI*"),
        QStringLiteral("ttymxc*"), QStringLiteral("ttyAMA*"), QStringLiteral("ttyTHS*"),
        QStringLiteral("rfcomm*"), QStringLiteral("ircomm*")};
    QStringList ports;
    const QDir dev(QStringLiteral("/dev"), QString(), QDir::Name,
                   QDir::Files | QDir::System | QDir::NoSymLinks);
    for (const QString& name : dev.entryList(patterns))
        ports << dev.absoluteFilePath(name);
    return ports;
}

} // namespace

QStringList SystemPorts() {
    DIR* dir = ::opendir(kTtyClassDirectory);
    if (!dir)
        return PortsByDeviceNames();
    QStringList ports;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        const QByteArray classEntry = QByteArray(kTtyClassDirectory) + '/' + name;
        // sysfs writes a '/' of the device name as '!'.
        const QByteArray deviceNode = "/dev/" + QByteArray(name).replace('!', '/');
        // A tty with a parent device is a port of some driver; the virtual consoles, the
        // pseudo-terminal masters and the like have none.
        if (ReadLink(classEntry + "/device").isEmpty()) {
            if (!IsParentlessPort(name))
                continue;
        } else {
            const QByteArray driver = LastComponent(ReadLink(classEntry + "/device/driver"));
            if (driver == "serial8250" && !IsReal8250Port(classEntry, deviceNode))
                continue;
        }
        ports << QFile::decodeName(deviceNode);
    }
    ::closedir(dir);
    return ports;
}

QStringList VirtualPorts(const QString& devDirectory) {
    QStringList ports;
    const QByteArray directory = QFile::encodeName(devDirectory);
    DIR* dir = ::opendir(directory.constData());
    if (!dir)
        return ports;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith("tty"))
            continue;
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        const QByteArray link = directory + '/' + name;
        QByteArray target = ReadLink(link);
        if (target.isEmpty())
            continue;
        if (!target.startsWith('/'))
            target = directory + '/' + target;
        const QString cleanTarget = QDir::cleanPath(QFile::decodeName(target));
        struct stat status;
        if (cleanTarget.startsWith(QLatin1String("/dev/pts/")) &&
            ::stat(QFile::encodeName(cleanTarget).constData(), &status) == 0)
            ports << QDir::cleanPath(QFile::decodeName(link));
    }
    ::closedir(dir);
    return ports;
}

QStringList PresentPorts(const QString& devDirectory) {
    QStringList ports = SystemPorts() + VirtualPorts(devDirectory);
    ports.removeDuplicates();
    ports.sort();
    return ports;
}

QString ListPortNames(const QString& devDirectory) {
    return JoinPortNames(PresentPorts(devDirectory));
}

QString QuotePortName(const QString& name) {
    if (!name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(',')) &&
        !name.contains(QLatin1Char('"')))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString JoinPortNames(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QuotePortName(name);
    return quoted.join(QLatin1Char(' '));
}

QStringList SplitPortNames(const QString& text) {
    QStringList names;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char(','))) {
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names << current;
    return names;
}

} // namespace PortNames
