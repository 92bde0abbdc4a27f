// Output channels of kq6ctl.
#include "Console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Console {

namespace {
TLevel g_level = lvNormal;
// The first error met on standard output; 0 while every write went through.
int g_stdoutError = 0;
bool g_stdoutWritten = false;
bool g_fileLost = false;

// False when the bytes did not all reach the stream's file.
bool Put(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}
} // namespace

void SetLevel(TLevel level) {
    g_level = level;
}

TLevel Level() {
    return g_level;
}

void Data(const QString& text) {
    g_stdoutWritten = true;
    if (!Put(stdout, text) && g_stdoutError == 0)
        g_stdoutError = errno != 0 ? errno : EIO;
}

void GuardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened read-only, it takes the lowest free number, fd itself, and fails every write
        // with "Bad file descriptor"; as standard input it reads as empty.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
}

TExitStatus Finish(TExitStatus status, bool dataIsSettings) {
    // A standard output that was closed and never written to is no loss.
    if (std::fclose(stdout) != 0 && g_stdoutError == 0 && (g_stdoutWritten || errno != EBADF))
        g_stdoutError = errno != 0 ? errno : EIO;
    const bool lost = g_stdoutError != 0 || g_fileLost;
    if (!lost)
        return status;
    if (g_stdoutError != 0)
        Error(QStringLiteral("standard output: ") +
              QString::fromLocal8Bit(std::strerror(g_stdoutError)));
    if (g_stdoutError != 0 && dataIsSettings)
        Error(QStringLiteral("nothing valid was written: the settings on standard output are "
                             "cut short or missing"));
    return status == esSuccess || status == esDiffers ? esLocalFile : status;
}

void Note(const QString& line) {
    if (g_level != lvQuiet)
        Put(stderr, Printable(line) + QLatin1Char('\n'));
}

void Detail(const QString& line) {
    if (g_level == lvVerbose)
        Put(stderr, Printable(line) + QLatin1Char('\n'));
}

void Error(const QString& line) {
    Put(stderr, QStringLiteral("kq6ctl: ") + Printable(line) + QLatin1Char('\n'));
}

void FileLost(const QString& line) {
    g_fileLost = true;
    Error(line);
}

QString Printable(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 && c != u'\n' && c != u'\t') || c == 0x7F || (c >= 0x80 && c < 0xA0))
            shown += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        else
            shown += ch;
    }
    return shown;
}

void Prompt(const QString& line) {
    Put(stderr, line + QLatin1Char('\n'));
}

void StatusText(const QString& text) {
    if (g_level != lvQuiet)
        Put(stderr, text);
}

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace Console
