// The port list: which ports are found, how their names travel through the list text, and when
// the periodic refresh looks at the system again.
#include "DeviceLink.h"
#include "LinkSupervisor.h"
#include "PortListCache.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QSerialPortInfo>
#include <QtTest>

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void namesSurviveTheListText_data();
    void namesSurviveTheListText();
    void oddNamesAreListedAndOpen();
    void systemPortsAsTheSerialLibrarySeesThem();
    void cacheLooksUpOnlyAfterAChange();
    void cacheSeesAPortComeAndGo();
    void cacheDropsAVirtualPortWhoseTerminalCloses();
};

void TestPortNames::namesSurviveTheListText_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"};
    QTest::newRow("quote, comma") << QStringList{"/dev/ttyX\"q", "/dev/ttyY,cm", "/dev/ttyZ"};
    QTest::newRow("blank") << QStringList{"/dev/my port", "/dev/b"};
    QTest::newRow("quotes only") << QStringList{"\"", "\"\"", "a\"\"b\""};
    QTest::newRow("quoted-looking") << QStringList{"\"/dev/a b\"", ",", " "};
}

// Whatever a port is called, it comes out of the list text as itself.
void TestPortNames::namesSurviveTheListText() {
    QFETCH(QStringList, names);
    QCOMPARE(PortNames::SplitPortNames(PortNames::JoinPortNames(names)), names);
}

void TestPortNames::oddNamesAreListedAndOpen() {
    TPtyPair pty;
    QTemporaryDir dev;
    const QStringList links = {dev.filePath("ttyX\"q"), dev.filePath("ttyY,cm"),
                               dev.filePath("ttyZ")};
    for (const QString& link : links)
        QVERIFY(QFile::link(pty.SlavePath(), link));
    const QStringList names = PortNames::SplitPortNames(PortNames::ListPortNames(dev.path()));
    for (const QString& link : links) {
        QVERIFY2(names.contains(link), qPrintable(names.join(" | ")));
        TDeviceLink deviceLink;
        TLinkSupervisor supervisor(deviceLink);
        QString error;
        QVERIFY2(supervisor.Connect(link, 0, &error), qPrintable(error));
        QVERIFY(deviceLink.Serial.Active());
    }
    QCOMPARE(PortNames::VirtualPorts(dev.path()).size(), links.size());
}

// The list is read from sysfs rather than through the serial port library, and must name the
// same devices.
void TestPortNames::systemPortsAsTheSerialLibrarySeesThem() {
    QStringList expected;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        expected << info.systemLocation();
    expected.sort();
    QStringList found = PortNames::SystemPorts();
    found.sort();
    QCOMPARE(found, expected);
}

void TestPortNames::cacheLooksUpOnlyAfterAChange() {
    TPtyPair pty;
    QTemporaryDir dev;
    int lookups = 0;
    TPortListCache cache({dev.path()}, [&] {
        ++lookups;
        return PortNames::VirtualPorts(dev.path());
    });
    QCOMPARE(cache.PortNamesText(), QString());
    if (!cache.Watching())
        QSKIP("no inotify here: every refresh looks the ports up");
    QCOMPARE(lookups, 1);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(cache.PortNamesText(), QString());
    QCOMPARE(lookups, 1);

    QVERIFY(QFile::link(pty.SlavePath(), dev.filePath("ttyNew")));
    QCOMPARE(cache.PortNamesText(), dev.filePath("ttyNew"));
    // One more look after a change, then quiet again.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(cache.PortNamesText(), dev.filePath("ttyNew"));
    QCOMPARE(lookups, 3);
}

void TestPortNames::cacheSeesAPortComeAndGo() {
    TPtyPair pty;
    QTemporaryDir dev;
    TPortListCache cache(dev.path());
    const QString link = dev.filePath("ttyVcome");
    QVERIFY(!PortNames::SplitPortNames(cache.PortNamesText()).contains(link));
    QVERIFY(QFile::link(pty.SlavePath(), link));
    QVERIFY(PortNames::SplitPortNames(cache.PortNamesText()).contains(link));
    QVERIFY(QFile::remove(link));
    QVERIFY(!PortNames::SplitPortNames(cache.PortNamesText()).contains(link));
    // The same text as a full look-up, once settled.
    QCOMPARE(cache.PortNamesText(), PortNames::ListPortNames(dev.path()));
}

void TestPortNames::cacheDropsAVirtualPortWhoseTerminalCloses() {
    // A terminal opened elsewhere at that moment (the suite runs tests side by side) may be
    // given the closed one's number, which brings the link back to life: such a round proves
    // nothing and is done again.
    for (int round = 0; round < 5; ++round) {
        TPtyPair pty;
        QTemporaryDir dev;
        TPortListCache cache(dev.path());
        const QString link = dev.filePath("ttyVgone");
        QVERIFY(QFile::link(pty.SlavePath(), link));
        QVERIFY(PortNames::SplitPortNames(cache.PortNamesText()).contains(link));
        QVERIFY(PortNames::SplitPortNames(cache.PortNamesText()).contains(link));
        pty.Close(); // the link stays, its terminal is gone
        const bool listed = PortNames::SplitPortNames(cache.PortNamesText()).contains(link);
        if (QFileInfo::exists(pty.SlavePath()))
            continue;
        QVERIFY(!listed);
        return;
    }
    QSKIP("each closed terminal's number was taken again at once");
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
