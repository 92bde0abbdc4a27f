// Pseudo-terminal creation and the /dev/ttyV<n> link.
#include "Pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Creates a pseudo-terminal pair and looks after the symbolic link to its slave device. Open has
// to come first, since MakeLink points the link at the slave path that Open stores. Close removes
// the link and closes both descriptors but keeps the path strings, so that a second Open followed
// by RestoreLink brings the same link name back. Baud and Unread ask the held slave descriptor and
// give 0 once it is closed.
struct SpeedCode {
    speed_t Code;
    int Baud;
};

// speed_t values are codes that need not equal the baud rate, hence the table. A speed that is not
// listed is reported as 0 by Baud.
const SpeedCode Speeds[] = {{B0, 0},         {B50, 50},         {B75, 75},        {B110, 110},
                            {B134, 134},     {B150, 150},       {B200, 200},      {B300, 300},
                            {B600, 600},     {B1200, 1200},     {B1800, 1800},    {B2400, 2400},
                            {B4800, 4800},   {B9600, 9600},     {B19200, 19200},  {B38400, 38400},
                            {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};

// A link that points nowhere was left by a simulator that was killed; it is free.
bool IsStaleLink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a regular file or a device at this path is never reported
    // as stale and never unlinked.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    return stat(path.c_str(), &info) != 0;
}

} // namespace

Pty::~Pty() {
    Close();
}

bool Pty::Open(std::string& error) {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The tests stop at the first failure, so errno still belongs to the call that failed.
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        Close();
        return false;
    }
    char name[PATH_MAX];
    if (ptsname_r(Master, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        Close();
        return false;
    }
    Slave = name;
    SlaveHold = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (SlaveHold < 0) {
        error = "cannot open " + Slave + ": " + std::strerror(errno);
        Close();
        return false;
    }
    termios tio{};
    tcgetattr(SlaveHold, &tio);
    // Raw mode switches off echo, line editing and CR/NL translation, which would otherwise change
    // the bytes or send replies back to the master.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B57600);
    cfsetospeed(&tio, B57600);
    tcsetattr(SlaveHold, TCSANOW, &tio);
    return true;
}

bool Pty::MakeLink(const std::string& path, std::string& error) {
    if (!path.empty()) {
        // Only a dangling link is replaced; anything else at the path makes symlink fail and is
        // reported.
        if (IsStaleLink(path))
            unlink(path.c_str());
        if (symlink(Slave.c_str(), path.c_str()) != 0) {
            error = "cannot create link " + path + ": " + std::strerror(errno);
            return false;
        }
        Link = path;
        LinkPlaced = true;
        return true;
    }
    if (access("/dev", W_OK) != 0)
        return true;
    for (int n = 0; n < 100; ++n) {
        std::string candidate = "/dev/ttyV" + std::to_string(n);
        if (IsStaleLink(candidate))
            unlink(candidate.c_str());
        // Creating the link is itself the test for a free name, so two simulators cannot both take
        // the same one. A taken name moves on to the next; any other error means running without a
        // link, which is not a failure.
        if (symlink(Slave.c_str(), candidate.c_str()) == 0) {
            Link = candidate;
            LinkPlaced = true;
            return true;
        }
        if (errno != EEXIST)
            return true;
    }
    return true;
}

void Pty::RemoveLink() {
    if (!LinkPlaced)
        return;
    // Only our own link goes; a new simulator may have taken the name meanwhile.
    char target[PATH_MAX];
    // readlink adds no terminator, so the text is built from the returned length.
    ssize_t length = readlink(Link.c_str(), target, sizeof target - 1);
    if (length >= 0 && std::string(target, static_cast<size_t>(length)) == Slave)
        unlink(Link.c_str());
    LinkPlaced = false;
}

bool Pty::RestoreLink(std::string& error) {
    // An empty path must not reach MakeLink, where it would start a search for a free name.
    if (Link.empty())
        return true;
    return MakeLink(Link, error);
}

void Pty::Close() {
    // Done while the slave device is still ours, before its name can be given to another process.
    RemoveLink();
    if (SlaveHold >= 0)
        close(SlaveHold);
    if (Master >= 0)
        close(Master);
    // The reset makes a repeated Close, such as the one from the destructor, do nothing.
    SlaveHold = -1;
    Master = -1;
}

int Pty::Baud() const {
    termios tio{};
    if (SlaveHold < 0 || tcgetattr(SlaveHold, &tio) != 0)
        return 0;
    speed_t code = cfgetospeed(&tio);
    for (const SpeedCode& speed : Speeds)
        if (speed.Code == code)
            return speed.Baud;
    return 0;
}

int Pty::Unread() const {
    int count = 0;
    if (SlaveHold < 0 || ioctl(SlaveHold, FIONREAD, &count) != 0)
        return 0;
    return count;
}
