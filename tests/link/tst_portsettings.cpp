// The settings the port puts on the line, read back from a pseudo-terminal: the packet speed,
// the boot loader's speed, each at the open and when the firmware update switches the open
// port, always 8 data bits, no parity, one stop bit, no flow control, raw bytes; and set again
// when another program that was closing the device gives it its former settings back.
#include "PtyPair.h"
#include "SerialPort.h"
#include "TermiosLine.h"

#include <QtTest>

#include <termios.h>

class TestPortSettings : public QObject {
    Q_OBJECT
private slots:
    void speedReachesTheLine_data();
    void speedReachesTheLine();
    void settingsGivenBackByAnotherAreSetAgain_data();
    void settingsGivenBackByAnotherAreSetAgain();
};

void TestPortSettings::speedReachesTheLine_data() {
    QTest::addColumn<int>("openAt");
    QTest::addColumn<int>("switchTo"); // 0: no switch while open
    QTest::addColumn<int>("expected"); // the termios speed constant
    QTest::newRow("opened at 57600") << 57600 << 0 << int(B57600);
    QTest::newRow("opened at 19200") << 19200 << 0 << int(B19200);
    QTest::newRow("switched to 19200 while open") << 57600 << 19200 << int(B19200);
    QTest::newRow("switched back to 57600 while open") << 19200 << 57600 << int(B57600);
}

void TestPortSettings::speedReachesTheLine() {
    QFETCH(int, openAt);
    QFETCH(int, switchTo);
    QFETCH(int, expected);
    TPtyPair pty;
    // Whatever the line held before (a terminal's cooked settings, another program's framing)
    // is replaced at the open.
    termios before = pty.SlaveSettings();
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | IXOFF | ICRNL;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_oflag |= OPOST;
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    QVERIFY(pty.SetSlaveSettings(before));

    TSerialPort port;
    port.SetDevice(pty.SlavePath());
    QVERIFY(port.SetBaudRate(openAt));
    QString error;
    QVERIFY2(port.Open(&error), qPrintable(error));
    if (switchTo)
        QVERIFY(port.SetBaudRate(switchTo));

    const termios tio = pty.SlaveSettings();
    QCOMPARE(int(cfgetospeed(&tio)), expected);
    QCOMPARE(int(cfgetispeed(&tio)), expected);
    QCOMPARE(port.BaudRate(), switchTo ? switchTo : openAt);
    QCOMPARE(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), tcflag_t(0));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
}

// A serial server without lock files (ser2net -u) still closing the device as the port opens:
// some milliseconds later it gives the line the settings it found (a terminal's cooked ones),
// over ours. The port reads its settings back for a while after each change, sets them again,
// and says so once.
void TestPortSettings::settingsGivenBackByAnotherAreSetAgain_data() {
    QTest::addColumn<int>("switchTo");  // 0: no switch while open
    QTest::addColumn<int>("givenBack"); // times the other program gives its settings back
    QTest::addColumn<int>("expected");  // the termios speed constant
    QTest::newRow("nobody else") << 0 << 0 << int(B57600);
    QTest::newRow("just after the open") << 0 << 1 << int(B57600);
    QTest::newRow("just after the boot loader's speed") << 19200 << 1 << int(B19200);
    QTest::newRow("twice") << 0 << 2 << int(B57600);
}

void TestPortSettings::settingsGivenBackByAnotherAreSetAgain() {
    QFETCH(int, switchTo);
    QFETCH(int, givenBack);
    QFETCH(int, expected);
    TPtyPair pty;
    termios former = pty.SlaveSettings();
    former.c_iflag |= ICRNL | IXON;
    former.c_oflag |= OPOST | ONLCR;
    former.c_lflag |= ICANON | ECHO | ISIG;
    cfsetispeed(&former, B57600);
    cfsetospeed(&former, B57600);

    TSerialPort port;
    QSignalSpy advice(&port, &TSerialPort::Advice);
    port.SetDevice(pty.SlavePath());
    QString error;
    QVERIFY2(port.Open(&error), qPrintable(error));
    if (switchTo)
        QVERIFY(port.SetBaudRate(switchTo));
    for (int i = 0; i < givenBack; ++i) {
        QVERIFY(pty.SetSlaveSettings(former));
        QTRY_VERIFY_WITH_TIMEOUT((pty.SlaveSettings().c_lflag & ICANON) == 0, 3000);
    }
    if (givenBack == 0) {
        // Every read-back of the watch finds the line as it was set: nothing is said.
        int watchMs = 0;
        for (const int ms : TTermiosLine::kWatchMs)
            watchMs += ms;
        QTest::qWait(watchMs + 200);
        QCOMPARE(advice.size(), 0);
        return;
    }
    const termios tio = pty.SlaveSettings();
    QCOMPARE(int(cfgetospeed(&tio)), expected);
    QCOMPARE(int(cfgetispeed(&tio)), expected);
    QCOMPARE(tio.c_iflag & (IXON | ICRNL), tcflag_t(0));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(advice.size(), 1);
    const QString said = advice.first().first().toString();
    QVERIFY2(said.startsWith("Another program changed the settings of " + pty.SlavePath()) &&
                 said.contains("ser2net"),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(TestPortSettings)
#include "tst_portsettings.moc"
