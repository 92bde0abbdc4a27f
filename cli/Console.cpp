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
        Put(stderr, Printable(line) + QLatin1Char('\n'));
}

void Detail(const QString& line) {
    if (g_level == lvVerbose)
        Put(stderr, Printable(line) + QLatin1Char('\n'));
}

void Error(const QString& line) {
    Put(stderr, QStringLiteral("kq6ctl: ") + Printable(line) + QLatin1Char('\n'));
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
