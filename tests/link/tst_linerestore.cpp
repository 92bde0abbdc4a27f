// The line is given back as it was found: the close puts back the terminal settings that the
// open replaced (raw mode, speed, character size, the special characters), also after a speed
// change while open, so that a shell on a reused pseudo-terminal, or the next program, finds its
// own settings. A pseudo-terminal is claimed by the lock alone: no exclusive mode that a killed
// holder could leave behind.
#include "DeviceLink.h"
#include "PtyPair.h"

#include <QtTest>

#include <cstring>
#include <sys/ioctl.h>

namespace {

struct TLineSettings {
    termios Tio{};
    bool Read(int fd) { return tcgetattr(fd, &Tio) == 0; }
    bool operator==(const TLineSettings& other) const {
        return Tio.c_iflag == other.Tio.c_iflag && Tio.c_oflag == other.Tio.c_oflag &&
               Tio.c_cflag == other.Tio.c_cflag && Tio.c_lflag == other.Tio.c_lflag &&
               std::memcmp(Tio.c_cc, other.Tio.c_cc, sizeof Tio.c_cc) == 0 &&
               cfgetispeed(&Tio) == cfgetispeed(&other.Tio) &&
               cfgetospeed(&Tio) == cfgetospeed(&other.Tio);
    }
};

char* toString(const TLineSettings& s) {
    return qstrdup(QString::asprintf("iflag %o oflag %o cflag %o lflag %o speed %u/%u VMIN %u",
                                     unsigned(s.Tio.c_iflag), unsigned(s.Tio.c_oflag),
                                     unsigned(s.Tio.c_cflag), unsigned(s.Tio.c_lflag),
                                     unsigned(cfgetispeed(&s.Tio)), unsigned(cfgetospeed(&s.Tio)),
                                     unsigned(s.Tio.c_cc[VMIN]))
                       .toLatin1()
                       .constData());
}

// A shell's terminal: line editing, echo, signals, CR-NL mapping, output processing.
void Cooked(termios& tio) {
    tio.c_iflag = ICRNL | IXON | IUTF8;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VINTR] = 3;
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
}

// Another serial program's line: raw, 7 data bits, even parity, 2 stop bits, 9600 baud.
void Raw7E2(termios& tio) {
    cfmakeraw(&tio);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
}

} // namespace

class TestLineRestore : public QObject {
    Q_OBJECT
private slots:
    void settingsAreBackAfterClose_data();
    void settingsAreBackAfterClose();
    void pseudoTerminalIsNotLeftExclusive();
};

void TestLineRestore::settingsAreBackAfterClose_data() {
    QTest::addColumn<bool>("cooked");       // else raw, 7E2
    QTest::addColumn<int>("baudWhileOpen"); // 0: no change of speed while open
    QTest::newRow("a shell's terminal") << true << 0;
    QTest::newRow("a shell's terminal, firmware speed while open") << true << 19200;
    QTest::newRow("another program's raw 7E2 line") << false << 0;
    QTest::newRow("another program's raw 7E2 line, firmware speed while open") << false << 19200;
}

void TestLineRestore::settingsAreBackAfterClose() {
    QFETCH(bool, cooked);
    QFETCH(int, baudWhileOpen);
    TPtyPair pty;
    QVERIFY(!pty.SlavePath().isEmpty());
    const int other = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    TLineSettings before;
    QVERIFY(before.Read(other));
    cooked ? Cooked(before.Tio) : Raw7E2(before.Tio);
    QVERIFY(tcsetattr(other, TCSANOW, &before.Tio) == 0);
    QVERIFY(before.Read(other)); // as the terminal holds them

    {
        TDeviceLink link;
        link.Serial.SetDevice(pty.SlavePath());
        QString error;
        QVERIFY2(link.Serial.Open(&error), qPrintable(error));
        if (baudWhileOpen)
            QVERIFY(link.Serial.SetBaudRate(baudWhileOpen));
        TLineSettings open;
        QVERIFY(open.Read(other));
        QVERIFY2(!(open == before), "the open changed nothing: the test would prove nothing");
        QVERIFY(!(open.Tio.c_lflag & (ICANON | ECHO)));
        link.Serial.Close();
    }

    TLineSettings after;
    QVERIFY(after.Read(other));
    QCOMPARE(after, before);
    ::close(other);
}

void TestLineRestore::pseudoTerminalIsNotLeftExclusive() {
    TPtyPair pty;
    TDeviceLink link;
    link.Serial.SetDevice(pty.SlavePath());
    QString error;
    QVERIFY2(link.Serial.Open(&error), qPrintable(error));
    const int probe = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(probe >= 0); // root opens through an exclusive mode, so ask the terminal itself
    int exclusive = -1;
    QVERIFY(ioctl(probe, TIOCGEXCL, &exclusive) == 0);
    QCOMPARE(exclusive, 0);
    ::close(probe);
}

QTEST_GUILESS_MAIN(TestLineRestore)
#include "tst_linerestore.moc"
