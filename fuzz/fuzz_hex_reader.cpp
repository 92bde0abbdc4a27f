// Fuzz target: the Intel HEX reader. The input is the file. A refused file leaves the image as it
// was (here a pattern no file can give); an accepted one gives exactly the image of a plain
// reading of its records: data records over 0xFF fill, each at its own 16-bit address, with
// ImageLength one past the highest offset written (an offset of 0xFFFF wraps and does not count).
// A byte-order mark at the very start is no part of the text; a line with anything but white
// space in front of its colon, or one of hexadecimal digits alone, is no sound record.
#include "FuzzCheck.h"
#include "HexImage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <unistd.h>

namespace {

// One file per process, rewritten for every input and removed at exit.
struct TScratchFile {
    // On a RAM disk where there is one: a file per input on a real disk costs a disk write.
    QString path = (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath()) +
                   QStringLiteral("/zt-fuzz-hex-%1.hex").arg(::getpid());
    ~TScratchFile() { QFile::remove(path); }
};

QString ScratchFile() {
    static const TScratchFile file;
    return file.path;
}

int Nibble(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The plain reading. False when some record line is not a sound record.
bool ReadRecords(const QByteArray& text, THexImage& image) {
    QByteArray normalised = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    int highest = 0;
    for (const QByteArray& rawLine : normalised.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(':')) {
            const bool digitsOnly =
                !line.isEmpty() &&
                std::all_of(line.cbegin(), line.cend(), [](char c) { return Nibble(c) >= 0; });
            if (line.contains(':') || digitsOnly)
                return false;
            continue;
        }
        QByteArray bytes;
        if ((line.size() - 1) % 2 != 0)
            return false;
        for (qsizetype i = 1; i + 1 < line.size(); i += 2) {
            const int high = Nibble(line[i]), low = Nibble(line[i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes.append(char(high * 16 + low));
        }
        if (bytes.size() < 5 || bytes.size() != quint8(bytes[0]) + 5)
            return false;
        quint8 sum = 0;
        for (char b : bytes)
            sum = quint8(sum + quint8(b));
        if (sum != 0)
            return false;
        const int count = quint8(bytes[0]);
        const int address = quint8(bytes[1]) * 256 + quint8(bytes[2]);
        if (bytes[3] != 0)
            continue;
        for (int k = 0; k < count; ++k) {
            const int offset = address + k;
            if (offset >= FlashSize)
                return false;
            image.FlashImage[size_t(offset)] = quint8(bytes[4 + k]);
            if (offset != 0xFFFF)
                highest = std::max(highest, offset + 1);
        }
    }
    image.ImageLength = quint16(highest);
    image.PageCount = quint16(highest / FlashPageSize + 1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(ScratchFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size())
            std::abort();
    }
    static const THexImage before = [] {
        THexImage pattern;
        for (int i = 0; i < FlashSize; ++i)
            pattern.FlashImage[size_t(i)] = quint8(i * 7 + 3);
        pattern.ImageLength = 0x1234;
        pattern.PageCount = 0x77;
        return pattern;
    }();
    THexImage image = before;

    const THexLoadResult result = LoadHexFile(ScratchFile(), image);
    FUZZ_CHECK(result.kind != THexLoadResult::Missing);
    if (!result.IsLoaded()) {
        FUZZ_CHECK(!result.reason.isEmpty());
        FUZZ_CHECK(image.FlashImage == before.FlashImage);
        FUZZ_CHECK(image.ImageLength == before.ImageLength && image.PageCount == before.PageCount);
        return 0;
    }
    THexImage reference;
    FUZZ_CHECK(ReadRecords(text, reference));
    FUZZ_CHECK(image.FlashImage == reference.FlashImage);
    FUZZ_CHECK(image.ImageLength == reference.ImageLength);
    FUZZ_CHECK(image.PageCount == reference.PageCount);
    return 0;
}
