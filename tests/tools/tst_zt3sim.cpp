// Drives zt3sim over its pseudo-terminal the way the tool does (raw termios, CR-ended
// frames, baud switch for the boot loader) and checks replies, state dump and record.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A guard against a hung simulator, never a measurement: every wait ends as soon as the
// awaited bytes are there.
constexpr int GuardMs = 5000;

// Runs one simulator process and plays the tool against it over two channels. Control commands and
// their answers are text lines on the process's standard input and output; serial traffic goes
// through Fd, with Pending holding bytes received but not yet asked for. Start must succeed before
// anything else is called. The readers do not fail on a timeout: they give back short or empty
// data, which the caller's comparison then catches.
class Sim {
public:
    // QVERIFY and QCOMPARE leave a test early when they fail, so the child process is ended here
    // and not at the end of each test.
    ~Sim() { Stop(); }

    // The && chain reads the start-up lines in the order the simulator prints them: PORT, PTY,
    // READY. READY has to be consumed here, or the first Control call would take it for a line of
    // its own answer.
    bool Start(const QStringList& args) {
        Process.setProgram(QStringLiteral(ZT3SIM_PATH));
        Process.setArguments(args);
        Process.start();
        if (!Process.waitForStarted(GuardMs))
            return false;
        return ReadPorts() && ReadControl() == "READY" && OpenPort();
    }

    // Both lines are taken off the control channel before either is checked. The prefixes are cut
    // by length: "PORT " is 5 characters, "PTY " is 4.
    bool ReadPorts() {
        QString portLine = ReadControl();
        QString ptyLine = ReadControl();
        if (!portLine.startsWith("PORT ") || !ptyLine.startsWith("PTY "))
            return false;
        Port = portLine.mid(5);
        PtyPath = ptyLine.mid(4);
        return true;
    }

    // Also used to connect again after the adapter vanished and returned; the caller first puts
    // the new path in Port if it changed. The speed afterwards is 57600 whatever it was before, so
    // a test that needs the boot loader has to set 19200 again.
    bool OpenPort() {
        ClosePort();
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK leaves all waiting to poll, where the guard time applies.
        Fd = ::open(QFile::encodeName(Port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Fd < 0)
            return false;
        termios tio{};
        tcgetattr(Fd, &tio);
        // In the default line mode the terminal would turn CR into a line feed, echo what is
        // received and hold input back until a line ends. Frames ended by CR and binary boot
        // loader data both need the raw mode.
        cfmakeraw(&tio);
        tcsetattr(Fd, TCSANOW, &tio);
        return SetBaud(B57600);
    }

    // Pending is emptied along with the descriptor, so that bytes of the old connection cannot
    // pass for answers on the next one. A second call does nothing, as Fd is -1 by then.
    void ClosePort() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
        Pending.clear();
    }

    // Starts from the current settings, so the raw mode set by OpenPort stays. On a
    // pseudo-terminal the speed does not slow the bytes; it is a setting the simulator can read
    // from its end, and 19200 is what brings it into the boot loader.
    bool SetBaud(speed_t speed) {
        termios tio{};
        tcgetattr(Fd, &tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        return tcsetattr(Fd, TCSANOW, &tio) == 0;
    }

    // Loops because one wake-up may bring only part of a line. An empty string stands for a
    // timeout or an ended process, and Control relies on that to stop waiting.
    QString ReadControl() {
        while (!Process.canReadLine())
            if (!Process.waitForReadyRead(GuardMs))
                return QString();
        return QString::fromLatin1(Process.readLine()).trimmed();
    }

    // Sends one control command and collects its answer up to OK, END or ERR.
    QStringList Control(const QString& command) {
        // The simulator takes commands by line, so the line feed is what completes one.
        Process.write(command.toLatin1() + "\n");
        QStringList lines;
        for (;;) {
            QString line = ReadControl();
            lines << line;
            // The closing line is kept as the last element, so a plain success compares equal to a
            // list holding just "OK". The empty line of a timeout ends the loop too, or a silent
            // simulator would keep it running for ever.
            if (line.isEmpty() || line == "OK" || line == "END" || line.startsWith("ERR"))
                return lines;
        }
    }

    // The state as text lines without the closing END. The order matters to callers: the RADIO
    // line comes first, BAUD and MODE are the last two.
    QStringList Dump() {
        QStringList lines = Control("dump");
        lines.removeLast();
        return lines;
    }

    // A short write counts as a failure and is not continued. QCOMPARE leaves only this helper
    // when it fails: the failure is recorded, but the calling test runs on to its next check.
    void Write(const QByteArray& bytes) {
        QCOMPARE(::write(Fd, bytes.constData(), bytes.size()), bytes.size());
    }
    void SendFrame(const QByteArray& frame) { Write(frame + "\r"); }

    // Waits until n bytes are there; fewer only when the guard ran out or the line died.
    QByteArray ReadBytes(int n) {
        // Each successful Fill starts the guard time anew, so the limit applies to a pause between
        // bytes and not to the whole wait.
        while (Pending.size() < n && Fill()) {
        }
        // One read may bring more than was asked for; the surplus stays in Pending for the next
        // call. For example, with "\r\r@" pending, ReadBytes(1) returns the first CR and leaves
        // "\r@".
        QByteArray out = Pending.left(n);
        Pending.remove(0, out.size());
        return out;
    }

    // Everything up to and including the next CR.
    QByteArray ReadThroughCr() {
        int at;
        while ((at = Pending.indexOf('\r')) < 0)
            if (!Fill())
                return Pending;
        // The CR belongs to the result, hence at + 1: for "ab\rcd" at is 2, three bytes are
        // returned and "cd" stays pending.
        QByteArray out = Pending.left(at + 1);
        Pending.remove(0, at + 1);
        return out;
    }

    // The next line without its CR; a line feed left over from CR LF is skipped.
    QByteArray ReadLine() {
        // If nothing came within the guard time the array is empty, and it stays empty through the
        // steps below, so a missing reply shows up as a plain mismatch with an empty line.
        QByteArray line = ReadThroughCr();
        if (line.startsWith('\n'))
            line.remove(0, 1);
        line.chop(1);
        return line;
    }

    // Whether the line hung up (adapter gone), waiting at most the guard time.
    bool HungUp() {
        // poll reports POLLHUP and POLLERR without being asked for them. It also returns at once
        // for unread bytes, and the answer is then false if the line is still up, so tests first
        // read the replies they expect.
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, GuardMs) <= 0)
            return false;
        return (p.revents & (POLLHUP | POLLERR)) != 0;
    }

    // Asks the simulator to quit, and kills it only when it has not ended within the guard time.
    // Tests call this early when they want to look at what is left after the exit; the
    // destructor's second call then returns at the state check.
    void Stop() {
        ClosePort();
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.write("quit\n");
        if (!Process.waitForFinished(GuardMs))
            Process.kill();
        // After a kill this waits for the process to be really gone. After an orderly exit it
        // returns at once.
        Process.waitForFinished(GuardMs);
    }

    // Public because some tests act on the process itself, closing its input or terminating it.
    QProcess Process;
    // The path OpenPort opens, as the tool would. With --link it is the link and stays the same
    // across vanish and return; otherwise tests replace it with the path given in the answer to
    // "return".
    QString Port;
    // The pseudo-terminal device named at start-up, used to check where the link points. It is not
    // updated when the adapter returns.
    QString PtyPath;

private:
    // One wait and one read: true means that at least one byte was added to Pending. Timeout,
    // hang-up and read error all give false, which is what ends the loops in ReadBytes and
    // ReadThroughCr.
    bool Fill() {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, GuardMs) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::read(Fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        Pending.append(buffer, static_cast<int>(n));
        return true;
    }

    // -1 means closed. ClosePort and OpenPort are the only places that change it.
    int Fd = -1;
    QByteArray Pending;
};

// Builds a reply frame of a device at address 29: two digits of code, the fixed middle, then the
// data. "A6010001" becomes "[TA6R0029H00M010001]", and "99" without data becomes "[T99R0029H00M]".
// Replies from another address have to be written out in full.
QByteArray Reply(const char* codeAndData) {
    QByteArray text(codeAndData);
    return "[T" + text.left(2) + "R0029H00M" + text.mid(2) + "]";
}

// Upper case matters: the simulator's frames use it, and a request with lower-case digits is
// expected to be ignored.
QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

// Two bytes, high byte first, for values from 0 to 65535: 2000 is 0x07D0 and gives 07 D0.
QByteArray Word(int value) {
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

// The record's events without their time stamps, so tests can compare them exactly: "12.345 RX
// junk" becomes "RX junk". A malformed stamp replaces the whole result with one line naming it,
// which makes the comparison fail with the reason in view. A file that cannot be opened gives an
// empty list.
QStringList RecordedEvents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList events;
    const QRegularExpression stamp("^\\d+\\.\\d{3} ");
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // The line feed at the end of the file leaves an empty last piece, which is no event.
        if (raw.isEmpty())
            continue;
        QString line = QString::fromLatin1(raw);
        if (!stamp.match(line).hasMatch())
            return {"bad time stamp: " + line};
        events << line.mid(line.indexOf(' ') + 1);
    }
    return events;
}

} // namespace

// Each test starts a simulator of its own, so no device state passes from one to the next. That
// nothing more was sent is shown without a waiting time: the test makes the simulator send a known
// mark, "frame 99" for packets or "send 21" for the boot loader, and checks that this is the very
// next thing to arrive. Functions ending in _data supply the rows for the test of the same name.
class TestZt3Sim : public QObject {
    Q_OBJECT

private slots:
    void firstPollOfSessionBringsVersion();
    void addressFollowsRadioNumber();
    void loads_data();
    void loads();
    void writes_data();
    void writes();
    void radioWriteKeepsAddress();
    void ignoredFrames_data();
    void ignoredFrames();
    void defaults_data();
    void defaults();
    void replyShapes_data();
    void replyShapes();
    void recordsFramesBothWays();
    void bootLoaderRoundTrip_data();
    void bootLoaderRoundTrip();
    void leavingBootSpeed_data();
    void leavingBootSpeed();
    void missedAcknowledgement();
    void blockSupportAnswer_data();
    void blockSupportAnswer();
    void blockRoundTrip();
    void blockRefusals_data();
    void blockRefusals();
    void blockFaults_data();
    void blockFaults();
    void lateAnswersQueueInOrder();
    void identification_data();
    void identification();
    void shortRead();
    void corruptedReadBack();
    void vanishAfterCommand();
    void vanishAndReturnKeepLinkPath();
    void survivesEndOfControlInput();
    void controlErrors();
};

// The first poll draws two frames, the poll's own reply and then the version. 322E3037 is the text
// "2.07" in hexadecimal, as given by --version.
void TestZt3Sim::firstPollOfSessionBringsVersion() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--version", "2.07"}));
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    QCOMPARE(sim.ReadLine(), Reply("CB322E3037"));
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    // A poll within the session brings no second version: the next line is the sentinel.
    sim.Control("frame 99");
    QCOMPARE(sim.ReadLine(), Reply("99"));
}

// Radio 3 listens at 2B, so the poll to 29 must go unanswered. No separate check is needed: had it
// been answered, that reply would have been the first line read, in place of the one from 002B.
void TestZt3Sim::addressFollowsRadioNumber() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--radio", "3"}));
    sim.SendFrame("[R29T03H]");
    sim.SendFrame("[R2BT03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R002BH00M02]"));
    QCOMPARE(sim.Dump().first(), QString("RADIO 02 03 00 03 00 00 00 00 00"));
}

// Each row is one request and all the frames it brings, in order. An expected frame without its
// closing bracket is compared by its beginning only.
void TestZt3Sim::loads_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QStringList>("args"); // beyond --no-link

    // The reply leaves out the radio number that the dump shows as second byte. The dump's 02 01
    // 00 03 and so on arrives here as 02 00 03, with a 00 at the end keeping the length at nine
    // bytes.
    QTest::newRow("radio setup") << QByteArray("[R29T20H]")
                                 << QByteArrayList{Reply("A8020003000000000000")} << QStringList();
    QTest::newRow("band assignments")
        << QByteArray("[R29T0AH]") << QByteArrayList{Reply("A200000000000000000000000000")}
        << QStringList();
    // Relay sources are numbered through: 1 to 12 are the antennas, 13 to 20 the segments. By
    // default antenna n has bit n - 1 of the mask, so antenna 12 (0C) gives 0800, while segment 8
    // is source 20 (14) and has no relay.
    QTest::newRow("relays of antenna 1")
        << QByteArray("[R29T0FH01]") << QByteArrayList{Reply("A6010001")} << QStringList();
    QTest::newRow("relays of antenna 12")
        << QByteArray("[R29T0FH0C]") << QByteArrayList{Reply("A60C0800")} << QStringList();
    QTest::newRow("relays of segment 8")
        << QByteArray("[R29T0FH14]") << QByteArrayList{Reply("A6140000")} << QStringList();

    // A request for 00 brings all twelve names, one frame each: the number as a byte, then the
    // text filled up with spaces to ten characters. "Antenna 1" gets one space, "Antenna 12" fits
    // exactly.
    QByteArrayList names;
    for (int n = 1; n <= 12; ++n)
        names << Reply("D1" +
                       Hex(QByteArray(1, char(n)) +
                           QByteArray("Antenna " + QByteArray::number(n)).leftJustified(10)));
    QTest::newRow("antenna names") << QByteArray("[R29T4DH00]") << names << QStringList();
    // Twelve frames, far more than the adapter's buffer of 62 bytes, held and handed over in
    // batches: nothing lost, nothing out of order.
    QTest::newRow("antenna names through an adapter's latency timer")
        << QByteArray("[R29T4DH00]") << names << QStringList{"--latency-ms", "4"};
    QTest::newRow("antenna names, paced, through an adapter's latency timer")
        << QByteArray("[R29T4DH00]") << names << QStringList{"--pace", "--latency-ms", "4"};

    // The factory limits of bands 1 to 12, indexed by n - 1. The first, 2000, is expected as AA 01
    // 07D0.
    const int limits[] = {2000,  4000,  4000,  5450,  7300,  10150,
                          14350, 18168, 21450, 24990, 29700, 54000};
    QByteArrayList limitReplies;
    for (int n = 1; n <= 12; ++n)
        limitReplies << Reply("AA" + Hex(QByteArray(1, char(n)) + Word(limits[n - 1])));
    QTest::newRow("band limits") << QByteArray("[R29T1BH00]") << limitReplies << QStringList();

    // Just the start of each frame is given, up to the segment number; the single digit after "M0"
    // is enough for 1 to 8.
    QByteArrayList segments;
    for (int n = 1; n <= 8; ++n)
        segments << "[TB0R0029H00M0" + QByteArray::number(n);
    QTest::newRow("segments") << QByteArray("[R29T22H00]") << segments << QStringList();
}

void TestZt3Sim::loads() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArrayList, replies);
    QFETCH(QStringList, args);
    Sim sim;
    QVERIFY(sim.Start(QStringList{"--no-link"} + args));
    sim.SendFrame(request);
    for (const QByteArray& expected : replies) {
        QByteArray line = sim.ReadLine();
        // The closing bracket in the expected text decides between a full comparison and one of
        // the beginning.
        if (expected.endsWith(']')) {
            QCOMPARE(line, expected);
        } else {
            QVERIFY2(line.startsWith(expected), line.constData());
        }
    }
    // Catches a surplus frame after the last expected reply, for instance a thirteenth name.
    sim.Control("frame 99");
    QCOMPARE(sim.ReadLine(), Reply("99"));
}

// Each row gives a write, its acknowledgement, the dump line that the new value would produce and
// how many dump lines differ afterwards. The dump line must not be true of the factory state,
// since the test checks that first.
void TestZt3Sim::writes_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("dumpLine");
    QTest::addColumn<int>("changedLines"); // 0: acknowledged, but the old value stays
    QTest::addColumn<QStringList>("simArgs");

    QTest::newRow("radio setup") << QByteArray("[R29T21H020202035E01000104]") << Reply("A9")
                                 << "RADIO 02 02 02 03 5E 01 00 01 04" << 1 << QStringList();
    // The acknowledgement repeats the twelve values behind a leading 00. The dump is decimal, so
    // the last value, 14 in the frame, appears as 20.
    QTest::newRow("band assignments")
        << QByteArray("[R29T09H000102030405060708090A14]") << Reply("A300000102030405060708090A14")
        << "BAND 12 20" << 11 << QStringList(); // band 1 stays 0
    // The data is the antenna number 03 and then "Dipole" filled up with spaces to ten characters.
    QTest::newRow("antenna name") << QByteArray("[R29T4EH034469706F6C6520202020]")
                                  << Reply("D2034469706F6C6520202020")
                                  << "NAME 3 4469706F6C6520202020" << 1 << QStringList();
    // Source 0D is 13, the first one after the twelve antennas.
    QTest::newRow("relay mask") << QByteArray("[R29T0EH0D0800]") << Reply("A70D0800")
                                << "RELAY 13 0800" << 1 << QStringList();
    // 07D1 is 2001, one above the factory value of 2000, so even the smallest change must show.
    QTest::newRow("band limit") << QByteArray("[R29T1CH0107D1]") << Reply("AB0107D1")
                                << "LIMIT 1 2001" << 1 << QStringList();
    // Segment 8 gets two words: 36B0 is 14000 and 36F6 is 14070.
    QTest::newRow("segment") << QByteArray("[R29T23H0836B036F6]") << Reply("B10836B036F6")
                             << "SEGMENT 8 14000 14070" << 1 << QStringList();
    // With --keep-values the write is acknowledged as usual but not carried out. The same dump
    // line must therefore be absent afterwards, and no line may differ.
    QTest::newRow("band limit, values kept") << QByteArray("[R29T1CH0107D1]") << Reply("AB0107D1")
                                             << "LIMIT 1 2001" << 0 << QStringList{"--keep-values"};
    QTest::newRow("antenna name, values kept")
        << QByteArray("[R29T4EH034469706F6C6520202020]") << Reply("D2034469706F6C6520202020")
        << "NAME 3 4469706F6C6520202020" << 0 << QStringList{"--keep-values"};
}

void TestZt3Sim::writes() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, dumpLine);
    QFETCH(int, changedLines);
    QFETCH(QStringList, simArgs);
    Sim sim;
    QVERIFY(sim.Start(QStringList{"--no-link"} + simArgs));
    QStringList before = sim.Dump();
    // Without this check a value that was there from the start would pass for a successful write.
    QVERIFY(!before.contains(dumpLine));
    sim.SendFrame(request);
    QCOMPARE(sim.ReadLine(), reply);
    // Taken only after the acknowledgement was read, so the write has been handled by then.
    QStringList after = sim.Dump();
    QCOMPARE(after.contains(dumpLine), changedLines > 0);
    // Nothing but the written item changed.
    QCOMPARE(after.size(), before.size());
    // Lines are compared by position. The size check above makes the index valid for both lists,
    // as QCOMPARE leaves the test if they differ.
    int changed = 0;
    for (int i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    QCOMPARE(changed, changedLines);
}

// The written setup holds 04 where the radio number stands, yet both replies are expected from
// 0029: the address a device answers at does not follow this write. The loaded setup again comes
// without the radio number and with 00 at its end.
void TestZt3Sim::radioWriteKeepsAddress() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link"}));
    sim.SendFrame("[R29T21H020402035E01000104]");
    QCOMPARE(sim.ReadLine(), Reply("A9"));
    sim.SendFrame("[R29T20H]");
    QCOMPARE(sim.ReadLine(), Reply("A80202035E0100010400"));
}

// The rows are numbers just outside their range (antenna 0 and 13, relay source 0 and 21, segment
// 9), data of the wrong length (11 assignments instead of 12, a radio setup of 8 bytes instead of
// 9), malformed frames, and frames for somebody else.
void TestZt3Sim::ignoredFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("name of antenna 13") << QByteArray("[R29T4EH0D41]");
    QTest::newRow("name of antenna 0") << QByteArray("[R29T4EH0041]");
    QTest::newRow("relay source 21") << QByteArray("[R29T0EH150001]");
    QTest::newRow("relay source 0") << QByteArray("[R29T0EH000001]");
    QTest::newRow("load relay source 21") << QByteArray("[R29T0FH15]");
    QTest::newRow("band limit 13") << QByteArray("[R29T1CH0D0001]");
    QTest::newRow("segment 9") << QByteArray("[R29T23H0900010002]");
    QTest::newRow("11 assignments") << QByteArray("[R29T09H0102030405060708090A0B]");
    QTest::newRow("8-byte radio setup") << QByteArray("[R29T21H0202035E01000104]");
    QTest::newRow("defaults group 7") << QByteArray("[R29T08H07]");
    QTest::newRow("defaults group 0") << QByteArray("[R29T08H00]");
    QTest::newRow("lower-case digits") << QByteArray("[R29T1CH0107d1]");
    QTest::newRow("no closing bracket") << QByteArray("[R29T1CH0107D1");
    QTest::newRow("odd digit count") << QByteArray("[R29T1CH0107D]");
    QTest::newRow("text after bracket") << QByteArray("[R29T1CH0107D1]x");
    QTest::newRow("no opening bracket") << QByteArray("R29T1CH0107D1]");
    QTest::newRow("other address") << QByteArray("[R2AT1CH0107D1]");
    QTest::newRow("poll to other address") << QByteArray("[R2AT03H]");
    QTest::newRow("reply-shaped line") << QByteArray("[T87R0029H00M02]");
}

// Two things must hold: no answer, shown by the mark arriving first, and no effect, shown by equal
// dumps. A frame that changed a value silently would pass the first check alone.
void TestZt3Sim::ignoredFrames() {
    QFETCH(QByteArray, frame);
    Sim sim;
    QVERIFY(sim.Start({"--no-link"}));
    QStringList before = sim.Dump();
    sim.SendFrame(frame);
    sim.Control("frame 99");
    QCOMPARE(sim.ReadLine(), Reply("99"));
    QCOMPARE(sim.Dump(), before);
}

// For each group of values there is a write that moves it away from the factory state, the request
// that restores it and the dump line of the factory value. The last digit of the restore request
// is the group number, which the reply repeats after A1.
void TestZt3Sim::defaults_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QByteArray>("restore");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("dumpLine");

    QTest::newRow("1 radio") << QByteArray("[R29T21H020402035E01000104]")
                             << QByteArray("[R29T08H01]") << Reply("A101")
                             << "RADIO 02 01 00 03 00 00 00 00 00";
    // This is the one group whose reply also carries the restored values after the group number.
    QTest::newRow("2 assignments")
        << QByteArray("[R29T09H0102030405060708090A0B0C]") << QByteArray("[R29T08H02]")
        << Reply("A102000000000000000000000000") << "BAND 12 0";
    QTest::newRow("3 names") << QByteArray("[R29T4EH0C41]") << QByteArray("[R29T08H03]")
                             << Reply("A103") << "NAME 12 416E74656E6E61203132";
    QTest::newRow("4 relays") << QByteArray("[R29T0EH010FFF]") << QByteArray("[R29T08H04]")
                              << Reply("A104") << "RELAY 1 0001";
    // FFFF is the highest value a word can hold; restoring must bring back 54000.
    QTest::newRow("5 band limits") << QByteArray("[R29T1CH0CFFFF]") << QByteArray("[R29T08H05]")
                                   << Reply("A105") << "LIMIT 12 54000";
    QTest::newRow("6 segments") << QByteArray("[R29T23H0100010002]") << QByteArray("[R29T08H06]")
                                << Reply("A106") << "SEGMENT 1 1800 1850";
}

void TestZt3Sim::defaults() {
    QFETCH(QByteArray, change);
    QFETCH(QByteArray, restore);
    QFETCH(QByteArray, reply);
    QFETCH(QString, dumpLine);
    Sim sim;
    QVERIFY(sim.Start({"--no-link"}));
    QStringList factory = sim.Dump();
    sim.SendFrame(change);
    // Reading the acknowledgement makes sure the change is done before the dump, and takes it out
    // of the way of the restore reply read further down.
    sim.ReadLine();
    // Shows that the write really moved the value; otherwise restoring would have nothing to
    // prove.
    QVERIFY(!sim.Dump().contains(dumpLine));
    sim.SendFrame(restore);
    QCOMPARE(sim.ReadLine(), reply);
    QVERIFY(sim.Dump().contains(dumpLine));
    // The full comparison shows that the restore request brought back the whole group and left the
    // others alone.
    QCOMPARE(sim.Dump(), factory);
}

// Most variations are tried as a command-line option or as a control command while running. A
// non-empty switchCommand is sent before the request; frameEnd is what must follow each frame.
void TestZt3Sim::replyShapes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("switchCommand");
    QTest::addColumn<QByteArray>("frameEnd");
    QTest::addColumn<bool>("junkFirst");

    QTest::newRow("plain") << QStringList{} << QString() << QByteArray("\r") << false;
    QTest::newRow("crlf flag") << QStringList{"--crlf"} << QString() << QByteArray("\r\n") << false;
    QTest::newRow("crlf command") << QStringList{} << "crlf on" << QByteArray("\r\n") << false;
    QTest::newRow("split flag") << QStringList{"--split"} << QString() << QByteArray("\r") << false;
    QTest::newRow("delay command") << QStringList{} << "delay 30" << QByteArray("\r") << false;
    QTest::newRow("garbage flag") << QStringList{"--garbage"} << QString() << QByteArray("\r")
                                  << true;
    QTest::newRow("garbage command") << QStringList{} << "garbage on" << QByteArray("\r") << true;
}

// Works on raw bytes, because ReadLine would hide a line feed after the CR and fail to show
// garbage as such.
void TestZt3Sim::replyShapes() {
    QFETCH(QStringList, args);
    QFETCH(QString, switchCommand);
    QFETCH(QByteArray, frameEnd);
    QFETCH(bool, junkFirst);
    Sim sim;
    QVERIFY(sim.Start(QStringList{"--no-link"} + args));
    if (!switchCommand.isEmpty())
        QCOMPARE(sim.Control(switchCommand), QStringList{"OK"});
    sim.SendFrame("[R29T0FH02]");
    sim.Control("frame 99");
    const QByteArray frame = Reply("A6020002") + frameEnd;
    // The mark gets the same ending as the reply, since the chosen shape applies to every frame
    // sent.
    const QByteArray sentinel = Reply("99") + frameEnd;
    QByteArray received;
    // Read one byte at a time, the data stops exactly at the end of the mark, so the comparison
    // below covers all bytes up to there with nothing beyond. An empty read means the guard time
    // ran out.
    while (!received.endsWith(sentinel)) {
        QByteArray more = sim.ReadBytes(1);
        QVERIFY2(!more.isEmpty(), received.toHex().constData());
        received += more;
    }
    if (!junkFirst) {
        QCOMPARE(received, frame + sentinel);
        return;
    }
    // The garbage must end with a CR before the real frame. A reader that splits at CR then loses
    // only the garbage and still gets the frame whole.
    QVERIFY(received.contains("\r" + frame));
    QByteArray junk = received.left(received.indexOf(frame));
    QVERIFY(junk.size() > 300);
    // The garbage has to be nasty enough to test a reader: bytes with the high bit set, and here
    // below control characters smaller than CR.
    QVERIFY(std::any_of(junk.begin(), junk.end(), [](char c) { return quint8(c) >= 0x80; }));
    QVERIFY(std::any_of(junk.begin(), junk.end(), [](char c) { return c > 0 && c < 0x0D; }));
}

// --silent suppresses the answers but not the receiving, so the unanswered frames must be in the
// record as well. Frames for another address and text that is no frame are recorded too, each
// without its CR.
void TestZt3Sim::recordsFramesBothWays() {
    QTemporaryDir dir;
    QString record = dir.filePath("record.txt");
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--record", record, "--silent"}));
    sim.SendFrame("[R29T03H]");
    sim.SendFrame("[R2AT03H]");
    sim.SendFrame("junk");
    QCOMPARE(sim.Control("silent off"), QStringList{"OK"});
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    // The session began with the unanswered poll, but its version is still owed.
    QCOMPARE(sim.ReadLine(), Reply("CB312E3130"));
    // The simulator has ended before its record is read, so the file is complete.
    sim.Stop();
    QCOMPARE(RecordedEvents(record),
             (QStringList{"RX [R29T03H]", "RX [R2AT03H]", "RX junk", "RX [R29T03H]",
                          "TX [T87R0029H00M02]", "TX [TCBR0029H00M312E3130]"}));
}

void TestZt3Sim::bootLoaderRoundTrip_data() {
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("latencyMs"); // the adapter's latency timer; 0: none
    QTest::newRow("unpaced") << false << 0;
    QTest::newRow("paced") << true << 0;
    QTest::newRow("paced, through an adapter's latency timer") << true << 1;
}

// A full programming pass: enter the loader by speed, fill the page buffer, write the page, read
// it back, leave with "E". The result is checked three ways, through the loader's own read
// command, the flash image and the record.
void TestZt3Sim::bootLoaderRoundTrip() {
    QFETCH(bool, paced);
    QFETCH(int, latencyMs);
    QTemporaryDir dir;
    QString record = dir.filePath("record.txt");
    QString flashOut = dir.filePath("flash.bin");
    QStringList args{"--no-link", "--announce-delay-ms", "0",     "--record",
                     record,      "--flash-out",         flashOut};
    if (paced)
        args << "--pace";
    if (latencyMs)
        args << "--latency-ms" << QString::number(latencyMs);
    Sim sim;
    QVERIFY(sim.Start(args));
    QVERIFY(sim.SetBaud(B19200));
    QCOMPARE(sim.ReadBytes(1), QByteArray("@"));
    QStringList boot = sim.Dump();
    QCOMPARE(boot.mid(boot.size() - 2), (QStringList{"BAUD 19200", "MODE BOOT"}));

    QByteArray page;
    // As 7 is odd, the 256 steps give each byte value once, so a swapped or lost byte shows. One
    // of them is FF, at i = 36 (36 * 7 + 3 = 255), which the count of erased bytes below has to
    // allow for.
    for (int i = 0; i < 256; ++i)
        page.append(char((i * 7 + 3) & 0xFF));
    page[5] = '\r'; // a CR inside the data is data, not an acknowledgement
    // Sends one command and waits for its acknowledgement, a single CR. Waiting each time means
    // that a lost one is noticed at the command concerned.
    auto command = [&](const QByteArray& bytes) {
        sim.Write(bytes);
        return sim.ReadBytes(1) == "\r";
    };
    QVERIFY(command("P"));
    QVERIFY(command("e"));
    // The length is given because the data contains zero bytes, at which a plain string conversion
    // would stop.
    QVERIFY(command(QByteArray("A\x00\x00", 3)));
    // "c" takes the low byte of a word and "C" the high byte; the address moves on after each
    // pair, so one "A" serves all 128 words.
    for (int i = 0; i < 256; i += 2) {
        QVERIFY(command("c" + page.mid(i, 1)));
        QVERIFY(command("C" + page.mid(i + 1, 1)));
    }
    // Loading moved the address on, so it is set again before "m" writes the buffer to the page.
    QVERIFY(command(QByteArray("A\x01\x00", 3))); // word 0x100: the page at byte 0x200
    QVERIFY(command("m"));
    QVERIFY(command("L"));
    // One word before the page, byte 0x1FE. The 130 words read from there are 2 erased bytes, the
    // 256 of the page and 2 erased bytes after it, so a page written one word off would show.
    QVERIFY(command(QByteArray("A\x00\xFF", 3)));
    QByteArray readBack;
    for (int i = 0; i < 130; ++i) {
        sim.Write("R");
        QByteArray word = sim.ReadBytes(2);
        QCOMPARE(word.size(), 2);
        // "R" sends the high byte first, while the flash holds the low byte first, hence the swap.
        readBack += word.right(1) + word.left(1);
    }
    QCOMPARE(readBack, QByteArray(2, '\xFF') + page + QByteArray(2, '\xFF'));
    // No answer is awaited: without --bl-identify, "E" is not acknowledged, as the record check at
    // the end confirms.
    sim.Write("E");
    sim.SetBaud(B57600);
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    QCOMPARE(sim.Dump().last(), QString("MODE PACKET"));

    QFile flash(flashOut);
    QVERIFY(flash.open(QIODevice::ReadOnly));
    QByteArray image = flash.readAll();
    QCOMPARE(image.size(), 65536);
    QCOMPARE(image.mid(0x200, 256), page);
    // Everything outside the page must still be erased. The page holds one FF itself, so the
    // expected number is 65536 - 256 + 1.
    QCOMPARE(image.count('\xFF'), 65536 - 256 + page.count('\xFF'));

    QStringList events = RecordedEvents(record);
    // A command and its operands make one record entry: "c" with page[0] is 63 03, "C" with
    // page[1] is 43 0A.
    QStringList start{"BTX 40", "BRX 50",    "BTX 0D", "BRX 65",    "BTX 0D", "BRX 41 00 00",
                      "BTX 0D", "BRX 63 03", "BTX 0D", "BRX 43 0A", "BTX 0D"};
    QCOMPARE(events.mid(0, start.size()), start);
    QVERIFY(events.contains("BRX 41 01 00"));
    QVERIFY(events.contains("BRX 6D"));
    QCOMPARE(events.count("BRX 52"), 130);
    QVERIFY(events.contains("BTX FF FF"));
    // These three entries follow each other directly, so nothing was sent between "E" and the
    // reply to the poll.
    QCOMPARE(events.mid(events.indexOf("BRX 45"), 3),
             (QStringList{"BRX 45", "RX [R29T03H]", "TX [T87R0029H00M02]"}));
}

void TestZt3Sim::leavingBootSpeed_data() {
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("unplugged"); // the adapter vanishes and returns, else 57600 baud
    QTest::newRow("button never pressed") << false << false;
    QTest::newRow("boot loader announced") << true << false;
    QTest::newRow("button never pressed, adapter unplugged") << false << true;
    QTest::newRow("boot loader announced, adapter unplugged") << true << true;
}

// Leaving 19200 baud, by the tool or by an adapter pulled out and put back: a device whose
// Program button was never pressed answers packets again; one whose boot loader announced
// itself stays in it until "E".
void TestZt3Sim::leavingBootSpeed() {
    QFETCH(bool, announced);
    QFETCH(bool, unplugged);
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce"}));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write("L"); // the speed is read before received bytes are handled
    // With --no-announce there is no "@" to wait for. This answer is the proof that the simulator
    // has noticed 19200 baud before the test goes on.
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    if (announced) {
        QCOMPARE(sim.Control("announce"), QStringList{"OK"});
        QCOMPARE(sim.ReadBytes(1), QByteArray("@"));
    }
    if (unplugged) {
        QCOMPARE(sim.Control("vanish"), QStringList{"OK"});
        QVERIFY(sim.HungUp());
        // The answer is PORT, PTY, OK. value() gives an empty string for a missing line, so a
        // short answer fails the check and does not crash the test.
        const QStringList back = sim.Control("return");
        QCOMPARE(back.value(2), QString("OK"));
        sim.Port = back.value(0).mid(5);
        QVERIFY(sim.OpenPort()); // at 57600 baud
    } else {
        QVERIFY(sim.SetBaud(B57600));
    }
    sim.SendFrame("[R29T03H]");
    if (announced) {
        // The boot loader takes the "R" of the frame as a read command.
        QCOMPARE(sim.ReadBytes(2), QByteArray("\xFF\xFF"));
        QCOMPARE(sim.Dump().last(), QString("MODE BOOT"));
    } else {
        QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
        QCOMPARE(sim.Dump().last(), QString("MODE PACKET"));
    }
}

// The option makes the loader omit its second acknowledgement. "P" gets the first, "e" gets none,
// and the single CR after "eL" is that of "L". If "e" had been answered as well, a second CR would
// stand where the "!" (hexadecimal 21) is expected.
void TestZt3Sim::missedAcknowledgement() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--bl-miss-ack", "2"}));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write("P");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    sim.Write("eL");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    QCOMPARE(sim.Control("send 21"), QStringList{"OK"});
    QCOMPARE(sim.ReadBytes(1), QByteArray("!"));
}

void TestZt3Sim::blockSupportAnswer_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answer"); // to "b"; empty: none
    QTest::newRow("default: unknown") << QStringList() << QByteArray();
    QTest::newRow("silent") << QStringList{"--bl-block", "silent"} << QByteArray();
    // The size follows the "Y" as a word, high byte first: 256 is 01 00.
    QTest::newRow("256") << QStringList{"--bl-block", "256"} << QByteArray("Y\x01\x00", 3);
    // Both size bytes equal CR here, so a reader that takes any CR for an acknowledgement would go
    // wrong.
    QTest::newRow("0x0D0D") << QStringList{"--bl-block", "0x0D0D"} << QByteArray("Y\r\r");
    QTest::newRow("no") << QStringList{"--bl-block", "no"} << QByteArray("N");
    QTest::newRow("?") << QStringList{"--bl-block", "?"} << QByteArray("?");
}

// "b" gets the answer the options give; an unknown "b" goes unanswered, and the next command
// is served as before.
void TestZt3Sim::blockSupportAnswer() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answer);
    Sim sim;
    QVERIFY(sim.Start(QStringList{"--no-link", "--no-announce"} + options));
    QVERIFY(sim.SetBaud(B19200));
    // "L" goes out together with "b", so its CR marks the end of the answer. If there is no
    // answer, that CR is all that arrives.
    sim.Write("bL");
    QCOMPARE(sim.ReadBytes(answer.size() + 1), answer + "\r");
}

// Blocks written with "B" from one address on, read back with "g": the address moves on by
// itself, the bytes come back in address order, and the flash holds them.
void TestZt3Sim::blockRoundTrip() {
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--bl-block", "256", "--record", record}));
    QVERIFY(sim.SetBaud(B19200));
    QByteArray data;
    // 512 bytes hold each value twice, before one of them is replaced by CR below; as in the page
    // test, a CR within the data must not be taken for anything else.
    for (int i = 0; i < 512; ++i)
        data.append(char((i * 13 + 5) & 0xFF));
    data[7] = '\r';
    sim.Write("e");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    sim.Write(QByteArray("A\x00\x80", 3)); // word 0x80: byte 0x100
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    // "A" is not sent again between the blocks: the second must land at byte 0x200 by itself.
    for (int block = 0; block < 2; ++block) {
        // "B", the size as two bytes with the high one first, "F" for flash, then the data. The
        // literal is split because F is a hexadecimal digit and would otherwise be read as part of
        // the \x00 before it.
        sim.Write(QByteArray("B\x01\x00"
                             "F",
                             4) +
                  data.mid(block * 256, 256));
        QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    }
    // Word 0x7F is byte 0xFE. The 130 bytes (0x82) read from there are 2 erased ones and the first
    // 128 of the data.
    sim.Write(QByteArray("A\x00\x7F", 3)); // one word before
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    sim.Write(QByteArray("g\x00\x82"
                         "F",
                         4)); // 130 bytes
    QCOMPARE(sim.ReadBytes(130), QByteArray(2, '\xFF') + data.left(128));
    // The previous read ended at byte 0x180, which is offset 128 in the data, and this one goes on
    // there without a new address.
    sim.Write(QByteArray("g\x01\x00"
                         "F",
                         4)); // on from there
    QCOMPARE(sim.ReadBytes(256), data.mid(128, 256));
    const QString out = dir.filePath("flash.bin");
    QCOMPARE(sim.Control("dumpflash " + out), QStringList{"OK"});
    QFile flash(out);
    QVERIFY(flash.open(QIODevice::ReadOnly));
    const QByteArray bytes = flash.readAll();
    QCOMPARE(bytes.mid(0x100, 512), data);
    QCOMPARE(bytes.count('\xFF'), 65536 - 512 + data.count('\xFF'));
    const QStringList events = RecordedEvents(record);
    QVERIFY(events.contains("BRX 67 00 82 46"));
    // Both writes are recorded with their header and data in one entry.
    QCOMPARE(events.filter(QRegularExpression("^BRX 42 01 00 46 ")).size(), 2);
}

void TestZt3Sim::blockRefusals_data() {
    QTest::addColumn<QByteArray>("command");
    // 0x81 is 129, one above the block size of 128 given to the simulator. The data is sent all
    // the same, as a programmer would do before seeing the refusal.
    QTest::newRow("write above the block size") << QByteArray("B\x00\x81"
                                                              "F",
                                                              4) +
                                                       QByteArray(129, 'x');
    QTest::newRow("read above the block size") << QByteArray("g\x00\x81"
                                                             "F",
                                                             4);
    // The size is fine here; the "E" in place of "F" is what must be refused.
    QTest::newRow("write to the EEPROM") << QByteArray("B\x00\x02"
                                                       "E",
                                                       4) +
                                                QByteArray(2, 'x');
    QTest::newRow("read the EEPROM") << QByteArray("g\x00\x02"
                                                   "E",
                                                   4);
}

// What the loader cannot take is answered "?" and changes nothing.
void TestZt3Sim::blockRefusals() {
    QFETCH(QByteArray, command);
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--bl-block", "128"}));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write(command);
    QCOMPARE(sim.ReadBytes(1), QByteArray("?"));
    sim.Write("R"); // the address stayed at word 0, which is still erased
    QCOMPARE(sim.ReadBytes(2), QByteArray("\xFF\xFF"));
    sim.Write("R");
    QCOMPARE(sim.ReadBytes(2), QByteArray("\xFF\xFF"));
}

void TestZt3Sim::blockFaults_data() {
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QByteArray>("reply"); // to "B" of 4 bytes, then "g" of 4 bytes
    // The first acknowledgement is that of "A", so the second, which is left out, belongs to "B".
    // The reply then holds only the bytes of "g".
    QTest::newRow("no acknowledgement of B")
        << QStringList{"--bl-miss-ack", "2"} << QByteArray("\x11\x22\x33\x44");
    QTest::newRow("short g") << QStringList{"--bl-short-read", "1"} << QByteArray("\r\x11\x22\x33");
    // The option takes a byte address. The block begins at 0x100, so 0x102 is its third byte, and
    // 0x33 ^ 0x5A is 0x69.
    QTest::newRow("flipped byte in g")
        << QStringList{"--bl-corrupt", "0x102"} << QByteArray("\r\x11\x22\x69\x44", 5);
}

// The byte commands' fault switches apply to the block commands alike.
void TestZt3Sim::blockFaults() {
    QFETCH(QStringList, fault);
    QFETCH(QByteArray, reply);
    Sim sim;
    QVERIFY(sim.Start(QStringList{"--no-link", "--no-announce", "--bl-block", "256"} + fault));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write(QByteArray("A\x00\x80", 3));
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    sim.Write(QByteArray("B\x00\x04"
                         "F\x11\x22\x33\x44",
                         8));
    // Writing the block moved the address on, so it is set back before reading.
    sim.Write(QByteArray("A\x00\x80", 3));
    sim.Write(QByteArray("g\x00\x04"
                         "F",
                         4));
    // The second "A" is acknowledged between the two.
    QByteArray got = sim.ReadBytes(reply.size() + 1);
    QVERIFY2(got.size() == reply.size() + 1, got.toHex().constData());
    // Takes out the CR of the second "A". If "B" was acknowledged, its CR comes first and the one
    // to remove is at index 1; if not, it is at index 0.
    got.remove(reply.startsWith('\r') ? 1 : 0, 1);
    QCOMPARE(got, reply);
    // The "!" must come next, which shows that the fault left no stray bytes behind.
    QCOMPARE(sim.Control("send 21"), QStringList{"OK"});
    QCOMPARE(sim.ReadBytes(1), QByteArray("!"));
}

// A late answer to "b" leaves late, and the answers to the commands after it follow it in
// order; a page write's acknowledgement waits for its programming time.
void TestZt3Sim::lateAnswersQueueInOrder() {
    QTemporaryDir dir;
    const QString record = dir.filePath("record.txt");
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--bl-block", "256", "--bl-block-delay-ms",
                       "300", "--bl-page-ms", "100", "--record", record}));
    QVERIFY(sim.SetBaud(B19200));
    // "P" is sent without waiting for the answer to "b", which is held back by 300 ms. The CR must
    // not overtake it.
    sim.Write("bP");
    QCOMPARE(sim.ReadBytes(4), QByteArray("Y\x01\x00\r", 4));
    sim.Write(QByteArray("B\x00\x02"
                         "F\x01\x02",
                         6));
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    sim.Write("m");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
    // From the record's own clock: each answer's moment against its command's.
    QStringList events;
    // Read directly and not through RecordedEvents, which drops the time stamps needed here.
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const QByteArray& raw : file.readAll().split('\n'))
        if (!raw.isEmpty())
            events << QString::fromLatin1(raw);
    // The time stamp of the first event with this text, or -1 if there is none. The space in front
    // keeps the text from matching the tail of a longer word.
    const auto at = [&events](const QString& text) {
        for (const QString& event : events)
            if (event.endsWith(" " + text))
                return event.section(' ', 0, 0).toDouble();
        return -1.0;
    };
    QVERIFY2(at("BTX 59 01 00") - at("BRX 62") >= 300, qPrintable(events.join('|')));
    // The first CR in the record is the one for "P".
    QVERIFY2(at("BTX 59 01 00") <= at("BTX 0D"), qPrintable(events.join('|')));
    QVERIFY2(at("BRX 6D") > 0 && events.last().endsWith("BTX 0D"), qPrintable(events.join('|')));
    // The last event is the acknowledgement of "m". It must come at least 100 ms after the
    // command, the time set by --bl-page-ms.
    const double mAt = at("BRX 6D");
    QVERIFY(events.last().section(' ', 0, 0).toDouble() - mAt >= 100);
}

void TestZt3Sim::identification_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("software") << QByteArray("S") << QByteArray("AVRBOOT");
    QTest::newRow("software version") << QByteArray("V") << QByteArray("10");
    QTest::newRow("hardware version") << QByteArray("v") << QByteArray("?");
    QTest::newRow("programmer type") << QByteArray("p") << QByteArray("S");
    QTest::newRow("auto-increment") << QByteArray("a") << QByteArray("Y");
    QTest::newRow("devices") << QByteArray("t") << QByteArray("\x74\x00", 2);
    QTest::newRow("select device") << QByteArray("T\x74") << QByteArray("\r");
    QTest::newRow("signature") << QByteArray("s") << QByteArray("\x09\x96\x1E");
    QTest::newRow("exit, acknowledged") << QByteArray("E") << QByteArray("\r");
}

// With --bl-identify the loader answers a peer programmer's questions; without, they are
// unknown bytes as before and the next command is served.
void TestZt3Sim::identification() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    for (const bool identify : {true, false}) {
        Sim sim;
        QVERIFY(sim.Start(QStringList{"--no-link", "--no-announce", "--bl-block", "256"} +
                          (identify ? QStringList{"--bl-identify"} : QStringList())));
        QVERIFY(sim.SetBaud(B19200));
        // "E" is tried alone, since it leaves the loader and a following "L" could not serve as
        // the mark. Without --bl-identify it has no answer to wait for, so nothing is checked
        // then.
        if (command == "E") {
            sim.Write(command);
            if (identify)
                QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
            continue;
        }
        // The CR of "L" ends the answer. Without --bl-identify it must be the only byte, which
        // shows that the question was skipped and the next command still served.
        sim.Write(command + "L");
        const QByteArray expected = (identify ? answer : QByteArray()) + "\r";
        QCOMPARE(sim.ReadBytes(expected.size()), expected);
    }
}

// The option cuts the second read: the first "R" brings its two bytes, the second only one. The
// "!" directly after it proves that the missing byte is not just late.
void TestZt3Sim::shortRead() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--bl-short-read", "2"}));
    QVERIFY(sim.SetBaud(B19200));
    QCOMPARE(sim.Control("announce"), QStringList{"OK"});
    QCOMPARE(sim.ReadBytes(1), QByteArray("@"));
    sim.Write("R");
    QCOMPARE(sim.ReadBytes(2), QByteArray("\xFF\xFF"));
    sim.Write("R");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\xFF"));
    QCOMPARE(sim.Control("send 21"), QStringList{"OK"});
    QCOMPARE(sim.ReadBytes(1), QByteArray("!"));
}

void TestZt3Sim::corruptedReadBack() {
    QTemporaryDir dir;
    QString init = dir.filePath("init.bin");
    QFile file(init);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x11\x22\x33\x44", 4));
    // Closing writes the buffered bytes out before the simulator is started and loads the file.
    file.close();
    Sim sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce", "--flash-init", init, "--bl-corrupt", "0x3"}));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write("R");
    // The high byte comes first, so the flash bytes 11 22 arrive as 22 11. The damaged byte 3 is
    // the high byte of the next word and therefore leads the next answer.
    QCOMPARE(sim.ReadBytes(2), QByteArray("\x22\x11"));
    sim.Write("R");
    QCOMPARE(sim.ReadBytes(2), QByteArray("\x1E\x33", 2)); // 0x44 ^ 0x5A
    // The flash beyond the four bytes of the file counts as erased.
    sim.Write("R");
    QCOMPARE(sim.ReadBytes(2), QByteArray("\xFF\xFF"));
}

void TestZt3Sim::vanishAfterCommand() {
    QTemporaryDir dir;
    QString record = dir.filePath("record.txt");
    Sim sim;
    QVERIFY(
        sim.Start({"--no-link", "--no-announce", "--bl-vanish-after", "2", "--record", record}));
    QVERIFY(sim.SetBaud(B19200));
    sim.Write("Pe");
    // The adapter vanishes after the second command, but both acknowledgements must still arrive.
    // They are read before HungUp is asked, as unread bytes would wake its poll.
    QCOMPARE(sim.ReadBytes(2), QByteArray("\r\r"));
    QVERIFY(sim.HungUp());
    QStringList back = sim.Control("return");
    QCOMPARE(back.size(), 3);
    QCOMPARE(back.last(), QString("OK"));
    sim.Process.setReadChannel(QProcess::StandardOutput);
    QVERIFY(back[0].startsWith("PORT "));
    sim.Port = back[0].mid(5);
    QVERIFY(sim.OpenPort());
    // The device itself is still in its boot loader.
    QVERIFY2(sim.Dump().last() == "MODE BOOT", qPrintable(RecordedEvents(record).join('|')));
    // OpenPort left the line at 57600 baud, so the boot speed is set again before the loader is
    // spoken to.
    QVERIFY(sim.SetBaud(B19200));
    sim.Write("L");
    QCOMPARE(sim.ReadBytes(1), QByteArray("\r"));
}

// With --link the tool's path stays the same although the device behind it may change. The link
// must go away with the adapter, come back pointing to the device named in the answer, and be
// removed when the simulator ends.
void TestZt3Sim::vanishAndReturnKeepLinkPath() {
    QTemporaryDir dir;
    QString link = dir.filePath("ttyV0");
    Sim sim;
    QVERIFY(sim.Start({"--link", link}));
    QCOMPARE(sim.Port, link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.PtyPath);
    QCOMPARE(sim.Control("vanish"), QStringList{"OK"});
    QVERIFY(sim.HungUp());
    QVERIFY(!QFileInfo(link).isSymLink());
    QStringList back = sim.Control("return");
    QCOMPARE(back.value(0), "PORT " + link);
    QVERIFY(back.value(1).startsWith("PTY /dev/pts/"));
    QCOMPARE(back.value(2), QString("OK"));
    QCOMPARE(QFileInfo(link).symLinkTarget(), back.value(1).mid(4));
    // Port needs no update here, since the link has kept its name.
    QVERIFY(sim.OpenPort());
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    sim.Stop();
    QVERIFY(!QFileInfo(link).isSymLink());
}

// The end of the control input must not end the simulator, which goes on answering polls. It is
// stopped by a termination signal, and the normal exit status shows that it handled the signal: a
// process that the signal itself ends is reported as crashed. The removed link shows that it
// cleaned up.
void TestZt3Sim::survivesEndOfControlInput() {
    QTemporaryDir dir;
    QString link = dir.filePath("ttyV1");
    Sim sim;
    QVERIFY(sim.Start({"--link", link}));
    sim.Process.closeWriteChannel();
    sim.SendFrame("[R29T03H]");
    QCOMPARE(sim.ReadLine(), QByteArray("[T87R0029H00M02]"));
    sim.Process.terminate();
    QVERIFY(sim.Process.waitForFinished(GuardMs));
    QCOMPARE(sim.Process.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Unknown commands and bad arguments must be answered with ERR, not silence, for which Control
// would wait out the guard time. "send 4" fails because a byte needs two digits. The bytes for
// "frame" may be separated by spaces, and a code without data is allowed.
void TestZt3Sim::controlErrors() {
    Sim sim;
    QVERIFY(sim.Start({"--no-link"}));
    QVERIFY(sim.Control("bogus").value(0).startsWith("ERR"));
    QVERIFY(sim.Control("send 4").value(0).startsWith("ERR"));
    QVERIFY(sim.Control("crlf maybe").value(0).startsWith("ERR"));
    QVERIFY(sim.Control("latency fast").value(0).startsWith("ERR"));
    QCOMPARE(sim.Control("frame C9 5E"), QStringList{"OK"});
    QCOMPARE(sim.ReadLine(), Reply("C95E"));
    QCOMPARE(sim.Control("frame C8"), QStringList{"OK"});
    QCOMPARE(sim.ReadLine(), Reply("C8"));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestZt3Sim)
#include "tst_zt3sim.moc"
