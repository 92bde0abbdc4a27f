// Fuzz target: the settings file's reader and writer. Input: a flags byte, the lengths of
// section, key and value, those three texts, then the file as it lies on disk before the write.
// Section and key are drawn from a small alphabet that includes the characters the INI grammar
// treats specially. The flags say whether the file exists and whether the write runs under a
// file-size limit that may make it fail. Properties:
// - a write that fails leaves the file byte for byte as it was, and no stray file beside it;
// - a write that succeeds reads back as the value (a line break written as one space), and the
//   file keeps every other line byte for byte: at most one line, the key's own, is replaced, and
//   at most a blank line, a section header and the entry are added;
// - writing the same value again changes nothing.
#include "FuzzCheck.h"
#include "IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

QString FromAlphabet(const uint8_t* bytes, size_t count) {
    static const char alphabet[] = "Radio-Relay-12 _.=[];#\"\tAbz09";
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += QLatin1Char(alphabet[bytes[i] % (sizeof alphabet - 1)]);
    return text;
}

struct TLine {
    QByteArray raw;
    QByteArray ending;
};

// Lines cut after each '\n'; a carriage return stays part of its line, so that a last line
// ending in a lone '\r' that gains a '\n' compares as the same line.
QList<TLine> Lines(const QByteArray& content) {
    QList<TLine> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.append({content.mid(start), QByteArray()});
            break;
        }
        lines.append({content.mid(start, nl - start), QByteArray("\n")});
        start = nl + 1;
    }
    return lines;
}

QString KeyOfLine(const QByteArray& raw) {
    QByteArray bytes = raw;
    while (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes).trimmed();
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : text.left(eq).trimmed();
}

// Every old line but the key's own is still there, in order, byte for byte.
void CheckOtherLinesKept(const QByteArray& before, const QByteArray& after, const QString& key) {
    const QList<TLine> old = Lines(before);
    const QList<TLine> now = Lines(after);
    auto same = [&](qsizetype o, qsizetype n) {
        // The old last line may have gained a line break, "\n" or "\r\n" like the others.
        if (o == old.size() - 1 && old[o].ending.isEmpty())
            return now[n].raw == old[o].raw || now[n].raw == old[o].raw + '\r';
        return old[o].raw == now[n].raw && old[o].ending == now[n].ending;
    };
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && same(prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           same(old.size() - 1 - suffix, now.size() - 1 - suffix))
        ++suffix;
    const qsizetype oldMiddle = old.size() - prefix - suffix;
    const qsizetype newMiddle = now.size() - prefix - suffix;
    FUZZ_CHECK(oldMiddle <= 1);
    FUZZ_CHECK(newMiddle <= 3);
    if (oldMiddle == 1) {
        FUZZ_CHECK(newMiddle == 1);
        FUZZ_CHECK(KeyOfLine(old[prefix].raw).compare(key, Qt::CaseInsensitive) == 0);
    }
}

QByteArray Contents(const QString& path, bool* exists = nullptr) {
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (exists)
        *exists = opened;
    return opened ? file.readAll() : QByteArray();
}

QString ScratchDirectory() {
    // A RAM disk where there is one: the writer syncs every file it commits.
    static const QTemporaryDir directory(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                             ? QStringLiteral("/dev/shm/zt-fuzz-ini-XXXXXX")
                                             : QDir::tempPath() +
                                                   QStringLiteral("/zt-fuzz-ini-XXXXXX"));
    return directory.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint8_t flags = data[0];
    size_t at = 4;
    auto take = [&](size_t wanted) {
        const size_t count = std::min(wanted, size - at);
        const uint8_t* start = data + at;
        at += count;
        return std::make_pair(start, count);
    };
    const auto [sectionBytes, sectionCount] = take(data[1] % 16);
    const auto [keyBytes, keyCount] = take(data[2] % 16);
    const auto [valueBytes, valueCount] = take(data[3]);
    const QString section = FromAlphabet(sectionBytes, sectionCount);
    const QString key = FromAlphabet(keyBytes, keyCount);
    const QString value =
        QString::fromUtf8(reinterpret_cast<const char*>(valueBytes), qsizetype(valueCount));
    const QByteArray before(reinterpret_cast<const char*>(data + at), qsizetype(size - at));

    const QString path = ScratchDirectory() + QStringLiteral("/settings.ini");
    QFile::remove(path);
    const bool existed = (flags & 1) != 0;
    if (existed) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(before) != before.size())
            std::abort();
    }

    TIniFile ini(path);
    bool written;
    const int limitEighths = (flags >> 1) & 7;
    if (limitEighths != 0) {
        // A full disk, as the writer meets it: writes past the limit fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = rlim_t(before.size() * limitEighths / 8);
        setrlimit(RLIMIT_FSIZE, &limited);
        written = ini.WriteString(section, key, value);
        setrlimit(RLIMIT_FSIZE, &old);
    } else {
        written = ini.WriteString(section, key, value);
    }

    bool exists = false;
    const QByteArray after = Contents(path, &exists);
    FUZZ_CHECK(QDir(ScratchDirectory()).entryList(QDir::Files | QDir::Hidden).size() ==
               (exists ? 1 : 0));
    if (!written) {
        FUZZ_CHECK(exists == existed);
        FUZZ_CHECK(after == before || !existed);
        return 0;
    }
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString expected = value;
    expected.replace(lineBreak, QStringLiteral(" "));
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("\x01missing")) == expected);
    CheckOtherLinesKept(existed ? before : QByteArray(), after, key.trimmed());

    FUZZ_CHECK(ini.WriteString(section, key, value));
    FUZZ_CHECK(Contents(path) == after);
    return 0;
}
