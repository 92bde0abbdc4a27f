// Output channels of kq6ctl.
#include "Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace Console {

namespace {
TLevel g_level = lvNormal;

void Put(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void SetLevel(TLevel level) {
    g_level = level;
}

TLevel Level() {
    return g_level;
}

void Data(const QString& text) {
    Put(stdout, text);
}

void Note(const QString& line) {
    if (g_level != lvQuiet)
        Put(stdout, line + QLatin1Char('\n'));
}

void Detail(const QString& line) {
    if (g_level == lvVerbose)
        Put(stderr, line + QLatin1Char('\n'));
}

void Error(const QString& line) {
    Put(stderr, QStringLiteral("kq6ctl: ") + line + QLatin1Char('\n'));
}

void Prompt(const QString& line) {
    Put(stderr, line + QLatin1Char('\n'));
}

void Status(const QString& line) {
    if (g_level != lvQuiet)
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
