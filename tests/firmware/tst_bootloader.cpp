// The boot-loader dialogue against a scripted device: the bytes on the wire, what the page
// shows, and every failure with its limit counted in ticks.
#include "BootLoader.h"
#include "FakeBootDevice.h"

#include <QtTest>

namespace {

// Offsets below the length carry a pattern; the rest keep the 0xFF fill.
void FillImage(THexImage& image, int length) {
    // The fill comes first because the loop covers only the image's own bytes; what stays at 0xFF
    // is what erased flash reads as, so the tail of a partly used last page can be compared like
    // any other data.
    image.FlashImage.fill(0xFF);
    for (int i = 0; i < length; ++i)
        image.FlashImage[i] = quint8(i * 7 + 3);
    // The cast holds lengths up to 0xFFFF; 0x10000 would wrap to an empty image.
    image.ImageLength = quint16(length);
    // An exact multiple of 256 counts one page more than it fills: 256 gives 2, 300 gives 2 and 0
    // gives 1. The page messages show this total, which is why a one-page upload is expected to
    // say "of 2".
    image.PageCount = quint16(length / 256 + 1);
}

// Command indexes of a one-page upload (ImageLength 256).
constexpr int cmdP = 0;
constexpr int cmdErase = 1;
// Index 2 is the address command that sets word 0 before the data. The 128 words of the page then
// take a "c" and a "C" each, indexes 3 to 258, so even offsets from here are low bytes and odd
// ones high bytes.
constexpr int cmdFirstLow = 3;
constexpr int cmdPageAddress = 259;
// The two commands between the page address and this one are "m" at 260 and "L" at 261.
constexpr int cmdReadAddress = 262;
constexpr int cmdFirstRead = 263;
// One "R" reads a word, so a page takes 128 of them: 263 + 128 = 391. A change to the command
// sequence moves every index after it, and the failure rows with them.
constexpr int cmdExit = 391;

} // namespace

// Runs the loader against the fake device and the fake display, all in one thread. Replies are
// queued events and ticks come from a zero-interval timer, so both arrive only while the loader
// itself runs the event loop in one of its waits. QtTest calls init and cleanup around each data
// row, so no row sees the state that another left behind.
class TestBootLoader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void receiveBytes_data();
    void receiveBytes();
    void blockReplies_data();
    void blockReplies();
    void upload_data();
    void upload();
    void pageAddressGoesBeforeWritePage();
    void readReplyHoldingCarriageReturns();
    void mismatchStopsVerification_data();
    void mismatchStopsVerification();
    void failures_data();
    void failures();
    void ackLimit_data();
    void ackLimit();
    void announcementLimit_data();
    void announcementLimit();
    void stopsAtSafePoints_data();
    void stopsAtSafePoints();

private:
    // Program mode goes on before the sequence, as the page does it.
    bool Upload() {
        // The fake queues its announcement here and queues it again on each pass until the loader
        // says it is uploading, so it cannot be lost by coming before RunUpload has begun.
        Device->SetProgramMode(true);
        return Loader->RunUpload();
    }
    // Checks what must hold however an upload ended: no command pending, program mode off,
    // progress hidden and firmware enabled again. A failed check returns from this helper only;
    // QtTest marks the test as failed, but the caller goes on with its next line.
    void VerifyHandedBack() {
        QCOMPARE(Loader->CommandState, ctNone);
        QVERIFY(!Loader->IsUploading());
        // Tested before last() is called, which must not be used on an empty list.
        QVERIFY(!Device->ProgramModeCalls.isEmpty());
        QCOMPARE(Device->ProgramModeCalls.last(), false);
        QVERIFY(!Display->ProgressShown);
        QCOMPARE(Display->BarValue, 0);
        QVERIFY(Display->MessageShown);
        QVERIFY(Display->FirmwareEnabled);
    }

    // The order of these members matters: the loader refers to the display and the device, and the
    // ticker calls the loader. Destruction runs from the last member to the first, so none
    // outlives what it uses.
    std::unique_ptr<TFakeDisplay> Display;
    std::unique_ptr<TFakeBootDevice> Device;
    std::unique_ptr<TBootLoader> Loader;
    std::unique_ptr<TTicker> Ticker;
};

// Builds the ring that a test runs on: the loader writes to the device, the device hands its
// replies back through Deliver, and the ticker drives the loader's time. The ticker is left
// stopped, so a test that does not start it has no limit that can run out.
void TestBootLoader::init() {
    Display = std::make_unique<TFakeDisplay>();
    Device = std::make_unique<TFakeBootDevice>();
    Loader = std::make_unique<TBootLoader>(*Device, *Display);
    Device->Deliver = [this](const QByteArray& chunk) { Loader->ReceiveBytes(chunk); };
    Device->Uploading = [this] { return Loader->IsUploading(); };
    Ticker = std::make_unique<TTicker>([this] { Loader->TimerTick(); });
    // The device notes this count at each write, which lets a test measure how many ticks passed
    // between the last write and the end of a wait.
    Device->Ticks = &Ticker->Count;
}

// Takes the objects down against the order of init, the ticker first because its callback uses the
// loader. Replies still queued go with the device, since Qt drops the pending events of a
// destroyed object.
void TestBootLoader::cleanup() {
    Ticker.reset();
    Loader.reset();
    Device.reset();
    Display.reset();
}

// Each row puts the loader into one state, feeds it one chunk and gives the state, flag, text and
// read-back bytes that must follow. States travel as int, which needs no metatype registration for
// the enum.
void TestBootLoader::receiveBytes_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("readIndex");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<bool>("ack");
    QTest::addColumn<QByteArray>("rxText");
    QTest::addColumn<int>("expectedReadIndex");
    QTest::addColumn<QByteArray>("readBack"); // ReadBackImage from the starting ReadIndex

    // The byte 0x40 is "@", the announcement. It changes the state in the middle of the chunk, so
    // the carriage return behind it already counts as the acknowledgement, and the "AB" after that
    // is dropped.
    QTest::newRow("announcement, ack and more in one chunk")
        << int(ctStartProgramming) << 0 << QByteArray("\x40\x0D\x41\x42", 4) << int(ctProgramming)
        << true << QByteArray("@") << 0 << QByteArray("\xFF\xFF");
    QTest::newRow("bytes before the announcement stay")
        << int(ctStartProgramming) << 0 << QByteArray("xy") << int(ctStartProgramming) << false
        << QByteArray("xy") << 0 << QByteArray("\xFF\xFF");
    // Here the carriage return raises the flag but does not end the chunk; if it did, the "@"
    // behind it would be lost and the announcement missed.
    QTest::newRow("carriage return before the announcement is kept")
        << int(ctStartProgramming) << 0 << QByteArray("x\r@") << int(ctProgramming) << true
        << QByteArray("x\r@") << 0 << QByteArray("\xFF\xFF");
    QTest::newRow("writing: acknowledgement ends the chunk")
        << int(ctProgramming) << 0 << QByteArray("ab\rcd") << int(ctProgramming) << true
        << QByteArray("ab") << 0 << QByteArray("\xFF\xFF");
    // The high byte comes first on the wire but belongs at the higher address: 0x12 0x34 read at
    // 0x10 puts 0x34 at 0x10 and 0x12 at 0x11, and the index moves on to 0x12.
    QTest::newRow("read reply: high byte then low byte")
        << int(ctRead) << 0x10 << QByteArray("\x12\x34") << int(ctReadBack) << false << QByteArray()
        << 0x12 << QByteArray("\x34\x12");
    // The flag goes up even though both bytes are data, so a read must be judged complete by the
    // change to ctReadBack and not by the flag.
    QTest::newRow("read reply of carriage returns is data")
        << int(ctRead) << 0 << QByteArray("\r\r") << int(ctReadBack) << true << QByteArray() << 2
        << QByteArray("\r\r");
    // One byte is not a word: it stays in RxText, and neither the state nor the index moves until
    // the second one comes.
    QTest::newRow("half a reply waits") << int(ctRead) << 0 << QByteArray("\x0D", 1) << int(ctRead)
                                        << true << QByteArray("\r") << 0 << QByteArray("\xFF\xFF");
    // The index is 16 bits wide, so after the word at 0xFFFE it goes to 0; the two bytes
    // themselves still land at 0xFFFE and 0xFFFF.
    QTest::newRow("read index wraps")
        << int(ctRead) << 0xFFFE << QByteArray("\x01\x02") << int(ctReadBack) << false
        << QByteArray() << 0 << QByteArray("\x02\x01");
    QTest::newRow("after a reply, further bytes just gather")
        << int(ctRead) << 0 << QByteArray("\x01\x02\x03\x04") << int(ctReadBack) << false
        << QByteArray("\x03\x04") << 2 << QByteArray("\x02\x01");
}

// An answer to "b" is either "Y" with two more bytes or a single other byte. The rows cover it
// coming in its own state, and coming late, when the loader has gone on to other commands and must
// not take the answer's bytes for their replies.
void TestBootLoader::blockReplies_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("late"); // the answer to "b" is still owed
    QTest::addColumn<int>("readSize");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<bool>("ack");
    QTest::addColumn<QByteArray>("rxText");
    QTest::addColumn<QByteArray>("blockAnswer");
    QTest::addColumn<bool>("stillLate");
    QTest::addColumn<QByteArray>("readBack"); // from offset 0x10 on; ReadIndex moves past it

    // The explicit length keeps the zero byte, at which a plain string literal would end. The
    // answer is complete at three bytes, and only then does the state move on.
    QTest::newRow("b: Y and the size")
        << int(ctBlockSupport) << false << 0 << QByteArray("Y\x01\x00", 3) << int(ctProgramming)
        << false << QByteArray() << QByteArray("Y\x01\x00", 3) << false << QByteArray();
    QTest::newRow("b: a size of carriage returns")
        << int(ctBlockSupport) << false << 0 << QByteArray("Y\r\r") << int(ctProgramming) << true
        << QByteArray() << QByteArray("Y\r\r") << false << QByteArray();
    // "?" is a whole answer by itself, so the carriage return behind it is already an
    // acknowledgement, and the "zz" after it is dropped as in the writing state.
    QTest::newRow("b: one byte, then an acknowledgement ends the chunk")
        << int(ctBlockSupport) << false << 0 << QByteArray("?\rzz") << int(ctProgramming) << true
        << QByteArray() << QByteArray("?") << false << QByteArray();
    // Unlike the reply to "R", these bytes are stored as they come, without swapping each pair.
    // The carriage return among them raises the flag and is still stored as data.
    QTest::newRow("g: whole reply in address order")
        << int(ctBlockRead) << false << 4 << QByteArray("\x01\r\x03\x04") << int(ctReadBack) << true
        << QByteArray() << QByteArray() << false << QByteArray("\x01\r\x03\x04");
    QTest::newRow("g: a short reply waits")
        << int(ctBlockRead) << false << 4 << QByteArray("\x01\x02\x03") << int(ctBlockRead) << false
        << QByteArray("\x01\x02\x03") << QByteArray() << false << QByteArray();
    // Of the three carriage returns the first two belong to the answer "Y\r\r"; only the last one
    // acknowledges the command in progress.
    QTest::newRow("late answer is not the acknowledgement")
        << int(ctProgramming) << true << 0 << QByteArray("Y\r\r\r") << int(ctProgramming) << true
        << QByteArray() << QByteArray("Y\r\r") << false << QByteArray();
    // The part received is kept and the answer stays owed. The carriage return must not count as
    // an acknowledgement, because the loader would then send on while the real one is still to
    // come.
    QTest::newRow("late answer, half of it")
        << int(ctProgramming) << true << 0 << QByteArray("Y\r") << int(ctProgramming) << false
        << QByteArray() << QByteArray("Y\r") << true << QByteArray();
    // A carriage return cannot begin an answer, so it shows that none is coming: the late flag is
    // cleared and the byte is used as the acknowledgement.
    QTest::newRow("no late answer: the carriage return is the acknowledgement")
        << int(ctProgramming) << true << 0 << QByteArray("\r") << int(ctProgramming) << true
        << QByteArray() << QByteArray() << false << QByteArray();
    // The "N" is taken off first; were it left in, the word would be made of "N" and 0x12 and each
    // later reply would be off by one byte.
    QTest::newRow("late answer before a read reply")
        << int(ctRead) << true << 0 << QByteArray("N\x12\x34") << int(ctReadBack) << false
        << QByteArray() << QByteArray("N") << false << QByteArray("\x34\x12");
}

// The answer to "b", whenever it comes, and the reply to "g".
void TestBootLoader::blockReplies() {
    QFETCH(int, state);
    QFETCH(bool, late);
    QFETCH(int, readSize);
    QFETCH(QByteArray, chunk);
    QFETCH(int, expectedState);
    QFETCH(bool, ack);
    QFETCH(QByteArray, rxText);
    QFETCH(QByteArray, blockAnswer);
    QFETCH(bool, stillLate);
    QFETCH(QByteArray, readBack);

    Loader->CommandState = TCommandType(state);
    Loader->LateBlockAnswer = late;
    Loader->BlockReadSize = readSize;
    Loader->ReadIndex = 0x10;
    Loader->ReceiveBytes(chunk);
    QCOMPARE(int(Loader->CommandState), expectedState);
    QCOMPARE(Loader->AckReceived, ack);
    QCOMPARE(Loader->RxText, rxText);
    QCOMPARE(Loader->BlockAnswer, blockAnswer);
    QCOMPARE(Loader->LateBlockAnswer, stillLate);
    // The index must move by exactly the bytes stored; in rows with no read-back data it stays at
    // 0x10.
    QCOMPARE(int(Loader->ReadIndex), 0x10 + readBack.size());
    for (int k = 0; k < readBack.size(); ++k)
        QCOMPARE(int(Loader->ReadBackImage[quint16(0x10 + k)]), int(quint8(readBack[k])));
    // The byte after the reply still holds the fill, so nothing was stored beyond it. With no
    // read-back data this is offset 0x10 itself.
    QCOMPARE(int(Loader->ReadBackImage[quint16(0x10 + readBack.size())]), 0xFF);
}

void TestBootLoader::receiveBytes() {
    QFETCH(int, state);
    QFETCH(int, readIndex);
    QFETCH(QByteArray, chunk);
    QFETCH(int, expectedState);
    QFETCH(bool, ack);
    QFETCH(QByteArray, rxText);
    QFETCH(int, expectedReadIndex);
    QFETCH(QByteArray, readBack);

    Loader->CommandState = TCommandType(state);
    Loader->ReadIndex = quint16(readIndex);
    Loader->ReceiveBytes(chunk);
    QCOMPARE(int(Loader->CommandState), expectedState);
    QCOMPARE(Loader->AckReceived, ack);
    QCOMPARE(Loader->RxText, rxText);
    QCOMPARE(int(Loader->ReadIndex), expectedReadIndex);
    // Counts from the starting index, as ReadIndex has moved on by now; rows that store nothing
    // expect the 0xFF fill there.
    for (int k = 0; k < readBack.size(); ++k)
        QCOMPARE(int(Loader->ReadBackImage[quint16(readIndex + k)]), int(quint8(readBack[k])));
}

void TestBootLoader::upload_data() {
    QTest::addColumn<int>("imageLength");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("pageMessages");

    // With no pages to write the sequence still erases, and it leaves the boot loader without a
    // single read.
    QTest::newRow("empty image") << 0 << 0 << QStringList();
    QTest::newRow("256: one page, total 2")
        << 256 << 1 << QStringList{"Writing page 0 of 2", "Reading page 0 of 2"};
    QTest::newRow("300: two pages") << 300 << 2
                                    << QStringList{"Writing page 0 of 2", "Writing page 1 of 2",
                                                   "Reading page 0 of 2", "Reading page 1 of 2"};
}

void TestBootLoader::upload() {
    QFETCH(int, imageLength);
    QFETCH(int, pages);
    QFETCH(QStringList, pageMessages);

    FillImage(Loader->Image, imageLength);
    QVERIFY(Upload());

    if (imageLength == 0) {
        const QList<QByteArray> expected{"P", "e", "L", QByteArray("A\0\0", 3), "E"};
        QCOMPARE(Device->Writes, expected);
    }
    // A data byte travels inside a two-byte write that starts with "c" or "C", so CountOf, which
    // looks at first letters only, does not mistake data for a command.
    QCOMPARE(Device->CountOf('c'), pages * 128);
    QCOMPARE(Device->CountOf('C'), pages * 128);
    QCOMPARE(Device->CountOf('m'), pages);
    QCOMPARE(Device->CountOf('R'), pages * 128);
    QCOMPARE(Device->Writes.last(), QByteArray("E"));
    QVERIFY(Device->Exited);
    // Every page is written whole: past the length the fill goes out.
    const QByteArray expectedFlash(reinterpret_cast<const char*>(Loader->Image.FlashImage.data()),
                                   pages * 256);
    // For the 300-byte image this compares 512 bytes: the pattern up to 299 and the fill from
    // there on.
    QCOMPARE(Device->Flash.left(pages * 256), expectedFlash);
    QCOMPARE(Device->Flash.mid(pages * 256), QByteArray(0x10000 - pages * 256, '\xFF'));

    // The display adds a text to its list only when it differs from the one before, so a page
    // message that is set again and again appears here once.
    QStringList shown;
    for (const QString& m : Display->Messages) {
        if (m.startsWith(QLatin1String("Writing page")) ||
            m.startsWith(QLatin1String("Reading page")))
            shown << m;
    }
    QCOMPARE(shown, pageMessages);
    QVERIFY(Display->Messages.contains(QStringLiteral("Initializing...")));
    QVERIFY(Display->Messages.contains(QStringLiteral("Erasing flash")));
    QCOMPARE(Display->MessageText, QStringLiteral("Update complete"));
    QCOMPARE(Display->MessageColour, ucBrightGreen);
    QCOMPARE(Display->BarColour, ucGreen);
    VerifyHandedBack();
    QCOMPARE(Device->ProgramModeCalls, (QList<bool>{true, false}));
}

void TestBootLoader::pageAddressGoesBeforeWritePage() {
    FillImage(Loader->Image, 0x2000);
    QVERIFY(Upload());
    // 0x2000 bytes are 32 pages, and the last starts at byte 0x1F00. Addresses go out in words,
    // high byte first: 0x1F00 / 2 = 0x0F80. Both bytes are non-zero and differ, so a swapped or
    // missing half would be noticed.
    const int at = int(Device->Writes.indexOf(QByteArray("A\x0F\x80", 3)));
    QVERIFY(at > 0);
    // value() gives an empty array for an index outside the list, so a short list fails the
    // comparison instead of stopping the program.
    QCOMPARE(Device->Writes.value(at + 1), QByteArray("m"));
    // Before its data the page starts from word 0, as the boot loader fills its buffer.
    QCOMPARE(Device->Writes.value(at - 257), QByteArray("A\0\0", 3));
    QCOMPARE(Device->PagesProgrammed.last(), 0x1F00);
}

void TestBootLoader::readReplyHoldingCarriageReturns() {
    FillImage(Loader->Image, 256);
    // Both bytes of word 0 and the high byte of word 1 become carriage returns. The second reply
    // is then 0x0D 0x11, with the carriage return in front, where it could most easily pass for an
    // acknowledgement.
    Loader->Image.FlashImage[0] = 0x0D;
    Loader->Image.FlashImage[1] = 0x0D;
    Loader->Image.FlashImage[3] = 0x0D;
    QVERIFY(Upload());
    QCOMPARE(int(Loader->ReadBackImage[0]), 0x0D);
    QCOMPARE(int(Loader->ReadBackImage[1]), 0x0D);
    QCOMPARE(int(Loader->ReadBackImage[2]), int(Loader->Image.FlashImage[2]));
    QCOMPARE(int(Loader->ReadBackImage[3]), 0x0D);
}

// Every compared byte counts, the first and the last as much as one in the middle: the image
// ends at 0x1F0, and the fill up to the end of its last page is written and compared as well.
void TestBootLoader::mismatchStopsVerification_data() {
    QTest::addColumn<int>("imageLength");
    QTest::addColumn<int>("corrupt");
    QTest::addColumn<QString>("message");
    QTest::newRow("first byte") << 0x1F0 << 0x0000 << "Verification failed at 0000";
    QTest::newRow("middle byte") << 0x200 << 0x01A3 << "Verification failed at 01A3";
    QTest::newRow("last byte of the image") << 0x1F0 << 0x01EF << "Verification failed at 01EF";
    QTest::newRow("last byte of the last page's fill")
        << 0x1F0 << 0x01FF << "Verification failed at 01FF";
}

void TestBootLoader::mismatchStopsVerification() {
    QFETCH(int, imageLength);
    QFETCH(int, corrupt);
    QFETCH(QString, message);
    FillImage(Loader->Image, imageLength);
    // The fake inverts this byte only in its reply and keeps the flash as written, so it is the
    // comparison alone that can stop the upload.
    Device->CorruptOffset = corrupt;
    QVERIFY(!Upload());
    QCOMPARE(Display->MessageText, message);
    QCOMPARE(Display->MessageColour, ucRed);
    QCOMPARE(Display->Caption, QStringLiteral("Verifying data"));
    QCOMPARE(Display->BarMaximum, 0x200);
    // Without "E" the device stays in its boot loader and does not leave it with an image that
    // failed verification.
    QCOMPARE(Device->CountOf('E'), 0);
    QCOMPARE(Loader->DeviceStateText(),
             QStringLiteral("The flash does not hold the image; the device waits in its boot "
                            "loader. A new update brings it back."));
    VerifyHandedBack();
}

// The index in "at" counts writes for "fail" and commands for the other setups. The two agree
// because the loader sends one whole command in each write.
void TestBootLoader::failures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("ticksAfterLastWrite"); // -1: not checked
    QTest::addColumn<QString>("state");           // where the failure left the device, in words

    const QString waits = "; the device waits in its boot loader. A new update brings it back.";
    const QString nothing = "Nothing was erased or written" + waits;
    const QString erasing = "The flash may be erased" + waits;
    // "of 1" is the number of pages that hold data, not the PageCount of 2 that the page messages
    // use for the same image.
    const QString writing = "The flash is erased and written up to page 0 of 1" + waits;
    const QString written = "The whole image is written but not verified" + waits;
    QTest::newRow("erase not acknowledged")
        << "silent" << cmdErase << "Upload failed" << int(ucRed) << 76 << erasing;
    QTest::newRow("data byte not acknowledged")
        << "silent" << cmdFirstLow + 5 << "Upload failed" << int(ucRed) << 76 << writing;
    QTest::newRow("read-back address not acknowledged")
        << "silent" << cmdReadAddress << "Upload failed" << int(ucRed) << 76 << written;
    // The fourth read gets half a word. That is no reply, so the longer read limit runs out on its
    // 101st tick, just as when nothing comes at all.
    QTest::newRow("read answered with one byte")
        << "short" << cmdFirstRead + 3 << "Read failed" << int(ucRed) << 101 << written;
    QTest::newRow("read not answered")
        << "silent" << cmdFirstRead << "Read failed" << int(ucRed) << 101 << written;
    QTest::newRow("write fails on P")
        << "fail" << cmdP << "Com Port closed" << int(ucRed) << -1 << nothing;
    QTest::newRow("write fails on page address")
        << "fail" << cmdPageAddress << "Com Port closed" << int(ucRed) << -1 << writing;
    QTest::newRow("write fails on read-back address")
        << "fail" << cmdReadAddress << "Upload failed" << int(ucRed) << -1 << written;
    QTest::newRow("write fails on R")
        << "fail" << cmdFirstRead + 1 << "Upload failed" << int(ucRed) << -1 << written;
    // Everything is verified by then, yet the upload counts as failed and the last progress text
    // is left in place; only the device state text tells what happened.
    QTest::newRow("write fails on exit: text stays")
        << "fail" << cmdExit << "Verifying data..." << int(ucYellow) << -1
        << "The image is written and verified, but the device did not get the command to leave "
           "its boot loader. A new update brings it back.";
    // An unplugged adapter ends the wait in the pass that brings the news (one tick of the
    // ticker, which fires once a pass), as the failing write after it would.
    QTest::newRow("vanishes while writing")
        << "vanish" << cmdFirstLow + 4 << "Com Port closed" << int(ucRed) << 1 << writing;
    QTest::newRow("vanishes while reading back")
        << "vanish" << cmdFirstRead + 2 << "Upload failed" << int(ucRed) << 1 << written;
    // A port that is not open is not reported as a failed write: the loader goes on to wait for an
    // acknowledgement and gives up on the 76th tick.
    QTest::newRow("port not open: the wait runs out")
        << "closed" << cmdP << "Upload failed" << int(ucRed) << 76 << nothing;
}

void TestBootLoader::failures() {
    QFETCH(QString, setup);
    QFETCH(int, at);
    QFETCH(QString, message);
    QFETCH(int, colour);
    QFETCH(int, ticksAfterLastWrite);
    QFETCH(QString, state);

    FillImage(Loader->Image, 256);
    if (setup == QLatin1String("silent"))
        Device->SilentAt = at;
    else if (setup == QLatin1String("short"))
        Device->ShortReadAt = at;
    else if (setup == QLatin1String("fail"))
        Device->FailWriteAt = at;
    else if (setup == QLatin1String("vanish"))
        Device->VanishAt = at;
    // The steps of Upload() are taken apart to close the port between them. The announcement still
    // arrives, as the fake sends it without looking at Open, so the first thing to meet the closed
    // port is the "P".
    if (setup == QLatin1String("closed")) {
        Device->SetProgramMode(true);
        Device->Open = false;
        Ticker->Start();
        QVERIFY(!Loader->RunUpload());
    } else {
        Ticker->Start();
        QVERIFY(!Upload());
    }
    QCOMPARE(Display->MessageText, message);
    QCOMPARE(int(Display->MessageColour), colour);
    // Nothing is sent after the failing command.
    QCOMPARE(int(Device->Writes.size()), at + 1);
    // No event loop runs once the upload has returned, so the count still stands where the wait
    // ended.
    if (ticksAfterLastWrite >= 0)
        QCOMPARE(Device->TicksSinceLastWrite(), ticksAfterLastWrite);
    QCOMPARE(Loader->DeviceStateText(), state);
    VerifyHandedBack();
}

void TestBootLoader::ackLimit_data() {
    QTest::addColumn<int>("ackOnTick");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("with the 75th tick") << 75 << true;
    // The count is tested before the flag: the acknowledgement is too late.
    QTest::newRow("with the 76th tick") << 76 << false;
}

void TestBootLoader::ackLimit() {
    QFETCH(int, ackOnTick);
    QFETCH(bool, accepted);

    // Set by hand, as no upload runs here; in this state a carriage return is taken as an
    // acknowledgement.
    Loader->CommandState = ctProgramming;
    // OnTick runs after the loader has had the same tick, so with 76 the loader has already
    // counted past its limit when the carriage return arrives.
    Ticker->OnTick = [&](int count) {
        if (count == ackOnTick)
            Loader->ReceiveBytes("\r");
    };
    Ticker->Start();
    QCOMPARE(Loader->WaitForAck(), accepted);
    if (accepted) {
        QCOMPARE(Ticker->Count, 75);
        QCOMPARE(Loader->CommandState, ctProgramming);
    } else {
        QCOMPARE(Ticker->Count, 76);
        QCOMPARE(Display->MessageText, QStringLiteral("Upload failed"));
        // Nothing in this test switched program mode on, so the "off" that is checked here comes
        // from the loader's own clean-up.
        VerifyHandedBack();
    }
}

void TestBootLoader::announcementLimit_data() {
    QTest::addColumn<int>("announceOnTick"); // 0: never
    QTest::addColumn<bool>("entered");
    // The count starts at 1 on the first tick, so the 0 of the last row is never met and no
    // announcement is sent.
    QTest::newRow("on the 200th tick") << 200 << true;
    QTest::newRow("on the 201st tick is too late") << 201 << false;
    QTest::newRow("never") << 0 << false;
}

void TestBootLoader::announcementLimit() {
    QFETCH(int, announceOnTick);
    QFETCH(bool, entered);

    // Must be set before program mode goes on, which would otherwise queue the fake's own
    // announcement and end the wait long before the limit.
    Device->Announces = false;
    Device->SetProgramMode(true);
    Ticker->OnTick = [&](int count) {
        if (count == announceOnTick)
            Loader->ReceiveBytes("@");
    };
    Ticker->Start();
    QCOMPARE(Loader->WaitForAnnouncement(), entered);
    QCOMPARE(Display->Caption, QStringLiteral("Waiting for button press"));
    QCOMPARE(Display->BarMaximum, 200);
    QCOMPARE(Display->BarColour, ucRed);
    QVERIFY(Device->Writes.isEmpty());
    if (entered) {
        QCOMPARE(Loader->CommandState, ctProgramming);
        QCOMPARE(Display->MessageText,
                 QStringLiteral("Press Program button on ZT-3 to start upload"));
        QCOMPARE(Display->MessageColour, ucYellow);
        // The bar moves one step a tick, so an announcement on the last allowed tick finds it full
        // at 200.
        QCOMPARE(Display->BarValue, announceOnTick);
        QVERIFY(Display->ProgressShown);
    } else {
        QCOMPARE(Ticker->Count, 201);
        QCOMPARE(Display->MessageText, QStringLiteral("Failed to enter program mode"));
        QCOMPARE(Display->MessageColour, ucRed);
        VerifyHandedBack();
    }
}

// A stop request (Ctrl-C in kq6ctl) ends the upload only where the device is in a known state:
// before the announcement, or between two pages; nothing is sent after it.
void TestBootLoader::stopsAtSafePoints_data() {
    QTest::addColumn<int>("phase"); // the phase in which the stop is asked for
    QTest::addColumn<int>("stoppedAt");
    QTest::addColumn<int>("pagesProgrammed");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("state"); // how the device is left, in words
    const QString waits = "; the device waits in its boot loader. A new update brings it back.";
    // The device has not announced itself, so this text differs from that of a failure on "P",
    // where it already waits in its boot loader.
    QTest::newRow("waiting for the button")
        << int(usBeforeWrite) << int(usBeforeWrite) << 0 << 0
        << "Nothing was erased or written: the device keeps its firmware.";
    QTest::newRow("after two pages") << int(usWriting) << int(usWriting) << 2 << 0
                                     << "The flash is erased and written up to page 2 of 4" + waits;
    QTest::newRow("reading back") << int(usReadingBack) << int(usReadingBack) << 4 << 128
                                  << "The whole image is written but not verified" + waits;
    // Asked for during the last word's read: the device is not let go after all.
    QTest::newRow("reading the last page") << int(usReadingBack) << int(usReadingBack) << 4 << 512
                                           << "The whole image is written but not verified" + waits;
}

void TestBootLoader::stopsAtSafePoints() {
    QFETCH(int, phase);
    QFETCH(int, stoppedAt);
    QFETCH(int, pagesProgrammed);
    QFETCH(int, reads);
    QFETCH(QString, state);
    // Four full pages, which take 4 * 128 = 512 reads to verify.
    FillImage(Loader->Image, 0x400);
    // Without an announcement the loader stays in its first wait until the third tick asks it to
    // stop.
    Device->Announces = phase != usBeforeWrite;
    Loader->ShouldStop = [this, phase, reads] {
        switch (phase) {
        case usBeforeWrite:
            return Ticker->Count >= 3;
        case usWriting:
            // The fake programs a page while the write of "m" is still in progress, so the request
            // stands as soon as that call returns, and no address or data of the third page may
            // follow.
            return Device->PagesProgrammed.size() >= 2;
        default:
            // With 128 the request comes at the end of the first page. With 511 it comes one read
            // before the end of the last page: the 512th read must still go out, and the "E" after
            // it must not.
            return Device->CountOf('R') >= (reads == 512 ? 511 : 128);
        }
    };
    Ticker->Start();
    QVERIFY(!Upload());
    QCOMPARE(int(Loader->StoppedAt), stoppedAt);
    QCOMPARE(Display->MessageText, QStringLiteral("Update stopped"));
    QCOMPARE(Display->MessageColour, ucRed);
    QCOMPARE(int(Device->PagesProgrammed.size()), pagesProgrammed);
    QCOMPARE(Device->CountOf('R'), reads);
    if (phase == usBeforeWrite)
        QVERIFY(Device->Writes.isEmpty());
    else
        QCOMPARE(Device->Writes.last(), QByteArray(phase == usWriting ? "m" : "R"));
    QCOMPARE(Device->CountOf('E'), 0);
    QCOMPARE(Loader->DeviceStateText(), state);
    VerifyHandedBack();
}

// Provides main() with a QCoreApplication, which the timers and queued events need; no display is
// required.
QTEST_GUILESS_MAIN(TestBootLoader)
#include "tst_bootloader.moc"
