// The device's program flash as a flat 64 KiB image, filled from an Intel HEX file.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>

constexpr int FlashSize = 0x10000;
constexpr int FlashPageSize = 256;
// A full 64 KiB image takes about 180 KiB of HEX text. Anything far larger is not a firmware
// file, and reading it whole could exhaust memory.
constexpr qint64 MaxHexFileSize = 4 * 1024 * 1024;

using TFlashBytes = std::array<quint8, FlashSize>;

struct THexImage {
    TFlashBytes FlashImage;  // erased flash reads 0xFF; uncovered bytes are programmed as 0xFF
    quint16 ImageLength = 0; // one past the highest offset written, 0 when nothing was written;
                             // offset 0xFFFF is never used, so that this fits 16 bits
    quint16 PageCount = 0;   // ImageLength div 256 + 1: captions and progress only

    THexImage() { FlashImage.fill(0xFF); }
};

// What became of a file. A caller that ignores it would flash a file it never read, so the
// result cannot be dropped silently.
struct [[nodiscard]] THexLoadResult {
    enum Kind { Loaded, Missing, Refused };
    Kind kind = Loaded;
    QString reason; // for Refused: a short sentence fit for the page's message line

    bool IsLoaded() const { return kind == Loaded; }
};

// The reader runs on the UI thread and reports its way through the file, so that the page's
// progress bar moves and the window repaints while a long file is read.
struct THexLoadFeedback {
    std::function<void(int lineCount)> SetLineCount;
    std::function<void(int lineIndex)> SetLineIndex;
    std::function<void()> LetEventsRun;
};

// Value of hexadecimal digits in either case; any other character counts as 0, and only the
// low 16 bits are kept.
quint16 HexToWord(const QString& text);

// Whether path can be a firmware file at all, without opening it: Missing when nothing is
// there (a symbolic link counts by its target), Refused for a path that cannot be looked at
// (with the system's reason), for anything but a regular file (a FIFO would block the reader
// for ever, a device never ends) and for a file larger than MaxHexFileSize, Loaded otherwise.
THexLoadResult CheckHexFile(const QString& path);

// Missing: no file at path (a symbolic link counts by its target); image untouched.
// Refused: the file fails CheckHexFile, cannot be read or does not describe a sound image
// (data at offset 0xFFFF or beyond included, a record line with anything but white space in
// front of its colon, or a line of hexadecimal digits alone); image untouched. A byte-order mark
// opening the file is dropped. Loaded: the image holds exactly the file's data over 0xFF fill.
THexLoadResult LoadHexFile(const QString& path, THexImage& image,
                           const THexLoadFeedback& feedback = {});

// The highest offset a HEX image can carry: LoadHexFile refuses data at 0xFFFF.
constexpr int HexImageEnd = FlashSize - 1;

// A flash as Intel HEX text that LoadHexFile takes back: a data record of 16 bytes (15 for the
// last line, which ends below HexImageEnd) for every line of the flash that holds a byte other
// than 0xFF, in address order, then the end-of-file record; line ends LF. The byte at 0xFFFF is
// never written.
QByteArray FlashHexText(const TFlashBytes& flash);
