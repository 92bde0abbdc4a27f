// INI reading and writing for the settings file; see IniFile.h for the text rules.
#include "IniFile.h"

#include "BoundedRead.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class TLineKind { lkBlank, lkComment, lkSection, lkEntry, lkOther };

// One line of the file as it lies on disk, plus what it means. Untouched lines are written
// back from Raw and Ending, so they keep their bytes exactly.
struct TIniLine {
    QByteArray Raw;
    QByteArray Ending; // "\n", "\r\n" or empty for a last line without a line break
    TLineKind Kind = TLineKind::lkBlank;
    QString Name;     // section name or key
    QString RawValue; // text after the first '=' of an entry
};

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// A byte-order mark counts as such only at the very start of the file. Elsewhere U+FEFF is an
// ordinary character of a key or value; QString::fromUtf8 would drop it from the start of
// every line, so that such a key could never be found again.
// Stateless: a line that ends inside a multi-byte sequence decodes it as a replacement
// character. A stateful decoder would hold those bytes back for a next call that never comes,
// so "[Radio-1\xDD" would read as section Radio-1 when the writer looked and as another
// section when the reader did, and a name written there could not be read back.
QString DecodeLine(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                     QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

// Fills in what the line's bytes mean; raw is the line without its line break.
void Classify(QByteArrayView raw, bool first, TIniLine& line) {
    QByteArrayView bytes = raw;
    if (first && bytes.startsWith(Utf8Bom))
        bytes = bytes.sliced(Utf8Bom.size());
    const QString text = DecodeLine(bytes).trimmed();
    if (text.isEmpty()) {
        line.Kind = TLineKind::lkBlank;
    } else if (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#'))) {
        line.Kind = TLineKind::lkComment;
    } else if (text.startsWith(QLatin1Char('['))) {
        line.Kind = TLineKind::lkSection;
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        line.Name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
    } else {
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0) {
            line.Kind = TLineKind::lkOther;
        } else {
            line.Kind = TLineKind::lkEntry;
            line.Name = text.left(eq).trimmed();
            line.RawValue = text.mid(eq + 1);
        }
    }
}

// Hands each line of content to use, in file order.
template <typename TUse> void ForEachLine(const QByteArray& content, TUse use) {
    qsizetype start = 0;
    bool first = true;
    while (start < content.size()) {
        TIniLine line;
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            line.Raw = content.mid(start);
            start = content.size();
        } else {
            qsizetype end = nl;
            if (end > start && content.at(end - 1) == '\r')
                --end;
            line.Raw = content.mid(start, end - start);
            line.Ending = content.mid(end, nl + 1 - end);
            start = nl + 1;
        }
        Classify(line.Raw, first, line);
        first = false;
        use(std::move(line));
    }
}

std::vector<TIniLine> SplitLines(const QByteArray& content) {
    std::vector<TIniLine> lines;
    ForEachLine(content, [&lines](TIniLine&& line) { lines.push_back(std::move(line)); });
    return lines;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString DecodeValue(const QString& rawValue) {
    QString value = rawValue.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString EncodeValue(const QString& value) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text = value;
    text.replace(lineBreak, QStringLiteral(" "));
    const bool quoted =
        text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace() || quoted))
        text = QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

// Index of the entry for key in section, or -1; the first one wins, as with common readers.
qsizetype FindEntry(const std::vector<TIniLine>& lines, const QString& section,
                    const QString& key) {
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TIniLine& line = lines[i];
        if (line.Kind == TLineKind::lkSection)
            inSection = SameName(line.Name, section);
        else if (inSection && line.Kind == TLineKind::lkEntry && SameName(line.Name, key))
            return qsizetype(i);
    }
    return -1;
}

// Index of the line after which a new key of section goes: the section's last entry, or its
// header when it has none. -1 when the section does not exist.
qsizetype FindInsertPoint(const std::vector<TIniLine>& lines, const QString& section) {
    qsizetype found = -1;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TIniLine& line = lines[i];
        if (line.Kind == TLineKind::lkSection) {
            if (found >= 0)
                break;
            inSection = SameName(line.Name, section);
            if (inSection)
                found = qsizetype(i);
        } else if (inSection && line.Kind == TLineKind::lkEntry) {
            found = qsizetype(i);
        }
    }
    return found;
}

TIniLine MakeLine(const QString& text, const QByteArray& ending) {
    TIniLine line;
    line.Raw = text.toUtf8();
    line.Ending = ending;
    return line;
}

bool Fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// An atomic replacement needs a temporary file beside the settings file. Where the user may
// write the file but not its folder (a shared installation), the file is rewritten in place
// instead: no longer safe from a crash, but the name is kept rather than lost.
bool MustWriteInPlace(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    // Through a symbolic link, as the atomic write goes, to the file itself.
    const QString target = info.canonicalFilePath();
    const QByteArray file = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    return faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 &&
           faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

TIniSnapshot TIniFile::Read() const {
    return ReadEntries(QString());
}

TIniSnapshot TIniFile::ReadSection(const QString& section) const {
    return ReadEntries(section.trimmed().toCaseFolded());
}

TIniSnapshot TIniFile::ReadEntries(const QString& onlySection) const {
    TIniSnapshot snapshot;
    // Opened without blocking and judged before a byte is read: a FIFO put there would hang
    // the window before it is shown, and a link to a device would be read for ever.
    const ProgramFile::TRead read = ProgramFile::ReadSettingsFile(FFileName);
    if (read.Outcome == ProgramFile::TRead::Refused)
        snapshot.FProblem = QStringLiteral("Cannot read settings file %1: %2")
                                .arg(QDir::toNativeSeparators(FFileName), read.Reason);
    if (!read.IsRead())
        return snapshot;
    const QByteArray& content = read.Bytes;
    bool inSection = false;
    bool wanted = false;
    QString section;
    qsizetype start = 0;
    while (start < content.size()) {
        const bool first = start == 0;
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        const qsizetype next = end + 1;
        // The line without its line break, cut as the writer cuts it.
        if (end < content.size() && end > start && content.at(end - 1) == '\r')
            --end;
        const QByteArrayView raw(content.constData() + start, end - start);
        start = next;
        // A header has a '['. Other lines outside the wanted section need no decoding, which
        // keeps a large file with many sections quick to read.
        if (!first && !wanted && !raw.contains('['))
            continue;
        TIniLine line;
        Classify(raw, first, line);
        if (line.Kind == TLineKind::lkSection) {
            inSection = true;
            section = line.Name.toCaseFolded();
            wanted = onlySection.isNull() || section == onlySection;
        } else if (inSection && wanted && line.Kind == TLineKind::lkEntry) {
            QHash<QString, QString>& entries = snapshot.FEntries[section];
            const QString key = line.Name.toCaseFolded();
            // The first entry of a key wins, as with common readers.
            if (!entries.contains(key))
                entries.insert(key, DecodeValue(line.RawValue));
        }
    }
    return snapshot;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    return ReadSection(section).ReadString(section, key, defaultValue);
}

QString TIniSnapshot::ReadString(const QString& section, const QString& key,
                                 const QString& defaultValue) const {
    const auto inSection = FEntries.constFind(section.trimmed().toCaseFolded());
    if (inSection == FEntries.constEnd())
        return defaultValue;
    const auto entry = inSection->constFind(key.trimmed().toCaseFolded());
    return entry == inSection->constEnd() ? defaultValue : *entry;
}

bool TIniFile::WriteString(const QString& sectionName, const QString& keyName, const QString& value,
                           QString* error) {
    const QString section = sectionName.trimmed();
    const QString key = keyName.trimmed();
    const QString path = QDir::toNativeSeparators(FFileName);
    static const QRegularExpression badKey(QStringLiteral("^\\s*$|[=\\r\\n]|^\\s*[\\[;#]"));
    static const QRegularExpression badSection(QStringLiteral("^\\s*$|[\\]\\r\\n]"));
    if (badKey.match(key).hasMatch() || badSection.match(section).hasMatch())
        return Fail(error, QStringLiteral("Cannot write settings file %1: invalid section \"%2\" "
                                          "or key \"%3\"")
                               .arg(path, section, key));

    // Nothing is written through a file that could not be read as a settings file: neither
    // into a FIFO or a device, nor over it.
    const ProgramFile::TRead read = ProgramFile::ReadSettingsFile(FFileName);
    if (read.Outcome == ProgramFile::TRead::Refused)
        return Fail(error,
                    QStringLiteral("Cannot read settings file %1: %2").arg(path, read.Reason));
    const QByteArray content = read.Bytes;

    std::vector<TIniLine> lines = SplitLines(content);
    const QByteArray ending =
        !lines.empty() && !lines.front().Ending.isEmpty() ? lines.front().Ending : "\n";
    const QString entry = key + QLatin1Char('=') + EncodeValue(value);

    const qsizetype index = FindEntry(lines, section, key);
    if (index >= 0) {
        TIniLine& line = lines[size_t(index)];
        line.Raw = entry.toUtf8();
    } else {
        const qsizetype after = FindInsertPoint(lines, section);
        if (after >= 0) {
            if (lines[size_t(after)].Ending.isEmpty())
                lines[size_t(after)].Ending = ending;
            lines.insert(lines.begin() + after + 1, MakeLine(entry, ending));
        } else {
            if (!lines.empty()) {
                if (lines.back().Ending.isEmpty())
                    lines.back().Ending = ending;
                if (lines.back().Kind != TLineKind::lkBlank)
                    lines.push_back(MakeLine(QString(), ending));
            }
            lines.push_back(MakeLine(QLatin1Char('[') + section + QLatin1Char(']'), ending));
            lines.push_back(MakeLine(entry, ending));
        }
    }

    QByteArray output;
    output.reserve(content.size() + entry.size() + section.size() + 8);
    for (const TIniLine& line : lines)
        output += line.Raw + line.Ending;

    const QString reason = MustWriteInPlace(FFileName) ? ProgramFile::Rewrite(FFileName, output)
                                                       : ProgramFile::Replace(FFileName, output);
    if (!reason.isEmpty())
        return Fail(error, QStringLiteral("Cannot write settings file %1: %2").arg(path, reason));
    return true;
}

QString SettingsFilePath(const QString& programPath) {
    const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = programPath.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1)
        return programPath.left(dot) + QStringLiteral(".ini");
    return programPath + QStringLiteral(".ini");
}
