// The HEX reader against small fixture files: what lands in the image, and every file that
// must be refused before it can reach the device.
#include "../AsNormalUser.h"
#include "HexImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One record with its checksum; a non-zero skew spoils the checksum on purpose.
QByteArray Rec(quint16 address, quint8 type, const QByteArray& data, int skew = 0) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char(quint8(-sum + skew)));
    return ':' + bytes.toHex().toUpper() + '\n';
}

QByteArray Bytes(int count, int first = 0) {
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data.append(char(first + i));
    return data;
}

const QByteArray Eof = ":00000001FF\n";

using TByteChecks = QList<QPair<int, int>>; // offset, expected value

} // namespace

class TestHexImage : public QObject {
    Q_OBJECT
private slots:
    void hexToWord_data();
    void hexToWord();
    void loads_data();
    void loads();
    void refuses_data();
    void refuses();
    void missingFileLeavesImage_data();
    void missingFileLeavesImage();
    void unreadableFileIsRefused_data();
    void unreadableFileIsRefused();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void fileAtTheSizeBoundLoads();
    void reportsProgressPerLine();
    void writesFlash_data();
    void writesFlash();
    void writtenFlashLoadsBack();

private:
    QString Write(const QByteArray& content, const QString& name = QStringLiteral("ZT-3.hex")) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        file.write(content);
        return path;
    }
    QTemporaryDir Dir;
};

void TestHexImage::hexToWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("upper") << "0A" << 10;
    QTest::newRow("lower is a digit") << "0a" << 10;
    QTest::newRow("mixed address") << "1a00" << 0x1A00;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("largest") << "FFFF" << 0xFFFF;
    QTest::newRow("low 16 bits kept") << "12345" << 0x2345;
    QTest::newRow("others count as 0") << "-1 z" << 0x0100;
}

void TestHexImage::hexToWord() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(int(HexToWord(text)), value);
}

void TestHexImage::loads_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("imageLength");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<TByteChecks>("bytes");

    QTest::newRow("16 bytes at 0x0100")
        << Rec(0x0100, 0, Bytes(16, 0x20)) + Eof << 272 << 2
        << TByteChecks{
               {0x0000, 0xFF}, {0x00FF, 0xFF}, {0x0100, 0x20}, {0x010F, 0x2F}, {0x0110, 0xFF}};
    QTest::newRow("later record wins")
        << Rec(0x0010, 0, Bytes(3, 1)) + Rec(0x0011, 0, QByteArray(1, '\x99')) + Eof << 0x13 << 1
        << TByteChecks{{0x10, 1}, {0x11, 0x99}, {0x12, 3}};
    QTest::newRow("lower-case digits")
        << Rec(0x1A00, 0, QByteArray::fromHex("ABCD")).toLower() << 0x1A02 << 27
        << TByteChecks{{0x1A00, 0xAB}, {0x1A01, 0xCD}, {0x0000, 0xFF}};
    QTest::newRow("white space, empty lines, every line end")
        << "\n   " + Rec(0x0000, 0, Bytes(2, 5)).trimmed() + "\t \r\n\r" +
               Rec(0x0002, 0, Bytes(1, 7)).trimmed() + "\r \n"
        << 3 << 1 << TByteChecks{{0, 5}, {1, 6}, {2, 7}};
    QTest::newRow("01, 03, 05 skipped, reading goes on after end of file")
        << Rec(0x0000, 3, Bytes(4, 0x11)) + Rec(0x0000, 5, Bytes(4, 0x22)) + Eof +
               Rec(0x0040, 0, Bytes(2, 0x33))
        << 0x42 << 1 << TByteChecks{{0x00, 0xFF}, {0x03, 0xFF}, {0x40, 0x33}, {0x41, 0x34}};
    QTest::newRow("02 and 04 with zero base")
        << Rec(0, 4, QByteArray(2, '\0')) + Rec(0x0200, 0, Bytes(1, 0x44)) +
               Rec(0, 2, QByteArray(2, '\0')) + Rec(0x0300, 0, Bytes(1, 0x55)) + Eof
        << 0x0301 << 4 << TByteChecks{{0x0200, 0x44}, {0x0300, 0x55}};
    QTest::newRow("records without bytes skipped")
        << Rec(0x0500, 0, QByteArray()) + Rec(0x0004, 0, Bytes(1, 9)) << 5 << 1
        << TByteChecks{{4, 9}, {0x0500, 0xFF}};
    QTest::newRow("length 255") << Rec(0x00FE, 0, Bytes(1)) << 255 << 1 << TByteChecks{};
    QTest::newRow("length 256") << Rec(0x00FF, 0, Bytes(1)) << 256 << 2 << TByteChecks{};
    QTest::newRow("length 257") << Rec(0x0100, 0, Bytes(1)) << 257 << 2 << TByteChecks{};
    // Saved by editors that mark UTF-8: the first record is a record all the same.
    QTest::newRow("byte-order mark before the first record")
        << "\xEF\xBB\xBF" + Rec(0x0000, 0, Bytes(4, 0x10)) + Rec(0x0010, 0, Bytes(1, 0x20)) + Eof
        << 0x11 << 1 << TByteChecks{{0x00, 0x10}, {0x03, 0x13}, {0x10, 0x20}};
    QTest::newRow("lines without a colon skipped")
        << "ZT-3 firmware 1.2\n" + Rec(0x0000, 0, Bytes(2, 0x61)) + "-- end --\n" + Eof << 2 << 1
        << TByteChecks{{0, 0x61}, {1, 0x62}};
    // Notes that open with hexadecimal digits are notes all the same.
    QTest::newRow("notes beginning with hex digits skipped")
        << "ADD 2 to the version\nBEEF 1.2\n" + Rec(0x0000, 0, Bytes(2, 0x61)) + Eof << 2 << 1
        << TByteChecks{{0, 0x61}, {1, 0x62}};
    QTest::newRow("up to 0xFFFE, the last offset in reach")
        << Rec(0xFFF0, 0, Bytes(15, 0x70)) << 0xFFFF << 256
        << TByteChecks{{0xFFF0, 0x70}, {0xFFFE, 0x7E}, {0xFFFF, 0xFF}, {0x0000, 0xFF}};
}

void TestHexImage::loads() {
    QFETCH(QByteArray, content);
    QFETCH(int, imageLength);
    QFETCH(int, pageCount);
    QFETCH(TByteChecks, bytes);

    // Stale bytes from an earlier file must not survive a new read.
    THexImage image;
    image.FlashImage.fill(0x00);
    const THexLoadResult result = LoadHexFile(Write(content), image);
    QCOMPARE(result.reason, QString());
    QCOMPARE(result.kind, THexLoadResult::Loaded);
    QCOMPARE(int(image.ImageLength), imageLength);
    QCOMPARE(int(image.PageCount), pageCount);
    for (const auto& check : bytes)
        QCOMPARE(int(image.FlashImage[check.first]), check.second);
    const int filled = int(std::count(image.FlashImage.begin(), image.FlashImage.end(), 0xFF));
    QVERIFY(filled >= FlashSize - 32);
}

void TestHexImage::refuses_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("wrong checksum")
        << Rec(0, 0, Bytes(4)) + Rec(4, 0, Bytes(4), 1) + Eof << "Checksum error in line 2";
    QTest::newRow("count longer than the line") << QByteArray(":04000000AABB") + "00\n"
                                                << "Byte count does not fit line 1";
    QTest::newRow("count shorter than the line") << Eof + ":01000000AABB98\n"
                                                 << "Byte count does not fit line 2";
    QTest::newRow("odd number of digits")
        << QByteArray(":0100000011EE0\n") << "Byte count does not fit line 1";
    QTest::newRow("too short for a record")
        << QByteArray(":0000\n") << "Byte count does not fit line 1";
    QTest::newRow("not a hex digit")
        << QByteArray(":0100000G11EE\n") << "Invalid character in line 1";
    // A record that would be skipped: its bytes would stay 0xFF and verify as written.
    QTest::newRow("character in front of the colon")
        << Rec(0, 0, Bytes(4)) + "x" + Rec(4, 0, Bytes(4)) + Eof << "Invalid character in line 2";
    QTest::newRow("byte-order mark in front of a later record")
        << Rec(0, 0, Bytes(4)) + "\xEF\xBB\xBF" + Rec(4, 0, Bytes(4))
        << "Invalid character in line 2";
    QTest::newRow("two byte-order marks")
        << "\xEF\xBB\xBF\xEF\xBB\xBF" + Rec(0, 0, Bytes(4)) << "Invalid character in line 1";
    // Skipped as a note, its 16 bytes would stay 0xFF and verify against the image's own 0xFF.
    QTest::newRow("a record whose colon was lost")
        << Rec(0, 0, Bytes(4)) + "10010000000102030405060708090A0B0C0D0E0F77\n" + Eof
        << "Invalid character in line 2";
    QTest::newRow("a record whose colon was lost, lower case, indented")
        << "  " + Rec(0x20, 0, Bytes(4)).mid(1).toLower() + Rec(0, 0, Bytes(4))
        << "Invalid character in line 1";
    QTest::newRow("a line of two hex digits") << Rec(0, 0, Bytes(4)) + "FF\n"
                                              << "Invalid character in line 2";
    QTest::newRow("a note holding a colon") << Rec(0, 0, Bytes(4)) + "Built: 2026-12-01\n"
                                            << "Invalid character in line 2";
    QTest::newRow("data past 0xFFFF")
        << Rec(0, 0, Bytes(1)) + Rec(0xFFF8, 0, Bytes(16)) << "Data past FFFF in line 2";
    // Offset 0xFFFF lies beyond any ImageLength: such a byte would never be written.
    QTest::newRow("only data at 0xFFFF")
        << Rec(0xFFFF, 0, Bytes(1, 0x66)) + Eof << "Data at FFFF in line 1";
    QTest::newRow("a record ending at 0xFFFF")
        << Rec(0, 0, Bytes(4)) + Eof + Rec(0xFFF0, 0, Bytes(16, 0x70)) << "Data at FFFF in line 3";
    QTest::newRow("linear base above 64 KiB")
        << Rec(0, 4, QByteArray::fromHex("0001")) + Rec(0, 0, Bytes(1))
        << "Address above 64 KiB in line 1";
    QTest::newRow("segment base") << Rec(0, 2, QByteArray::fromHex("1000")) + Rec(0, 0, Bytes(1))
                                  << "Address above 64 KiB in line 1";
    QTest::newRow("base record of the wrong size")
        << Rec(0, 4, QByteArray(3, '\0')) << "Byte count does not fit line 1";
    QTest::newRow("no data records") << Eof << "No data in file";
    QTest::newRow("only records without bytes")
        << Rec(0x0100, 0, QByteArray()) + Eof << "No data in file";
    QTest::newRow("empty file") << QByteArray() << "No data in file";
}

void TestHexImage::refuses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    THexImage image;
    image.FlashImage[0] = 0x5A;
    image.ImageLength = 1234;
    image.PageCount = 5;
    const THexLoadResult result = LoadHexFile(Write(content), image);
    QCOMPARE(result.kind, THexLoadResult::Refused);
    QCOMPARE(result.reason, reason);
    // A refused file leaves the previous image as it was.
    QCOMPARE(int(image.FlashImage[0]), 0x5A);
    QCOMPARE(int(image.FlashImage[1]), 0xFF);
    QCOMPARE(int(image.ImageLength), 1234);
    QCOMPARE(int(image.PageCount), 5);
}

void TestHexImage::missingFileLeavesImage_data() {
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("no such file") << false;
    QTest::newRow("link to nothing") << true;
}

void TestHexImage::missingFileLeavesImage() {
    QFETCH(bool, danglingLink);
    QString path = Dir.filePath(QStringLiteral("absent.hex"));
    if (danglingLink) {
        const QString link = Dir.filePath(QStringLiteral("ZT-link.hex"));
        QVERIFY(QFile::link(Dir.filePath(QStringLiteral("nowhere.hex")), link));
        path = link;
    }
    THexImage image;
    image.FlashImage[7] = 0x12;
    image.ImageLength = 99;
    image.PageCount = 1;
    const THexLoadResult result = LoadHexFile(path, image);
    QCOMPARE(result.kind, THexLoadResult::Missing);
    QCOMPARE(int(image.FlashImage[7]), 0x12);
    QCOMPARE(int(image.ImageLength), 99);
}

void TestHexImage::unreadableFileIsRefused_data() {
    QTest::addColumn<bool>("lockedFolder"); // else: the file itself may not be read
    QTest::addColumn<bool>("checkPasses");  // CheckHexFile, which does not open the file
    QTest::newRow("file without read permission") << false << true;
    QTest::newRow("folder on the way not searchable") << true << false;
}

// Only a missing file is "File not found"; one that is there but out of reach says why.
void TestHexImage::unreadableFileIsRefused() {
    QFETCH(bool, lockedFolder);
    QFETCH(bool, checkPasses);
    QVERIFY(QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QString folder = Dir.filePath(lockedFolder ? "locked" : "open");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ZT-3unreadable.hex");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Rec(0, 0, Bytes(4)) + Eof);
    }
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, lockedFolder ? everyone : QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, lockedFolder ? QFile::ReadOwner | QFile::WriteOwner
                                                       : QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ExeOther));
    auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    const QByteArray outcome = AsNormalUser([&] {
        const THexLoadResult check = CheckHexFile(path);
        THexImage image;
        image.ImageLength = 42;
        const THexLoadResult result = LoadHexFile(path, image);
        return QByteArray::number(check.kind) + ' ' + check.reason.toUtf8() + '|' +
               QByteArray::number(result.kind) + ' ' + result.reason.toUtf8() + '|' +
               QByteArray::number(image.ImageLength);
    });
    const QByteArray denied = " Cannot read file: Permission denied";
    const QByteArray checked = checkPasses ? QByteArray::number(THexLoadResult::Loaded) + ' '
                                           : QByteArray::number(THexLoadResult::Refused) + denied;
    QCOMPARE(outcome, checked + '|' + QByteArray::number(THexLoadResult::Refused) + denied + "|42");
}

void TestHexImage::specialFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // A FIFO would block the reader for ever; /dev/zero would be read until memory runs out.
    QTest::newRow("FIFO") << "fifo"
                          << "Not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "Not a regular file";
    QTest::newRow("directory") << "directory"
                               << "Not a regular file";
    QTest::newRow("one byte over 4 MiB") << "huge"
                                         << "File larger than 4 MiB";
}

void TestHexImage::specialFilesAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = Dir.filePath(QStringLiteral("ZT-3%1.hex").arg(kind));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Valid records first, then a hole up to one byte past the bound.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Rec(0, 0, Bytes(16)));
        QVERIFY(file.resize(MaxHexFileSize + 1));
    }
    QCOMPARE(CheckHexFile(path).kind, THexLoadResult::Refused);
    QCOMPARE(CheckHexFile(path).reason, reason);

    THexImage image;
    image.FlashImage[3] = 0x12;
    image.ImageLength = 99;
    const THexLoadResult result = LoadHexFile(path, image);
    QCOMPARE(result.kind, THexLoadResult::Refused);
    QCOMPARE(result.reason, reason);
    QCOMPARE(int(image.FlashImage[3]), 0x12);
    QCOMPARE(int(image.ImageLength), 99);
}

void TestHexImage::fileAtTheSizeBoundLoads() {
    // Padded with a line of blanks to exactly the bound: still a firmware file.
    QByteArray text = Rec(0x0010, 0, Bytes(2, 0x31)) + Eof;
    text.append(QByteArray(MaxHexFileSize - text.size() - 1, ' ') + '\n');
    const QString path = Write(text);
    THexImage image;
    QVERIFY(CheckHexFile(path).IsLoaded());
    QVERIFY(LoadHexFile(path, image).IsLoaded());
    QCOMPARE(int(image.ImageLength), 0x12);
    QCOMPARE(int(image.FlashImage[0x11]), 0x32);
}

void TestHexImage::reportsProgressPerLine() {
    const QString path = Write(Rec(0, 0, Bytes(2)) + "\n" + Rec(2, 0, Bytes(2)) + Eof);
    QList<int> counts, indexes;
    int eventRuns = 0;
    THexLoadFeedback feedback;
    feedback.SetLineCount = [&](int n) { counts << n; };
    feedback.SetLineIndex = [&](int i) { indexes << i; };
    feedback.LetEventsRun = [&] { ++eventRuns; };
    THexImage image;
    QVERIFY(LoadHexFile(path, image, feedback).IsLoaded());
    QCOMPARE(counts, QList<int>{4});
    QCOMPARE(indexes, (QList<int>{0, 1, 2, 3}));
    // Once before the lines, then once per line.
    QCOMPARE(eventRuns, 5);
}

QTEST_GUILESS_MAIN(TestHexImage)
#include "tst_heximage.moc"

void TestHexImage::writesFlash_data() {
    QTest::addColumn<TByteChecks>("bytes"); // offset, value over an erased flash
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("blank flash: no data") << TByteChecks{} << Eof;
    QTest::newRow("one byte: its whole line")
        << TByteChecks{{0x0123, 0x42}}
        << Rec(0x0120, 0, QByteArray(3, '\xFF') + '\x42' + QByteArray(12, '\xFF')) + Eof;
    QTest::newRow("lines in address order, erased lines left out")
        << TByteChecks{{0x0000, 0x00}, {0x0030, 0x0D}}
        << Rec(0x0000, 0, '\0' + QByteArray(15, '\xFF')) +
               Rec(0x0030, 0, '\r' + QByteArray(15, '\xFF')) + Eof;
    QTest::newRow("the last line ends below FFFF")
        << TByteChecks{{0xFFFE, 0x01}} << Rec(0xFFF0, 0, QByteArray(14, '\xFF') + '\x01') + Eof;
    QTest::newRow("the byte at FFFF is never written") << TByteChecks{{0xFFFF, 0x01}} << Eof;
}

void TestHexImage::writesFlash() {
    QFETCH(TByteChecks, bytes);
    QFETCH(QByteArray, text);
    auto flash = std::make_unique<TFlashBytes>();
    flash->fill(0xFF);
    for (const auto& [offset, value] : bytes)
        (*flash)[offset] = quint8(value);
    QCOMPARE(FlashHexText(*flash), text);
}

// The reader takes what the writer wrote: the same flash below FFFF.
void TestHexImage::writtenFlashLoadsBack() {
    auto flash = std::make_unique<TFlashBytes>();
    for (int i = 0; i < FlashSize; ++i)
        (*flash)[i] = (i / 256) % 3 == 1 ? 0xFF : quint8(i * 37 + (i >> 8));
    QTemporaryDir dir;
    const QString path = dir.filePath("ZT-3_old.hex");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FlashHexText(*flash));
    file.close();
    auto image = std::make_unique<THexImage>();
    QVERIFY(LoadHexFile(path, *image).IsLoaded());
    for (int i = 0; i < HexImageEnd; ++i)
        QVERIFY2(image->FlashImage[i] == (*flash)[i], qPrintable(QString::number(i, 16)));
    QCOMPARE(int(image->ImageLength), HexImageEnd);
}
