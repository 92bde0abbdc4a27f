// Intel HEX reader. Only data records with their 16-bit addresses land in the image; any file
// that could put wrong bytes into flash is refused before the device is touched.
#include "HexImage.h"

#include "BoundedRead.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <memory>

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool OnlyHexDigits(const QByteArray& text) {
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return DigitValue(c) >= 0; });
}

QList<QByteArray> SplitLines(QByteArray text) {
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    // A final line end closes the last line; it does not open another one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

enum TRecordType { rtData = 0, rtEndOfFile = 1, rtSegmentBase = 2, rtLinearBase = 4 };

// One record line, already known to hold only hexadecimal digits after the colon and to
// have as many of them as its byte count promises.
struct TRecord {
    int count = 0;
    quint16 address = 0;
    int type = 0;
    QByteArray data;
};

QString LineReason(const char* what, int lineIndex) {
    return QString::fromLatin1(what).arg(lineIndex + 1);
}

// Returns an empty reason when the record is sound.
QString ParseRecord(const QByteArray& line, int lineIndex, TRecord& record) {
    // Colon, count (2), address (4), type (2), checksum (2): 11 characters at the least.
    QByteArray digits = line.mid(1);
    for (char c : digits) {
        if (DigitValue(c) < 0)
            return LineReason("Invalid character in line %1", lineIndex);
    }
    if (digits.size() < 10 || digits.size() % 2 != 0)
        return LineReason("Byte count does not fit line %1", lineIndex);
    QByteArray bytes = QByteArray::fromHex(digits);
    const int count = quint8(bytes[0]);
    if (bytes.size() != count + 5)
        return LineReason("Byte count does not fit line %1", lineIndex);
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    if (sum != 0)
        return LineReason("Checksum error in line %1", lineIndex);
    record.count = count;
    record.address = quint16((quint8(bytes[1]) << 8) | quint8(bytes[2]));
    record.type = quint8(bytes[3]);
    record.data = bytes.mid(4, count);
    return QString();
}

THexLoadResult Refused(const QString& reason) {
    return {THexLoadResult::Refused, reason};
}

// The file's judgement in the page's own words. Only a path that leads nowhere is a missing
// file; a folder on the way that may not be searched hides a file that may well be there, and
// says so in its own words.
THexLoadResult InPageWords(const ProgramFile::TRead& read) {
    if (read.Outcome == ProgramFile::TRead::Missing)
        return {THexLoadResult::Missing, QString()};
    switch (read.Refusal) {
    case ProgramFile::TRead::rfNone:
        return {THexLoadResult::Loaded, QString()};
    case ProgramFile::TRead::rfNotRegular:
        return Refused(QStringLiteral("Not a regular file"));
    case ProgramFile::TRead::rfTooLarge:
        return Refused(QStringLiteral("File larger than 4 MiB"));
    case ProgramFile::TRead::rfSystem:
        break;
    }
    return Refused(QStringLiteral("Cannot read file: ") + read.Reason);
}

} // namespace

THexLoadResult CheckHexFile(const QString& path) {
    return InPageWords(ProgramFile::Check(path, MaxHexFileSize));
}

quint16 HexToWord(const QString& text) {
    quint16 value = 0;
    for (QChar ch : text) {
        const int digit = ch.unicode() < 0x80 ? DigitValue(char(ch.unicode())) : -1;
        value = quint16(value * 16 + (digit < 0 ? 0 : digit));
    }
    return value;
}

THexLoadResult LoadHexFile(const QString& path, THexImage& image,
                           const THexLoadFeedback& feedback) {
    const THexLoadResult usable = CheckHexFile(path);
    if (!usable.IsLoaded())
        return usable;
    // Judged again once it is open, so that nothing swapped in after the check can block or
    // flood the reader.
    ProgramFile::TRead read = ProgramFile::Read(path, MaxHexFileSize);
    const THexLoadResult judged = InPageWords(read);
    if (!judged.IsLoaded())
        return judged;
    QByteArray text = std::move(read.Bytes);

    // Editors on other systems put a byte-order mark in front of the first record.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = SplitLines(text);
    text.clear();

    // The image changes only once the whole file has proved sound.
    auto scratch = std::make_unique<THexImage>();
    if (feedback.SetLineCount)
        feedback.SetLineCount(int(lines.size()));
    if (feedback.LetEventsRun)
        feedback.LetEventsRun();

    quint16 highest = 0;
    bool anyData = false;
    for (int j = 0; j < lines.size(); ++j) {
        if (feedback.SetLineIndex)
            feedback.SetLineIndex(j);
        if (feedback.LetEventsRun)
            feedback.LetEventsRun();

        const QByteArray line = lines[j].trimmed();
        if (line.isEmpty())
            continue;
        // A line without a colon is a note and holds no record. One with something in front
        // of its colon, or one of hexadecimal digits alone (a record whose colon was lost), is
        // a record that would otherwise be skipped while its bytes stayed 0xFF.
        if (line[0] != ':') {
            if (line.contains(':') || OnlyHexDigits(line))
                return {THexLoadResult::Refused, LineReason("Invalid character in line %1", j)};
            continue;
        }
        TRecord record;
        const QString fault = ParseRecord(line, j, record);
        if (!fault.isEmpty())
            return {THexLoadResult::Refused, fault};

        if (record.type == rtSegmentBase || record.type == rtLinearBase) {
            // Our flash is 64 KiB: a base other than 0 would move data out of reach.
            if (record.count != 2)
                return {THexLoadResult::Refused, LineReason("Byte count does not fit line %1", j)};
            if (record.data != QByteArray(2, '\0'))
                return {THexLoadResult::Refused, LineReason("Address above 64 KiB in line %1", j)};
            continue;
        }
        // The end-of-file record does not end the read: every line is examined.
        if (record.type != rtData || record.count == 0)
            continue;
        const int end = int(record.address) + record.count;
        if (end > FlashSize)
            return {THexLoadResult::Refused, LineReason("Data past FFFF in line %1", j)};
        // A byte at 0xFFFF would need an ImageLength of 0x10000: it would be left unwritten
        // while the update reports success.
        if (end == FlashSize)
            return {THexLoadResult::Refused, LineReason("Data at FFFF in line %1", j)};

        for (int k = 0; k < record.count; ++k)
            scratch->FlashImage[record.address + k] = quint8(record.data[k]);
        anyData = true;
        highest = qMax(highest, quint16(end));
    }
    if (!anyData)
        return {THexLoadResult::Refused, QStringLiteral("No data in file")};

    scratch->ImageLength = highest;
    scratch->PageCount = quint16(highest / FlashPageSize + 1);
    image = *scratch;
    return {THexLoadResult::Loaded, QString()};
}

QByteArray FlashHexText(const TFlashBytes& flash) {
    constexpr int recordBytes = 16;
    QByteArray text;
    for (int at = 0; at < HexImageEnd; at += recordBytes) {
        const int count = std::min(recordBytes, HexImageEnd - at);
        const auto begin = flash.begin() + at;
        if (std::all_of(begin, begin + count, [](quint8 b) { return b == 0xFF; }))
            continue;
        QByteArray record;
        record.append(char(count));
        record.append(char(at >> 8));
        record.append(char(at));
        record.append('\0');
        record.append(reinterpret_cast<const char*>(&*begin), count);
        quint8 sum = 0;
        for (char b : record)
            sum += quint8(b);
        record.append(char(quint8(-sum)));
        text += ':' + record.toHex().toUpper() + '\n';
    }
    return text + ":00000001FF\n";
}
