// Tests of the settings file: relay names survive a round trip, hand edits are honoured, a
// write keeps every other line and never leaves a damaged file behind.
#include "../AsNormalUser.h"
#include "IniFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

namespace {

// Drives TIniFile through real files in a fresh temporary folder per test: a file is laid down
// byte by byte, names are read or written, and then the bytes, the inode and the folder's contents
// are compared. Two ways of writing are covered: replacement by a new file where the folder allows
// one, and writing in place where it does not. Limits on file size, permissions, flags and special
// files bring about the failures, and each of those must leave the old content as it was. The
// helpers return plain values, so they also serve after a failed write.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// A short write counts as a failure too. The file is closed when the function returns, so its
// bytes are there for the reader under test.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Returns 0 when the path cannot be examined. stat follows links, so for a link this is the inode
// of its target.
ino_t Inode(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets or clears the immutable flag of a folder: then nobody, root included, may create a file
// in it, while the files already in it stay writable. False where the file system or the
// process's capabilities do not allow it.
bool SetImmutable(const QString& folder, bool on) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first and written back with one bit changed; writing the immutable bit
    // alone would clear the folder's other flags.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each row of a table, so rows
    // never see one another's files.
    void init();

    void roundTrip_data();
    void roundTrip();
    void lineBreaksBecomeSpaces();
    void handWrittenFileReadsAsTyped_data();
    void handWrittenFileReadsAsTyped();
    void missingFileKeyOrSectionGivesDefault();
    void namesMatchCaseInsensitively();
    void byteOrderMarkCountsOnlyAtStartOfFile();
    void brokenSequenceAtLineEndReadsAsWritten_data();
    void brokenSequenceAtLineEndReadsAsWritten();
    void writeKeepsOtherLinesByteForByte();
    void newKeyGoesAfterLastEntryOfItsSection();
    void newSectionGoesAtTheEnd();
    void fileWithoutFinalLineBreak();
    void firstWriteCreatesFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullDiskFailsAndKeepsOldFile();
    void readOnlyFileIsNotReplaced();
    void writeKeepsFilePermissions();
    void writeReplacesFileWhole();
    void writableFileInLockedFolder_data();
    void writableFileInLockedFolder();
    void inPlaceWriteMakesRoomFirst_data();
    void inPlaceWriteMakesRoomFirst();
    void settingsFilePath_data();
    void settingsFilePath();
    void onlyASettingsFileIsReadOrWritten_data();
    void onlyASettingsFileIsReadOrWritten();

private:
    // Names the file without creating it; tests of a missing file depend on that.
    QString Path() const { return FDir->filePath(QStringLiteral("setup.ini")); }

    // Replacing the pointer in init() deletes the previous folder with what is in it. A test that
    // locks a folder therefore has to unlock it again before it ends.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestIniFile::init() {
    // The new folder exists before the old one is deleted, so the two cannot have the same path.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestIniFile::roundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("Beam");
    QTest::newRow("comma") << QStringLiteral("Beam, 20m");
    QTest::newRow("semicolon") << QStringLiteral("Dipole; north");
    QTest::newRow("hash") << QStringLiteral("#2 Yagi");
    QTest::newRow("quotes inside") << QStringLiteral("The \"big\" one");
    // The value itself begins and ends with a quote. Written bare it would lose both on reading,
    // as a quoted value loses its outer pair.
    QTest::newRow("quoted whole") << QStringLiteral("\"Loop\"");
    // A lone quote is both the first and the last character, so code that strips a pair without
    // checking the length would go wrong here.
    QTest::newRow("single quote char") << QStringLiteral("\"");
    QTest::newRow("two quote chars") << QStringLiteral("\"\"");
    QTest::newRow("equals") << QStringLiteral("a=b==c");
    QTest::newRow("brackets") << QStringLiteral("[Radio-2]");
    QTest::newRow("umlauts") << QStringLiteral("Äöü ß Ω 天线");
    // An empty value must come back empty and not as the default x: a key without a value is still
    // a key that exists.
    QTest::newRow("empty") << QString();
    QTest::newRow("leading and trailing spaces") << QStringLiteral("  Beam 20 ");
    // Blanks at one end only need the quotes as much as blanks at both.
    QTest::newRow("leading spaces only") << QStringLiteral("  Beam");
    QTest::newRow("trailing spaces only") << QStringLiteral("Beam  ");
    QTest::newRow("only spaces") << QStringLiteral("   ");
    QTest::newRow("tab inside") << QStringLiteral("a\tb");
    QTest::newRow("backslash") << QStringLiteral("C:\\ant\\n");
}

void TestIniFile::roundTrip() {
    QFETCH(QString, value);
    // The old line is shorter than most values and has a neighbour below, so a replacement that
    // damages the following line is noticed.
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=old\nRelay-2=next\n"));
    TIniFile ini(Path());
    QString error;
    QVERIFY2(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), value, &error),
             qPrintable(error));
    QCOMPARE(
        ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), QStringLiteral("x")),
        value);
    // The neighbour is untouched, so the value did not spill into another line.
    QCOMPARE(
        ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"), QStringLiteral("x")),
        QStringLiteral("next"));
    // A fresh reader over the same file sees the same thing: nothing is cached.
    QCOMPARE(TIniFile(Path()).ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                         QStringLiteral("x")),
             value);
}

void TestIniFile::lineBreaksBecomeSpaces() {
    TIniFile ini(Path());
    // CR LF counts as one line break and gives one blank, while a lone LF or CR gives one each.
    // Left in, a break would end the value and turn the rest into a line of its own.
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-3"),
                            QStringLiteral("a\nb\r\nc\rd"), nullptr));
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-4"),
                            QStringLiteral("e"), nullptr));
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-3"), QString()),
             QStringLiteral("a b c d"));
    // The bytes show that the second key starts on its own line right after the first, so no break
    // from the value was left in the file.
    QCOMPARE(ReadAll(Path()), QByteArray("[Radio-1]\nRelay-3=a b c d\nRelay-4=e\n"));
}

void TestIniFile::handWrittenFileReadsAsTyped_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // One text serves most rows. It mixes CR LF, indents, blanks around the equals sign, a quoted
    // value, a commented-out key, a header with inner blanks and a key given twice, of which the
    // first counts.
    const QByteArray file = "; relay names, edited by hand\r\n"
                            "[Radio-1]\r\n"
                            "Relay-1=Beam, 20m\r\n"
                            "  Relay-2 =  Vertical  \r\n"
                            "Relay-3=\r\n"
                            "Relay-4=\"  padded \"\r\n"
                            "# Relay-5=commented out\r\n"
                            "[ Radio-2 ]\r\n"
                            "Relay-1=Ümlaut-Antenne\r\n"
                            "Relay-1=second one is ignored\r\n";
    QTest::newRow("commas") << file << "Radio-1"
                            << "Relay-1"
                            << "Beam, 20m";
    QTest::newRow("blanks around") << file << "Radio-1"
                                   << "Relay-2"
                                   << "Vertical";
    QTest::newRow("empty value") << file << "Radio-1"
                                 << "Relay-3"
                                 << "";
    // The quotes protect the inner blanks: those outside are trimmed, those inside stay, and the
    // quotes themselves are dropped.
    QTest::newRow("quoted") << file << "Radio-1"
                            << "Relay-4"
                            << "  padded ";
    // The line is a comment, so the key is missing and the default "Relay 5" comes back.
    QTest::newRow("comment") << file << "Radio-1"
                             << "Relay-5"
                             << "Relay 5";
    QTest::newRow("spaced header") << file << "Radio-2"
                                   << "Relay-1"
                                   << "Ümlaut-Antenne";
    // Relay-2 exists in Radio-1 but not in Radio-2. A lookup that ran past its section would
    // return Vertical.
    QTest::newRow("other section") << file << "Radio-2"
                                   << "Relay-2"
                                   << "Relay 2";
    QTest::newRow("missing section") << file << "Radio-3"
                                     << "Relay-1"
                                     << "Relay 1";
    // The mark stands before the header. If it were taken as part of that line, the section would
    // not be found and the default would come back.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[Radio-1]\nRelay-1=X\n") << "Radio-1"
                         << "Relay-1"
                         << "X";
}

void TestIniFile::handWrittenFileReadsAsTyped() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(WriteAll(Path(), file));
    // mid(6) cuts off "Relay-", so Relay-2 has the default "Relay 2". That differs from every
    // value in the file, which tells a found key from a missing one.
    const QString fallback = QStringLiteral("Relay ") + key.mid(6);
    QCOMPARE(TIniFile(Path()).ReadString(section, key, fallback), expected);
    // One read answers every lookup as a fresh read would.
    QCOMPARE(TIniFile(Path()).Read().ReadString(section, key, fallback), expected);
    // ReadSection() is asked for the section it was read for; it too must give the default when
    // that section is missing.
    QCOMPARE(TIniFile(Path()).ReadSection(section).ReadString(section, key, fallback), expected);
}

void TestIniFile::missingFileKeyOrSectionGivesDefault() {
    TIniFile ini(Path());
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-7"),
                            QStringLiteral("Relay 7")),
             QStringLiteral("Relay 7"));
    QVERIFY(!QFile::exists(Path())); // reading never creates the file
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=A\n"));
    // The same object is used before and after the file appears, so a remembered "missing" would
    // show. Now the section exists and the key does not.
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-7"),
                            QStringLiteral("Relay 7")),
             QStringLiteral("Relay 7"));
    // Here the section itself is missing; the key's name exists in another one.
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-4"), QStringLiteral("Relay-1"),
                            QStringLiteral("Relay 1")),
             QStringLiteral("Relay 1"));
}

void TestIniFile::namesMatchCaseInsensitively() {
    QVERIFY(WriteAll(Path(), "[RADIO-1]\nrelay-1=Beam\n"));
    TIniFile ini(Path());
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), QString()),
             QStringLiteral("Beam"));
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                            QStringLiteral("Loop"), nullptr));
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"),
                            QStringLiteral("Wire"), nullptr));
    // The existing line is replaced (not duplicated); the new key keeps the case it was given.
    QCOMPARE(ReadAll(Path()), QByteArray("[RADIO-1]\nRelay-1=Loop\nRelay-2=Wire\n"));
}

void TestIniFile::byteOrderMarkCountsOnlyAtStartOfFile() {
    // A mark opens the file; a key of its own begins with U+FEFF on a later line.
    const QString markedKey = QChar(0xFEFF) + QStringLiteral("Relay-1");
    // The file starts with a real mark, so the case of a first line with a mark and a later line
    // with the same three bytes is tested in one file.
    QVERIFY(WriteAll(Path(), "\xEF\xBB\xBF[Radio-1]\nRelay-2=B\n"));
    TIniFile ini(Path());
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), markedKey, QStringLiteral("A"), nullptr));
    QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), markedKey, QStringLiteral("x")),
             QStringLiteral("A"));
    QCOMPARE(ini.Read().ReadString(QStringLiteral("Radio-1"), markedKey, QStringLiteral("x")),
             QStringLiteral("A"));
    // It is not the key without the mark.
    QCOMPARE(
        ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), QStringLiteral("x")),
        QStringLiteral("x"));
    // A second write replaces the line instead of adding another.
    QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), markedKey, QStringLiteral("C"), nullptr));
    // The mark at the start is kept, and the key's own U+FEFF is written as the same three bytes.
    // There is one such line, holding the second value.
    QCOMPARE(ReadAll(Path()),
             QByteArray("\xEF\xBB\xBF[Radio-1]\nRelay-2=B\n\xEF\xBB\xBFRelay-1=C\n"));
    QCOMPARE(
        ini.ReadString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"), QStringLiteral("x")),
        QStringLiteral("B"));
}

void TestIniFile::brokenSequenceAtLineEndReadsAsWritten_data() {
    QTest::addColumn<QByteArray>("before");
    // Found by fuzzing: a header that ends inside a multi-byte sequence was section Radio-1 to
    // the writer and another section to the reader, so the name written under it was lost.
    QTest::newRow("header, CR LF") << QByteArray("[Radio-1\xDD\r\nRelay-1=A\r\n[Radio-1]\r\n");
    // 0xE2 announces three bytes and only two are there, so the line break stands where the third
    // should be. A decoder that works across lines could swallow it and join both headers.
    QTest::newRow("header, LF") << QByteArray("[Radio-1\xE2\x82\n[Radio-1]\nRelay-1=A\n");
    // The broken header is the last line and has no line break. The file has no section Radio-1
    // unless the broken one is taken for it, and reader and writer must agree on that.
    QTest::newRow("header, last line") << QByteArray("[Radio-2]\nRelay-1=A\n[Radio-1\xDD");
    // The broken line is a key this time. Relay-2 followed by a stray byte must be the same key,
    // or not the same, for both reader and writer.
    QTest::newRow("key") << QByteArray("[Radio-1]\r\nRelay-2\xC3\r\nRelay-1=A\r\n");
}

void TestIniFile::brokenSequenceAtLineEndReadsAsWritten() {
    QFETCH(QByteArray, before);
    QVERIFY(WriteAll(Path(), before));
    TIniFile ini(Path());
    // The first pass may have to create the section or replace a line; the second then works on a
    // file that has already been rewritten once.
    for (const QString& key : {QStringLiteral("Relay-2"), QStringLiteral("Relay-3")}) {
        // The blanks at both ends make the value need quotes, so the comparison also shows that it
        // was taken from the written line.
        QVERIFY(ini.WriteString(QStringLiteral("Radio-1"), key, QStringLiteral(" Beam "), nullptr));
        QCOMPARE(ini.ReadString(QStringLiteral("Radio-1"), key, QStringLiteral("x")),
                 QStringLiteral(" Beam "));
        // The direct lookup and the snapshot are both asked, since each must find the section the
        // writer chose.
        QCOMPARE(ini.Read().ReadString(QStringLiteral("Radio-1"), key, QStringLiteral("x")),
                 QStringLiteral(" Beam "));
    }
    // The bytes the user had stay as they were.
    QVERIFY(ReadAll(Path()).startsWith(before.left(before.indexOf('\n') + 1)));
}

void TestIniFile::writeKeepsOtherLinesByteForByte() {
    // The lines are ones a writer might be tempted to tidy: an indented key with blanks around the
    // equals sign, a semicolon inside a value, an empty line, a comment and a line that is no
    // entry at all.
    const QByteArray before = "; ZT-3 relay names\r\n"
                              "[Radio-1]\r\n"
                              "Relay-1=Beam\r\n"
                              "  Relay-2 = Vertical ; not a comment\r\n"
                              "\r\n"
                              "# radio two\r\n"
                              "[Radio-2]\r\n"
                              "stray line without equals\r\n"
                              "Relay-1=Ümlaut\r\n";
    QVERIFY(WriteAll(Path(), before));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                         QStringLiteral("Yagi, 3 el"), nullptr));
    QByteArray expected = before;
    // The expected text is the old one with a single line exchanged. The new line must end in CR
    // LF as the old one did.
    expected.replace("Relay-1=Beam\r\n", "Relay-1=Yagi, 3 el\r\n");
    QCOMPARE(ReadAll(Path()), expected);
}

void TestIniFile::newKeyGoesAfterLastEntryOfItsSection() {
    // The empty line and the comment above [Radio-2] belong to what follows. A key added just
    // before the next header would end up below them.
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=A\nRelay-2=B\n\n; radio two\n[Radio-2]\n"
                             "Relay-1=C\n"));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-12"),
                                         QStringLiteral("Z"), nullptr));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-2"), QStringLiteral("Relay-5"),
                                         QStringLiteral("Y"), nullptr));
    // Relay-12 directly follows Relay-2, ahead of the empty line. Relay-5 goes after Relay-1 at
    // the end of the file; keys are added in order of writing and gaps in the numbers do not
    // matter.
    QCOMPARE(ReadAll(Path()), QByteArray("[Radio-1]\nRelay-1=A\nRelay-2=B\nRelay-12=Z\n\n"
                                         "; radio two\n[Radio-2]\nRelay-1=C\nRelay-5=Y\n"));
}

void TestIniFile::newSectionGoesAtTheEnd() {
    const QByteArray before = "[Radio-1]\r\nRelay-1=A\r\n";
    QVERIFY(WriteAll(Path(), before));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-3"), QStringLiteral("Relay-4"),
                                         QStringLiteral("D"), nullptr));
    // The old content stays a byte-exact prefix; new lines follow the file's line breaks.
    QCOMPARE(ReadAll(Path()), before + "\r\n[Radio-3]\r\nRelay-4=D\r\n");
}

void TestIniFile::fileWithoutFinalLineBreak() {
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=A"));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"),
                                         QStringLiteral("B"), nullptr));
    // The open last line gets its line break before the new key is added. Without it the file
    // would read Relay-1=ARelay-2=B.
    QCOMPARE(ReadAll(Path()), QByteArray("[Radio-1]\nRelay-1=A\nRelay-2=B\n"));
}

void TestIniFile::firstWriteCreatesFile() {
    QString error;
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-2"), QStringLiteral("Relay-5"),
                                         QStringLiteral("Beam"), &error));
    // In a new file the header is the first line: the empty line that parts a new section from
    // older content is left out here.
    QCOMPARE(ReadAll(Path()), QByteArray("[Radio-2]\nRelay-5=Beam\n"));
}

void TestIniFile::failedWriteKeepsOldFile_data() {
    // Each row names a file that cannot be written, whoever runs the test (root included).
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing directory") << QStringLiteral("no-such-dir/setup.ini") << false;
    // The folder of this name is made by the test before each row, so the path exists but cannot
    // be opened as a file.
    QTest::newRow("path is a directory") << QStringLiteral("adir") << false;
    // Long enough that no temporary file can be made beside it, so the replacement fails
    // after the old file was read.
    QTest::newRow("no room for a temporary file") << QString(250, QLatin1Char('s')) << true;
}

void TestIniFile::failedWriteKeepsOldFile() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    // Made for every row to keep them alike. It does not upset the count at the end, which takes
    // in files alone.
    QVERIFY(QDir(FDir->path()).mkdir(QStringLiteral("adir")));
    const QString path = FDir->filePath(name);
    const QByteArray before = "[Radio-1]\nRelay-1=Beam\n";
    if (exists)
        QVERIFY(WriteAll(path, before));
    QString error;
    QVERIFY(!TIniFile(path).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                        QStringLiteral("Loop"), &error));
    // The message must name the file, since the user may not know where the settings are kept.
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.size() > path.size() + 10, qPrintable(error)); // a reason follows the path
    if (exists)
        QCOMPARE(ReadAll(path), before);
    // Hidden files are counted as well, so a temporary file left beside the old one would be
    // found.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(), exists ? 1 : 0);
}

// Found by fuzzing: bytes that could not reach the disk when the new file was committed were
// reported as written, and the settings file was replaced by its first few bytes.
void TestIniFile::fullDiskFailsAndKeepsOldFile() {
    const QByteArray before = "[Radio-1]\nRelay-1=Beam\nRelay-2=v\n";
    QVERIFY(WriteAll(Path(), before));
    // A file-size limit makes every write past it fail as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit limited = old;
    // Seven bytes are fewer than the first line needs, so the write fails early on. Only the soft
    // limit is lowered, which leaves the process free to raise it again.
    limited.rlim_cur = 7;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    QString error;
    const bool written =
        TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"),
                                     QStringLiteral("a longer name than the old one"), &error);
    // Limit and signal handler are put back before the first check. A failed QVERIFY leaves the
    // function at once, and every later test in this process would then run with a limit of 7
    // bytes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QVERIFY2(error.contains(Path()), qPrintable(error));
    // This must hold byte for byte: 7 bytes of new text in place of the old would be the loss of
    // all names.
    QCOMPARE(ReadAll(Path()), before);
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestIniFile::readOnlyFileIsNotReplaced() {
    // Root may write a file whatever its mode says, so the refusal expected below could not occur.
    if (geteuid() == 0)
        QSKIP("file permissions do not bind root");
    const QByteArray before = "[Radio-1]\nRelay-1=Beam\n";
    QVERIFY(WriteAll(Path(), before));
    // The folder stays writable, so a new file could still be put in this one's place. The write
    // must respect the mode of the file itself and refuse.
    QVERIFY(QFile::setPermissions(Path(), QFileDevice::ReadOwner));
    QString error;
    QVERIFY(!TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                          QStringLiteral("Loop"), &error));
    QVERIFY2(error.contains(Path()), qPrintable(error));
    QCOMPARE(ReadAll(Path()), before);
}

void TestIniFile::writeKeepsFilePermissions() {
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=Beam\n"));
    // This is mode 0644. The test needs bits for group and others, because a temporary file is
    // usually created for its owner alone and would lose them when it takes the old one's place.
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(Path(), shared));
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                         QStringLiteral("Loop"), nullptr));
    // Qt also reports the rights of the current user, which repeat the owner's here; they are
    // masked out so that the stored mode is compared.
    QCOMPARE(QFile::permissions(Path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             shared);
}

void TestIniFile::writeReplacesFileWhole() {
    // Where the folder allows it, a write goes to a new file that then takes the old one's
    // place, so that a crash half-way leaves the old file whole.
    QVERIFY(WriteAll(Path(), "[Radio-1]\nRelay-1=Beam\n"));
    const ino_t before = Inode(Path());
    QVERIFY(TIniFile(Path()).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                         QStringLiteral("Loop"), nullptr));
    // Both files exist side by side until the new one takes over, so they cannot share an inode
    // number. A different number therefore proves a replacement, the same one a write in place.
    QVERIFY(Inode(Path()) != before);
    QCOMPARE(ReadAll(Path()), QByteArray("[Radio-1]\nRelay-1=Loop\n"));
}

void TestIniFile::writableFileInLockedFolder_data() {
    QTest::addColumn<bool>("immutable"); // else: a folder without write permission
    QTest::newRow("folder without write permission") << false;
    // Root passes over folder modes but not over this flag, so this row covers the case when the
    // tests run as root.
    QTest::newRow("immutable folder") << true;
}

void TestIniFile::writableFileInLockedFolder() {
    QFETCH(bool, immutable);
    if (!immutable && geteuid() == 0)
        QSKIP("folder permissions do not bind root; the immutable folder row stands in");
    const QString folder = FDir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/setup.ini");
    // Longer than before and shorter than before: the old text never shows through.
    const QByteArray before = "; shared\n[Radio-1]\nRelay-1=Beam\nRelay-2=Long name here\n";
    QVERIFY(WriteAll(path, before));
    const ino_t inode = Inode(path);
    // Set up before the folder is locked, so it also runs when a check fails or the test is
    // skipped. A folder left locked could not be cleaned up by its QTemporaryDir.
    auto unlock = qScopeGuard([&] {
        if (immutable)
            SetImmutable(folder, false);
        else
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (immutable) {
        // Setting the flag needs a capability and support by the file system, both of which are
        // often missing. Then the case cannot be set up, which is no failure.
        if (!SetImmutable(folder, true))
            QSKIP("this file system or process cannot make a folder immutable");
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    QString error;
    TIniFile ini(path);
    // Makes the file grow by 12 bytes, from 55 to 67, so the text after the changed line has to
    // move towards the end.
    QVERIFY2(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                             QStringLiteral("Yagi, 3 elements"), &error),
             qPrintable(error));
    // Makes it shrink by 13 bytes to 54. If the file were not cut to its new length, 13 bytes of
    // the old end would remain.
    QVERIFY2(ini.WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-2"),
                             QStringLiteral("W"), &error),
             qPrintable(error));
    QCOMPARE(ReadAll(path), QByteArray("; shared\n[Radio-1]\nRelay-1=Yagi, 3 elements\n"
                                       "Relay-2=W\n"));
    // The same inode shows that the file itself was written, as nothing could be created beside
    // it.
    QCOMPARE(Inode(path), inode);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"setup.ini"});
}

void TestIniFile::inPlaceWriteMakesRoomFirst_data() {
    QTest::addColumn<int>("room"); // bytes the file-size limit allows beyond the new text
    QTest::addColumn<bool>("written");
    // The new text has 101 bytes against 80 before. With a limit of 100 the file cannot grow
    // enough, with 101 it just can.
    QTest::newRow("limit one byte short") << -1 << false;
    QTest::newRow("limit just enough") << 0 << true;
}

// A file the user may write in a folder the user may not: a write that cannot grow the file
// (a full disk, a quota, here a file-size limit) fails before the first old byte changes, and
// says why. Run as a normal user, whom the folder's mode binds.
void TestIniFile::inPlaceWriteMakesRoomFirst() {
    // The value is added to the size of the new text, so it stays right when that text changes.
    QFETCH(int, room);
    QFETCH(bool, written);
    const QString folder = FDir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/setup.ini");
    const QByteArray before =
        "; shared\n[Radio-1]\nRelay-1=Beam\nRelay-2=Long name here\n[Radio-2]\nRelay-1=Dipole\n";
    const QByteArray after = "; shared\n[Radio-1]\nRelay-1=Yagi, 3 elements for 20 m\n"
                             "Relay-2=Long name here\n[Radio-2]\nRelay-1=Dipole\n";
    QVERIFY(WriteAll(path, before));
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                          QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
    // The files belong to whoever runs the tests, which may be root. The normal user then counts
    // as one of the others and needs their write permission.
    QVERIFY(QFile::setPermissions(path, everyone));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir makes its folder for the owner alone. Without read and search permission for
    // others the normal user could not even reach the file inside it.
    QVERIFY(QFile::setPermissions(FDir->path(), readOnly | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(folder, readOnly));
    // Gives the owner the write permission back, without which the file in the folder could not be
    // deleted at the end.
    auto unlock = qScopeGuard([&] { QFile::setPermissions(folder, readOnly | QFile::WriteOwner); });

    // The function may run in a child process, where a failed QVERIFY would not reach this test.
    // It therefore reports in bytes, which are checked afterwards.
    const QByteArray outcome = AsNormalUser([&] {
        // Going over the limit raises SIGXFSZ, which ends a process by default. Ignored, it makes
        // the write fail with EFBIG, and that is the reason looked for below.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = rlim_t(after.size() + room);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
            return QByteArray("cannot limit the file size");
        QString error;
        const bool ok =
            TIniFile(path).WriteString(QStringLiteral("Radio-1"), QStringLiteral("Relay-1"),
                                       QStringLiteral("Yagi, 3 elements for 20 m"), &error);
        // Needed when the function runs in the test process itself: the limit would otherwise hold
        // for all later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        // On success the error is appended as well, so a plain "written" also proves that no
        // message was left behind.
        return (ok ? QByteArray("written") : QByteArray("failed: ")) + error.toUtf8();
    });
    if (written) {
        QCOMPARE(outcome, QByteArray("written"));
        QCOMPARE(ReadAll(path), after);
    } else {
        // The content is checked before the message: after a failure all 80 old bytes must be
        // there, not just part of the new text.
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(outcome, "failed: Cannot write settings file " + path.toUtf8() + ": " +
                              QByteArray(strerror(EFBIG)));
    }
    // Written in place: nothing was made beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"setup.ini"});
}

void TestIniFile::settingsFilePath_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/opt/tool/setup"
                                  << "/opt/tool/setup.ini";
    QTest::newRow("extension") << "/opt/tool/setup.bin"
                               << "/opt/tool/setup.ini";
    // Only the part after the last dot is replaced, so the earlier dot stays in the name.
    QTest::newRow("two dots") << "/opt/tool/kq6.setup.bin"
                              << "/opt/tool/kq6.setup.ini";
    // The dot belongs to the folder. Searching the whole path for the last dot would give
    // /opt/tool.ini.
    QTest::newRow("dotted directory") << "/opt/tool.d/setup"
                                      << "/opt/tool.d/setup.ini";
    QTest::newRow("dotted directory and extension") << "/opt/tool.d/setup.exe"
                                                    << "/opt/tool.d/setup.ini";
    // A dot at the start of the name makes the file hidden and does not begin an extension;
    // replacing from there would leave .ini alone.
    QTest::newRow("hidden file") << "/opt/tool/.setup"
                                 << "/opt/tool/.setup.ini";
    // The empty extension is replaced like any other, so the result has one dot and not two.
    QTest::newRow("trailing dot") << "/opt/tool/setup."
                                  << "/opt/tool/setup.ini";
    QTest::newRow("relative") << "setup.bin"
                              << "setup.ini";
}

void TestIniFile::settingsFilePath() {
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(SettingsFilePath(program), expected);
}

namespace {

// What lies at path: its kind, the target of a link, and its size.
QByteArray Describe(const QString& path) {
    struct stat st {};
    // lstat does not follow links. With stat, a link to /dev/zero would be described as the
    // device, and a link replaced by something else could not be told apart.
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::symLinkTarget(path).toUtf8();
    if (S_ISFIFO(st.st_mode))
        return "FIFO";
    if (S_ISDIR(st.st_mode))
        return "folder";
    // The size is part of the text, so a settings file of a few bytes written over the large one
    // would change the description.
    return "file of " + QByteArray::number(qint64(st.st_size)) + " bytes";
}

} // namespace

void TestIniFile::onlyASettingsFileIsReadOrWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // A FIFO would hang the window at start, before it is shown; /dev/zero never ends.
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
    QTest::newRow("folder") << "folder"
                            << "not a regular file";
    // The limit is inclusive: 1048576 bytes would still pass, and this file has 1048577.
    QTest::newRow("one byte over 1 MiB") << "huge"
                                         << "larger than 1 MiB, too large for a settings file";
}

// Read as a normal user in a child that a guard ends: a reader that blocks or reads for ever
// fails the test instead of hanging it.
void TestIniFile::onlyASettingsFileIsReadOrWritten() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = Path();
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(WriteAll(path, "[Radio-1]\nRelay-1=Beam\n"));
        QVERIFY(QFile::resize(path, 1024 * 1024 + 1));
    }
    // The normal user may write the folder, as a user's own configuration folder.
    QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const QByteArray before = Describe(path);
    const pid_t tester = getpid();

    const QByteArray outcome = AsNormalUser([&] {
        if (getpid() != tester) {
            alarm(20);
            // AddressSanitizer reserves terabytes of address space for itself: under it, any
            // limit of the address space fails its next allocation instead of a flood's.
            if (!UnderAddressSanitizer) {
                const rlimit memory{512 * 1024 * 1024, 512 * 1024 * 1024};
                setrlimit(RLIMIT_AS, &memory);
            }
        }
        const TIniSnapshot snapshot = TIniFile(path).Read();
        const QString name = TIniFile(path).ReadString(
            QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), QStringLiteral("Relay 1"));
        QString error;
        const bool written = TIniFile(path).WriteString(
            QStringLiteral("Radio-1"), QStringLiteral("Relay-1"), QStringLiteral("Loop"), &error);
        return (name + '|' + snapshot.Problem() + '|' + (written ? "written" : error)).toUtf8();
    });
    const QString problem = QStringLiteral("Cannot read settings file %1: %2").arg(path, reason);
    QCOMPARE(QString::fromUtf8(outcome), QStringLiteral("Relay 1|") + problem + '|' + problem);
    // Nothing was written into it, nor put in its place.
    QCOMPARE(Describe(path), before);
    QCOMPARE(QDir(FDir->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("setup.ini")});
}

// Runs with a QCoreApplication but without a display, which is enough as no window is opened here.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
