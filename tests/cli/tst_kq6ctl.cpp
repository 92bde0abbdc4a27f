// kq6ctl against the device simulator over a pseudo-terminal: read gives the simulator's state,
// write changes only what differs and keeps a backup, refused files and diff send nothing that
// changes the device, flash leaves the image in the simulator's flash, and a device that
// vanishes halfway gives exit status 1 with a clear message.
#include "../LinkSwapper.h"
#include "../SignalChild.h"
#include "Console.h"
#include "DeviceSettings.h"
#include "IntelHexText.h"
#include "PacketCodec.h"
#include "SerialPort.h"
#include "SettingsText.h"
#include "SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DeviceSettings;

namespace {

struct TRun {
    int Status = -1;
    QString Out;
    QString Err;
};

// Commands that only read: the poll and the Load requests of every page.
bool ChangesNothing(const QString& frame) {
    static const QStringList reading{"03", "20", "0A", "4D", "0F", "1B", "22"};
    return reading.contains(frame.mid(5, 2));
}

QStringList Changing(const QStringList& frames) {
    QStringList changing;
    for (const QString& frame : frames)
        if (!ChangesNothing(frame))
            changing << frame;
    return changing;
}

QString Frame(const char* commandAndPayloadHex) {
    const QByteArray bytes = QByteArray::fromHex(commandAndPayloadHex);
    return QString::fromLatin1(PacketCodec::EncodeFrame(0x29, quint8(bytes.at(0)), bytes.mid(1)))
        .trimmed();
}

// The simulator's dump in the settings file's form, decoded here from its own format.
TValues DumpValues(const QStringList& dump) {
    TValues values;
    for (const QString& line : dump) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        const int n = f.value(1).toInt();
        if (f[0] == "RADIO") {
            auto byte = [&f](int i) { return f.value(1 + i).toInt(nullptr, 16); };
            const int type = byte(2);
            values[TKey{sgRadio, rfType}] = Pages::RadioTypeNames().value(type);
            values[TKey{sgRadio, rfBaud}] = Pages::BaudRateNames().value(byte(3));
            values[TKey{sgRadio, rfCiv}] = type == 2 ? f.value(5) : QString();
            values[TKey{sgRadio, rfPolling}] = byte(5) ? "on" : "off";
            values[TKey{sgRadio, rfTimeout}] = byte(6) ? "on" : "off";
            values[TKey{sgRadio, rfAutoBandChange}] = byte(7) ? "on" : "off";
            values[TKey{sgRadio, rfAux}] = Pages::AuxRS232Names().value(byte(8));
        } else if (f[0] == "NAME") {
            values[TKey{sgNames, n}] =
                QString::fromLatin1(QByteArray::fromHex(f.value(2).toLatin1()));
        } else if (f[0] == "BAND") {
            const int p = f.value(2).toInt();
            values[TKey{sgBandAntennas, n}] = p == 0    ? QStringLiteral("none")
                                              : p <= 12 ? QString::number(p)
                                                        : QStringLiteral("segment %1").arg(p - 12);
        } else if (f[0] == "RELAY") {
            const int mask = f.value(2).toInt(nullptr, 16);
            QStringList on;
            for (int r = 1; r <= 12; ++r)
                if (mask & (1 << (r - 1)))
                    on << QString::number(r);
            values[TKey{sgRelays, n}] = on.isEmpty() ? QStringLiteral("none") : on.join(' ');
        } else if (f[0] == "LIMIT") {
            values[TKey{sgBandLimits, n}] = f.value(2);
        } else if (f[0] == "SEGMENT") {
            values[TKey{sgSegments, n}] = f.value(2) + " - " + f.value(3);
        }
    }
    return values;
}

QString Describe(const QVector<TDifference>& differences) {
    QStringList lines;
    for (const TDifference& d : differences)
        lines << DeviceSettings::Describe(d.Key) + ": " + d.DeviceText + " / " + d.WantedText;
    return lines.join("; ");
}

} // namespace

class TestKq6ctl : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    static constexpr int RunLimitMs = 30000;

    TRun Run(const QStringList& args, QProcess* started = nullptr) {
        QProcess local;
        QProcess& process = started ? *started : local;
        if (!started) {
            process.start(QStringLiteral(KQ6CTL_PATH), args);
        }
        TRun run;
        // Every wait of kq6ctl has a limit of a few seconds; a run that outlasts them all hangs.
        if (!process.waitForFinished(RunLimitMs))
            return run;
        run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Started in the test's folder (where write - keeps its backup), with input on its
    // standard input, which is then closed.
    TRun RunWithInput(const QStringList& args, const QByteArray& input) {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(KQ6CTL_PATH), args);
        process.write(input);
        process.closeWriteChannel();
        return Run({}, &process);
    }

    QString Path(const QString& name) { return m_dir.filePath(name); }

    // Runs kq6ctl with standard error on a pseudo-terminal, as in a terminal window: what it
    // drew there, and the rest as usual.
    TRun RunOnTerminal(const QStringList& args, QByteArray* terminal) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return TRun();
        QProcess process;
        process.setStandardErrorFile(QString::fromLatin1(ptsname(master)));
        process.start(QStringLiteral(KQ6CTL_PATH), args);
        char buffer[4096];
        const auto drain = [&] {
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                terminal->append(buffer, n);
        };
        QDeadlineTimer deadline(120000);
        while (!process.waitForFinished(50) && !deadline.hasExpired())
            drain();
        drain();
        ::close(master);
        TRun run;
        if (process.state() != QProcess::NotRunning)
            return run;
        run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    static void WriteFile(const QString& path, const QString& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The scene of the shared-folder tests, made as root: the caller's own folder holding a
    // file it keeps, a sticky folder everyone may write (root its owner), and a copy of
    // kq6ctl that the caller may run, side by side in one temporary folder.
    struct TSharedFolderRig {
        static constexpr uid_t Caller = 65534; // nobody
        QTemporaryDir Top;
        QString Own;
        QString Target;
        QString Shared;
        QString Program;
        const QByteArray Precious = "[band limits]\n40M = 7100\n";
    };
    static void MakeSharedFolderRig(TSharedFolderRig& rig) {
        QVERIFY(rig.Top.isValid());
        QVERIFY(QFile::setPermissions(rig.Top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
        rig.Own = rig.Top.filePath("own");
        QVERIFY(QDir().mkpath(rig.Own));
        rig.Target = rig.Own + "/precious.txt";
        WriteFile(rig.Target, QString::fromUtf8(rig.Precious));
        const uid_t caller = TSharedFolderRig::Caller;
        QCOMPARE(::chown(QFile::encodeName(rig.Own).constData(), caller, caller), 0);
        QCOMPARE(::chown(QFile::encodeName(rig.Target).constData(), caller, caller), 0);
        rig.Shared = rig.Top.filePath("shared");
        QVERIFY(QDir().mkpath(rig.Shared));
        QCOMPARE(::chmod(QFile::encodeName(rig.Shared).constData(), 01777), 0);
        rig.Program = rig.Top.filePath("kq6ctl");
        QVERIFY(QFile::copy(KQ6CTL_PATH, rig.Program));
        QVERIFY(QFile::setPermissions(rig.Program, QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
    }

    static QByteArray ReadFileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Non-factory values in every group, written to the simulator over its own line.
    static void SetNonDefaults(TSimProcess& sim) {
        TSerialPort port;
        port.SetDevice(sim.Port());
        QVERIFY(port.Open());
        const char* frames[] = {
            "2102010204"
            "5E010001"
            "03", // Icom, 19200, CI-V 5E, polling, auto band
            "4E01"
            "4265616D2032302020", // "Beam 20  "
            "4E05"
            "4C6F6F70", // "Loop", shorter than ten
            "09"
            "010200030000000D0C000014", // band antennas, segments among them
            "0E02"
            "0805", // antenna 2: relays 1, 3, 12
            "0E10"
            "00C0", // segment 4: relays 7, 8
            "1C05"
            "1C20",         // 40M 7200
            "23031B581C84", // segment 3: 7000 - 7300
        };
        for (const char* hex : frames) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            QCOMPARE(port.Write(PacketCodec::EncodeFrame(0x29, quint8(bytes.at(0)), bytes.mid(1))),
                     TPortWriteResult::Written);
        }
        // The simulator has them once its last answer is on the record.
        QDeadlineTimer deadline(10000);
        while (!sim.RecordedOfKind("TX").join(' ').contains("TB1R0029H00M031B581C84") &&
               !deadline.hasExpired())
            QTest::qWait(20);
        port.Close();
        QVERIFY(!deadline.hasExpired());
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void Usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("ports") << QStringList{"ports"} << 0;
        QTest::newRow("version") << QStringList{"--version"} << 0;
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"erase", "--port", "/dev/null"} << 2;
        QTest::newRow("radio 0") << QStringList{"read", "--port", "/dev/null", "--radio", "0"} << 2;
        QTest::newRow("radio 5") << QStringList{"read", "--port", "/dev/null", "--radio", "5"} << 2;
        QTest::newRow("no port") << QStringList{"read"} << 2;
        QTest::newRow("write without file") << QStringList{"write", "--port", "/dev/null"} << 2;
        QTest::newRow("bad option") << QStringList{"read", "--port", "x", "--frobnicate"} << 2;
        QTest::newRow("backup folder for read")
            << QStringList{"read", "--port", "x", "--backup-dir", "/tmp"} << 2;
        QTest::newRow("backup folder and no backup")
            << QStringList{"write", "--port", "x", "--backup-dir", "/tmp", "--no-backup", "f"} << 2;
        QTest::newRow("help of an unknown command") << QStringList{"erase", "--help"} << 2;
        // An option the command does not use is refused, never silently ignored.
        QTest::newRow("radio for flash")
            << QStringList{"flash", "--port", "x", "--radio", "2", "f.hex"} << 2;
        QTest::newRow("port for ports") << QStringList{"ports", "--port", "x"} << 2;
        QTest::newRow("timeout for ports") << QStringList{"ports", "--timeout", "1"} << 2;
        QTest::newRow("trace for ports") << QStringList{"ports", "--trace", "t.txt"} << 2;
        QTest::newRow("byte mode for read")
            << QStringList{"read", "--port", "x", "--byte-mode"} << 2;
    }
    void Usage() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QCOMPARE(Run(args).Status, status);
    }

    void ReadGivesTheSimulatorsState() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        SetNonDefaults(sim);
        const int before = sim.Received().size();
        const TRun run = Run({"read", "--port", sim.Port()});
        QCOMPARE(run.Status, 0);
        const SettingsText::TParsed parsed = SettingsText::Parse(run.Out);
        QVERIFY(parsed.Refusals.isEmpty());
        const TValues state = DumpValues(sim.Dump());
        QCOMPARE(state.size(), AllKeys().size());
        QCOMPARE(parsed.Values.size(), AllKeys().size());
        // Names compare as the device keeps them; the file shows them without the pad.
        QVERIFY2(Differences(state, parsed.Values).isEmpty(),
                 qPrintable(Describe(Differences(state, parsed.Values))));
        QVERIFY(run.Out.contains("civ = 5E\n"));
        QVERIFY(run.Out.contains("5 = \"Loop\"\n"));
        QVERIFY(run.Out.contains("60M = 3\n"));
        QVERIFY(run.Out.contains("6M = segment 8\n"));
        QVERIFY(run.Out.contains("antenna 2 = 1 3 12\n"));
        QVERIFY(run.Out.contains("segment 4 = 7 8\n"));
        QVERIFY(run.Out.contains("40M = 7200\n"));
        QVERIFY(run.Out.contains("3 = 7000 - 7300\n"));
        QVERIFY(Changing(sim.Received().mid(before)).isEmpty());
    }

    // --radio picks the device's address, 0x28 plus the number: both ends of 1..4 reach their
    // device, and a device on another radio stays silent.
    void RadioPicksTheDevice_data() {
        QTest::addColumn<QString>("simRadio");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("poll");
        QTest::newRow("radio 1") << "1"
                                 << "1" << 0 << "[R29T03H]";
        QTest::newRow("radio 4") << "4"
                                 << "4" << 0 << "[R2CT03H]";
        QTest::newRow("radio 3, device on radio 2") << "2"
                                                    << "3" << 1 << "[R2BT03H]";
    }
    void RadioPicksTheDevice() {
        QFETCH(QString, simRadio);
        QFETCH(QString, radio);
        QFETCH(int, status);
        QFETCH(QString, poll);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--radio", simRadio}));
        const TRun run = Run({"read", "--port", sim.Port(), "--radio", radio});
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        QVERIFY(sim.Received().contains(poll));
        if (status == 0)
            QVERIFY(run.Out.contains("[radio]\n"));
        else
            QVERIFY2(run.Err.contains("No answer"), qPrintable(run.Err));
    }

    void ReadThenWriteBackSendsNothing() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        SetNonDefaults(sim);
        const QString file = Path("same.txt");
        // A file of one's own: read -o keeps its comment and fills in the rest.
        WriteFile(file, "# station 1\n[band limits]\n40M = 1\n");
        QCOMPARE(Run({"read", "--port", sim.Port(), "-o", file}).Status, 0);
        QVERIFY(ReadFile(file).startsWith("# station 1\n[band limits]\n40M = 7200\n"));
        const int before = sim.Received().size();
        const TRun run = Run({"write", "--port", sim.Port(), file});
        QCOMPARE(run.Status, 0);
        QVERIFY(Changing(sim.Received().mid(before)).isEmpty());
    }

    void WriteSendsOnlyTheChangedEntries() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString dir = Path("write");
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + "/station.txt";
        QCOMPARE(Run({"read", "--port", sim.Port(), "-o", file}).Status, 0);
        const QString original = ReadFile(file);
        const TValues before = DumpValues(sim.Dump());

        QString edited = original;
        const QStringList edits[] = {
            {"baud = 9600\n", "baud = 4800\n"},
            {"3 = \"Antenna 3\"\n", "# a comment that stays\n3 = \"Vertical\"\n"},
            {"20M = none\n", "20M = 4\n"},
            {"antenna 2 = 2\n", "antenna 2 = 2 9\n"},
            {"40M = 7300\n", "40M = 7150\n"},
            {"4 = 10100 - 10130\n", "4 = 10100 - 10150\n"},
        };
        for (const QStringList& edit : edits) {
            QVERIFY2(edited.contains(edit[0]), qPrintable(edit[0]));
            edited.replace(edit[0], edit[1]);
        }
        WriteFile(file, edited);

        const int sentBefore = sim.Received().size();
        const TRun run = Run({"write", "--port", sim.Port(), file});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Changing(sim.Received().mid(sentBefore)),
                 QStringList({Frame("21020100020000000000"), Frame("4E03566572746963616C2020"),
                              Frame("09000000000000040000000000"), Frame("0E020102"),
                              Frame("1C051BEE"), Frame("2304277427A6")}));

        const SettingsText::TParsed wanted = SettingsText::Parse(edited);
        const TValues after = DumpValues(sim.Dump());
        QVERIFY2(Differences(after, wanted.Values).isEmpty(),
                 qPrintable(Describe(Differences(after, wanted.Values))));
        QCOMPARE(ReadFile(file), edited); // the file itself is not touched

        const QStringList backups = QDir(dir).entryList({"station.backup-*.txt"}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        const SettingsText::TParsed backup = SettingsText::Parse(ReadFile(dir + "/" + backups[0]));
        QVERIFY(backup.Refusals.isEmpty());
        QCOMPARE(backup.Values.size(), AllKeys().size());
        QVERIFY(Differences(before, backup.Values).isEmpty());

        // A second write finds nothing to send, and takes no backup of a device it leaves alone.
        const int again = sim.Received().size();
        QCOMPARE(Run({"write", "--port", sim.Port(), file}).Status, 0);
        QVERIFY(Changing(sim.Received().mid(again)).isEmpty());
        QCOMPARE(QDir(dir).entryList({"station.backup-*.txt"}, QDir::Files).size(), 1);
    }

    void RefusedFileSendsNothing() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("refused.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n20M = 99999\n[segments]\n1 = 1800 - 1850\n"
                        "2 = 3600 - 3500\n[antenna names]\n1 = \"Too long a name\"\n");
        for (const QString& command : {QStringLiteral("write"), QStringLiteral("diff")}) {
            const TRun run = Run({command, "--port", sim.Port(), file});
            QCOMPARE(run.Status, 3);
            QVERIFY2(
                run.Err.contains(file + ":3: band limits 20M: Frequency must be 65535 kHz or less"),
                qPrintable(run.Err));
            QVERIFY(run.Err.contains(
                file + ":6: segments 2: End frequency must be higher than start frequency"));
            QVERIFY(run.Err.contains(file + ":8: antenna names 1: 10 characters maximum"));
        }
        QVERIFY(sim.Received().isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList({"refused.backup-*"}).isEmpty());
    }

    void DiffChangesNothing() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("diff.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n20M = 14350\n[relays]\nsegment 1 = 3 4\n");
        const TRun run = Run({"diff", "--port", sim.Port(), file});
        QCOMPARE(run.Status, 5); // differs: a status of its own
        QCOMPARE(run.Out, QStringLiteral("relays segment 1: none -> 3 4\n"
                                         "band limits 40M: 7300 -> 7200\n"));
        QVERIFY(!sim.Received().isEmpty());
        QVERIFY(Changing(sim.Received()).isEmpty());
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7300"));

        // In sync: status 0 and nothing on standard output; the note goes to standard error.
        WriteFile(file, "[band limits]\n40M = 7300\n20M = 14350\n[relays]\nsegment 1 = none\n");
        const TRun same = Run({"diff", "--port", sim.Port(), file});
        QCOMPARE(same.Status, 0);
        QCOMPARE(same.Out, QString());
        QVERIFY2(same.Err.contains("The device holds every value of " + file),
                 qPrintable(same.Err));
        QVERIFY(Changing(sim.Received()).isEmpty());
    }

    // A device that acknowledges every change but keeps its old values: the check after the
    // writes reads the device again, names each value that did not take, and fails.
    void WriteThatDoesNotHoldIsReported() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--keep-values"}));
        const QString file = Path("kept.txt");
        WriteFile(file, "[antenna names]\n3 = \"Vertical\"\n[band limits]\n40M = 7200\n");
        const TRun run = Run({"write", "--port", sim.Port(), file});
        QCOMPARE(run.Status, 1);
        QCOMPARE(Changing(sim.Received()),
                 QStringList({Frame("4E03566572746963616C2020"), Frame("1C051C20")}));
        QVERIFY2(
            run.Err.contains("still different: antenna names 3: \"Antenna 3\" -> \"Vertical\"\n"),
            qPrintable(run.Err));
        QVERIFY(run.Err.contains("still different: band limits 40M: 7300 -> 7200\n"));
        QCOMPARE(run.Err.count("still different"), 2);
        QVERIFY(!run.Out.contains("written and read back"));
    }

    // The adapter pulled out between two changes.
    void DeviceVanishingMidWrite() {
        // Slow answers, so that the writes are still going on when the device goes.
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--delay-ms", "100"}));
        const QString file = Path("vanish.txt");
        QString text = "[band limits]\n";
        for (const QString& band : Pages::BandNames())
            text += band + " = 1000\n";
        WriteFile(file, text);
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"write", "--port", sim.Port(), file});
        QDeadlineTimer deadline(10000);
        while (Changing(sim.Received()).isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        sim.Command("vanish");
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("The device is gone"), qPrintable(run.Err));
        QVERIFY(run.Err.contains("vanish.backup-"));
        QVERIFY(Changing(sim.Received()).size() < 12);
    }

    // A device that stops answering: the wait for the acknowledgement ends after --timeout.
    void DeviceFallingSilentMidWrite() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--delay-ms", "100"}));
        const QString file = Path("silent.txt");
        WriteFile(file, "[antenna names]\n1 = \"A\"\n2 = \"B\"\n3 = \"C\"\n4 = \"D\"\n");
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH),
                      {"write", "--port", sim.Port(), "--timeout", "0.5", file});
        QDeadlineTimer deadline(10000);
        while (Changing(sim.Received()).isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        sim.Command("silent on");
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(QRegularExpression(
                     "The device did not answer the change of antenna names [1-4] within 0.50 s")),
                 qPrintable(run.Err));
        QVERIFY(Changing(sim.Received()).size() < 4);
    }

    // Ctrl-C between two changes: the rest is not sent, and the message says so.
    void InterruptedWriteStopsBetweenChanges() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--delay-ms", "100"}));
        const QString file = Path("interrupt.txt");
        QString text = "[segments]\n";
        for (int n = 1; n <= 8; ++n)
            text += QStringLiteral("%1 = 100 - 200\n").arg(n);
        WriteFile(file, text);
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"write", "--port", sim.Port(), file});
        QDeadlineTimer deadline(10000);
        while (Changing(sim.Received()).isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        QVERIFY(SignalRunningChild(process, SIGINT));
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("stopped:"), qPrintable(run.Err));
        const int written = Changing(sim.Received()).size();
        QVERIFY(written >= 1 && written < 8);
        QVERIFY(run.Err.contains(QStringLiteral("%1 of 8 changes were written").arg(written)));
    }

    // Data alone on standard output, everything else on standard error and each message once;
    // - is standard input for write and diff, standard output for read -o.
    void DataAloneOnStandardOutput() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const TRun verbose = Run({"read", "-v", "--port", sim.Port()});
        QCOMPARE(verbose.Status, 0);
        const SettingsText::TParsed parsed = SettingsText::Parse(verbose.Out);
        QVERIFY(parsed.Refusals.isEmpty());
        QCOMPARE(parsed.Values.size(), AllKeys().size());
        QVERIFY2(verbose.Err.contains("connecting to radio 1 on " + sim.Port() + "\n"),
                 qPrintable(verbose.Err));
        QVERIFY(verbose.Err.contains("ZT-3 Firmware Version:  1.10\n"));

        const QString file = Path("streams.txt");
        QFile::remove(file);
        const TRun toFile = Run({"read", "--port", sim.Port(), "-o", file});
        QCOMPARE(toFile.Status, 0);
        QCOMPARE(toFile.Out, QString());
        QCOMPARE(toFile.Err.count("written to " + file), 1);

        const TRun toStdout = Run({"read", "--port", sim.Port(), "-o", "-"});
        QCOMPARE(toStdout.Status, 0);
        QCOMPARE(toStdout.Out, verbose.Out);
        QVERIFY(!QFile::exists(Path("-")));

        const QByteArray wanted = "[band limits]\n40M = 7200\n";
        const TRun diff = RunWithInput({"diff", "--port", sim.Port(), "-"}, wanted);
        QCOMPARE(diff.Status, 5);
        QCOMPARE(diff.Out, QStringLiteral("band limits 40M: 7300 -> 7200\n"));
        const TRun write = RunWithInput({"write", "-v", "--port", sim.Port(), "-"}, wanted);
        QVERIFY2(write.Status == 0, qPrintable(write.Err));
        QCOMPARE(write.Out, QString());
        QCOMPARE(write.Err.count("sending band limits 40M\n"), 1); // -v: each change sent
        QCOMPARE(write.Err.count("1 change written and read back"), 1);
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7200"));
        QCOMPARE(QDir(m_dir.path()).entryList({"stdin.backup-*.txt"}, QDir::Files).size(), 1);
    }

    // A file kq6ctl must write that cannot be written stops it before it connects, with the
    // system's reason and a status of its own.
    void LocalFileTroubleBeforeConnecting_data() {
        QTest::addColumn<QStringList>("args"); // {dir}: the test's folder, {file}: a plain file
        QTest::addColumn<QString>("message");
        const QString noFolder = "No such file or directory";
        const QString notFolder = "Not a directory";
        QTest::newRow("read -o, no such folder")
            << QStringList{"read", "-o", "{dir}/none/out.txt"} << noFolder;
        QTest::newRow("read -o, a file as folder")
            << QStringList{"read", "-o", "{file}/out.txt"} << notFolder;
        QTest::newRow("backup folder missing")
            << QStringList{"write", "--backup-dir", "{dir}/none", "{file}"} << noFolder;
        QTest::newRow("backup folder a file")
            << QStringList{"write", "--backup-dir", "{file}", "{file}"} << notFolder;
        QTest::newRow("trace file in no folder")
            << QStringList{"diff", "--trace", "{dir}/none/trace.txt", "{file}"} << noFolder;
    }
    void LocalFileTroubleBeforeConnecting() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("local.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n");
        args.replaceInStrings("{dir}", m_dir.path()).replaceInStrings("{file}", file);
        const TRun run = Run(args + QStringList{"--port", sim.Port()});
        QCOMPARE(run.Status, 4);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY(sim.Received().isEmpty()); // not even a poll
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7300"));
    }

    // Data that cannot reach standard output (a full disk, a closed standard output) is an
    // error with the system's reason and status 4, never success; diff's "differs" included.
    void LostStandardOutput_data() {
        QTest::addColumn<QStringList>("args"); // {port}, {differs}/{same}: a file that does/not
        QTest::addColumn<QString>("output");   // "full": /dev/full; "closed": none at all
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: no word about standard output
        const QString full = "kq6ctl: standard output: No space left on device\n";
        const QString closed = "kq6ctl: standard output: Bad file descriptor\n";
        QTest::newRow("read to a full disk")
            << QStringList{"read", "--port", "{port}"} << "full" << 4 << full;
        QTest::newRow("read -o - to a full disk")
            << QStringList{"read", "--port", "{port}", "-o", "-"} << "full" << 4 << full;
        QTest::newRow("read, standard output closed")
            << QStringList{"read", "--port", "{port}"} << "closed" << 4 << closed;
        QTest::newRow("diff to a full disk")
            << QStringList{"diff", "--port", "{port}", "{differs}"} << "full" << 4 << full;
        QTest::newRow("ports to a full disk") << QStringList{"ports"} << "full" << 4 << full;
        QTest::newRow("help to a full disk") << QStringList{"--help"} << "full" << 4 << full;
        // Nothing to lose: a command that prints no data ends as it would.
        QTest::newRow("diff in sync, standard output closed")
            << QStringList{"diff", "--port", "{port}", "{same}"} << "closed" << 0 << QString();
    }
    void LostStandardOutput() {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, message);
        TSimProcess sim;
        // The simulator's link in /dev makes a port for ports to list (as root, as in CI).
        const bool listPorts = args.first() == "ports";
        QVERIFY(
            sim.Start(listPorts && ::geteuid() == 0 ? QStringList() : QStringList{"--no-link"}));
        if (listPorts && Run({"ports"}).Out.isEmpty())
            QSKIP("no serial port to list on this machine");
        WriteFile(Path("differs.txt"), "[band limits]\n40M = 7200\n");
        WriteFile(Path("same.txt"), "[band limits]\n40M = 7300\n");
        args.replaceInStrings("{port}", sim.Port())
            .replaceInStrings("{differs}", Path("differs.txt"))
            .replaceInStrings("{same}", Path("same.txt"));
        QProcess process;
        if (output == "full")
            process.setStandardOutputFile("/dev/full");
        else
            process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        process.start(QStringLiteral(KQ6CTL_PATH), args);
        const TRun run = Run({}, &process);
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        if (message.isEmpty()) {
            QVERIFY2(!run.Err.contains("standard output"), qPrintable(run.Err));
        } else {
            QVERIFY2(run.Err.count(message) == 1, qPrintable(run.Err));
        }
        // The settings file cut short or missing: nothing there for a script to use.
        QCOMPARE(run.Err.contains("nothing valid was written"), args.first() == "read");
        QVERIFY(Changing(sim.Received()).isEmpty());
    }

    // A file that cannot be written whole (a full disk, a file-size limit) is never left in
    // place of the old one or beside it: read -o leaves the old file byte for byte, a backup
    // that failed is taken away (nothing is sent then), and a trace cut short is said.
    void FullDiskKeepsFiles_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("disk");
        for (const char* what : {"read -o", "backup", "trace"})
            for (const char* disk : {"file-size limit", "full tmpfs"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(what, disk))) << what << disk;
    }
    void FullDiskKeepsFiles() {
        QFETCH(QString, what);
        QFETCH(QString, disk);
        QTemporaryDir top;
        QVERIFY(top.isValid());
        const QString folder = top.filePath("disk");
        QVERIFY(QDir().mkpath(folder));
        const bool tmpfs = disk == "full tmpfs";
        auto unmount = qScopeGuard([&] {
            if (tmpfs)
                QProcess::execute("umount", {folder});
        });
        if (tmpfs &&
            (::geteuid() != 0 ||
             QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128k", "tmpfs", folder}) != 0))
            QSKIP("no tmpfs can be mounted here");
        const QString settings = folder + "/station.txt";
        const QByteArray before = "# mine\n[band limits]\n40M = 7200\n";
        WriteFile(settings, QString::fromUtf8(before));
        QStringList present{"station.txt"};
        if (tmpfs) {
            QFile filler(folder + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            present << "filler";
        }
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        QStringList args;
        if (what == "read -o")
            args = QStringList{"read", "--port", sim.Port(), "-o", settings};
        else if (what == "backup")
            args = QStringList{"write", "--port", sim.Port(), settings};
        else
            args = QStringList{"read", "--port", sim.Port(), "--trace", folder + "/trace.txt"};
        if (what == "trace")
            present << "trace.txt";
        QProcess process;
        if (!tmpfs)
            process.setChildProcessModifier([] {
                const rlimit limited{300, 300};
                ::setrlimit(RLIMIT_FSIZE, &limited);
            });
        process.start(QStringLiteral(KQ6CTL_PATH), args);
        const TRun run = Run({}, &process);
        QVERIFY2(run.Status == 4, qPrintable(QString::number(run.Status) + ": " + run.Err));
        const QString reason = QString::fromLocal8Bit(std::strerror(tmpfs ? ENOSPC : EFBIG));
        if (what == "read -o")
            QVERIFY2(run.Err.contains(settings + ": cannot be written (" + reason +
                                      "); the file is as it was"),
                     qPrintable(run.Err));
        else if (what == "backup")
            QVERIFY2(run.Err.contains("cannot save a backup in " + folder + " (" + reason +
                                      "); nothing was sent"),
                     qPrintable(run.Err));
        else
            QVERIFY2(run.Err.contains(folder + "/trace.txt: cannot be written (" + reason +
                                      "); the trace is incomplete"),
                     qPrintable(run.Err));
        if (what == "trace") // the data itself went out whole
            QVERIFY(SettingsText::Parse(run.Out).Values.size() == AllKeys().size());
        QCOMPARE(ReadFileBytes(settings), before);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        present.sort();
        QCOMPARE(left, present);
        QVERIFY(Changing(sim.Received()).isEmpty());
    }

    // Another user's symbolic link in a shared sticky folder (as /tmp) is not followed by
    // --trace or read -o, whatever the kernel's own protection says, nor is one reached
    // through the caller's own link, whose target, absolute or relative, is walked as the
    // kernel walks it; the caller's own link, or the folder owner's, is. Another user's file
    // there is not written either. Run as root, kq6ctl runs as nobody and the links belong to
    // someone else; the checks come before the port is opened.
    void SharedFolderLinks_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("owner"); // of shared/out.txt: "other", "caller", "folder
                                            // owner", or "other's file" (no link: a file)
        QTest::addColumn<QString>("via");   // the path given: "" shared/out.txt itself;
                                            // "absolute", "relative": the caller's own link
                                            // own/via to it, with such a target
        QTest::addColumn<int>("status");
        for (const char* option : {"-o", "--trace", "--save-old"}) {
            const auto row = [option](const char* what) {
                return QStringLiteral("%1, %2")
                    .arg(option, what)
                    .toUtf8(); // kept until newRow has copied it
            };
            QTest::newRow(row("another user's link").constData()) << option << "other"
                                                                  << "" << 4;
            // Followed: the command goes on to the port, which is no serial port.
            QTest::newRow(row("the caller's own link").constData()) << option << "caller"
                                                                    << "" << 1;
            QTest::newRow(row("the folder owner's link").constData()) << option << "folder owner"
                                                                      << "" << 1;
            QTest::newRow(row("own absolute link to another user's link").constData())
                << option << "other"
                << "absolute" << 4;
            QTest::newRow(row("own relative link to another user's link").constData())
                << option << "other"
                << "relative" << 4;
            QTest::newRow(row("own absolute link to the folder owner's link").constData())
                << option << "folder owner"
                << "absolute" << 1;
            QTest::newRow(row("another user's file").constData()) << option << "other's file"
                                                                  << "" << 4;
        }
    }
    void SharedFolderLinks() {
        QFETCH(QString, option);
        QFETCH(QString, owner);
        QFETCH(QString, via);
        QFETCH(int, status);
        if (::geteuid() != 0)
            QSKIP("links of another user need root to be made");
        const uid_t nobody = TSharedFolderRig::Caller;
        const uid_t other = 4242;
        TSharedFolderRig rig;
        MakeSharedFolderRig(rig);
        if (QTest::currentTestFailed())
            return;
        const QString own = rig.Own;
        const QString target = rig.Target;
        const QByteArray precious = rig.Precious;
        const QString shared = rig.Shared;
        const QString link = shared + "/out.txt";
        const bool othersFile = owner == "other's file";
        if (othersFile) {
            // One that the caller may write, as far as its mode goes.
            WriteFile(link, QString::fromUtf8(precious));
            QCOMPARE(::chmod(QFile::encodeName(link).constData(), 0666), 0);
            QCOMPARE(::chown(QFile::encodeName(link).constData(), other, other), 0);
        } else {
            QVERIFY(QFile::link(target, link));
            const uid_t linkOwner = owner == "other" ? other : owner == "caller" ? nobody : 0;
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
        }
        QString given = link;
        if (!via.isEmpty()) {
            given = own + "/via";
            const QByteArray to = via == "absolute" ? QFile::encodeName(link) : "../shared/out.txt";
            QCOMPARE(::symlink(to.constData(), QFile::encodeName(given).constData()), 0);
            QCOMPARE(::lchown(QFile::encodeName(given).constData(), nobody, nobody), 0);
        }
        const QString program = rig.Program;
        QProcess process;
        // --save-old is flash's; the image is never read, as the port is refused first.
        const QStringList command =
            option == "--save-old"
                ? QStringList{"flash", "--port", "/dev/null", option, given, own + "/ZT-3.hex"}
                : QStringList{"read", "--port", "/dev/null", option, given};
        process.start("setpriv",
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} +
                          command);
        const TRun run = Run({}, &process);
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        if (status == 4) {
            const QString why = othersFile
                                    ? link + " is another user's file in the shared folder " +
                                          shared + ", which is not written"
                                    : link +
                                          " is another user's symbolic link in the "
                                          "shared folder " +
                                          shared + ", which is not followed";
            QVERIFY2(run.Err.contains(given + ": cannot be written (" + why + ")"),
                     qPrintable(run.Err));
            QCOMPARE(ReadFileBytes(target), precious);
            if (othersFile)
                QCOMPARE(ReadFileBytes(link), precious);
        } else {
            QVERIFY2(run.Err.contains("not a serial port"), qPrintable(run.Err));
            // The trace file was opened through the link: the target is emptied for it.
            if (option == "--trace")
                QCOMPARE(ReadFileBytes(target), QByteArray());
        }
        QCOMPARE(QFileInfo(link).isSymLink(), !othersFile);
    }

    // Another user swaps a link to the caller's file in and out of a shared folder while
    // --trace runs, again and again: the caller's file is never opened through it. Each run
    // either finds the link (refused) or not (the trace file made anew, then the port refused).
    void SharedFolderLinkSwappedDuringTheOpen() {
        if (::geteuid() != 0)
            QSKIP("another user's links need root to be made");
        TSharedFolderRig rig;
        MakeSharedFolderRig(rig);
        if (QTest::currentTestFailed())
            return;
        const QString target = rig.Target;
        const QByteArray precious = rig.Precious;
        const QString shared = rig.Shared;
        const QString program = rig.Program;
        const QString trace = shared + "/trace.txt";
        TLinkSwapper swapper(QFile::encodeName(shared), "trace.txt", QFile::encodeName(target),
                             4242);
        QVERIFY(swapper.IsRunning());
        int refused = 0;
        int made = 0;
        for (int runs = 0; runs < 300; ++runs) {
            QProcess process;
            process.start("setpriv",
                          QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      program, "read", "--port", "/dev/null", "--trace", trace});
            const TRun run = Run({}, &process);
            QVERIFY2(ReadFileBytes(target) == precious,
                     qPrintable(QStringLiteral("run %1 wrote through the link: ").arg(runs + 1) +
                                run.Err));
            // Refused by the rule, or by the kernel's own rule for another user's link at an
            // open that the link beat each time it was tried.
            if (run.Status == 4 &&
                (run.Err.contains("which is not followed") ||
                 run.Err.contains(QString::fromLocal8Bit(std::strerror(EACCES)))))
                ++refused;
            else if (run.Status == 1 && run.Err.contains("not a serial port"))
                ++made;
            else
                QFAIL(qPrintable(QString::number(run.Status) + ": " + run.Err));
            // The caller's trace file stays until its owner (or root) takes it away, and the
            // swap goes on.
            struct stat left {};
            if (::lstat(QFile::encodeName(trace).constData(), &left) == 0 && S_ISREG(left.st_mode))
                QCOMPARE(::unlink(QFile::encodeName(trace).constData()), 0);
        }
        // Both sides of the swap were met: the test raced.
        QVERIFY2(refused > 0 && made > 0,
                 qPrintable(QStringLiteral("refused %1, made %2").arg(refused).arg(made)));
    }

    // The common case of a folder that cannot be written: a normal user's read-only folder.
    // Run as root (as in CI), kq6ctl runs as nobody; the checks come before the port is
    // opened, so the port's owner does not matter.
    void ReadOnlyFolderAsANormalUser_data() {
        QTest::addColumn<QStringList>("args"); // {locked}: the read-only folder
        QTest::newRow("read -o") << QStringList{"read", "-o", "{locked}/out.txt"};
        QTest::newRow("write's backup") << QStringList{"write", "{locked}/settings.txt"};
        QTest::newRow("--trace") << QStringList{"read", "--trace", "{locked}/trace.txt"};
    }
    void ReadOnlyFolderAsANormalUser() {
        QFETCH(QStringList, args);
        QTemporaryDir top;
        QVERIFY(top.isValid());
        const QString locked = top.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        WriteFile(locked + "/settings.txt", "[band limits]\n40M = 7200\n");
        QVERIFY(QFile::setPermissions(top.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        QVERIFY(
            QFile::setPermissions(locked + "/settings.txt", QFile::ReadOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
        args.replaceInStrings("{locked}", locked);
        args << QStringList{"--port", "/dev/ttyS0"};
        // A copy of the program where nobody may run it: the build folder may lie in a home
        // that other users cannot enter.
        const QString program = top.filePath("kq6ctl");
        QVERIFY(QFile::copy(KQ6CTL_PATH, program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
        QProcess process;
        if (::geteuid() == 0)
            process.start(
                "setpriv",
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} + args);
        else
            process.start(program, args);
        const TRun run = Run({}, &process);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(run.Status, 4);
        QVERIFY2(run.Err.contains("Permission denied"), qPrintable(run.Err));
        QVERIFY(!run.Err.contains("/dev/ttyS0")); // the port was never tried
        QCOMPARE(QDir(locked).entryList(QDir::Files), QStringList{"settings.txt"});
    }

    // --trace FILE and -vv: every frame sent and received, in order, with a time stamp; what
    // is sent stays the same.
    void TraceShowsEveryFrame() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString trace = Path("trace.txt");
        const TRun run = Run({"read", "--port", sim.Port(), "--trace", trace});
        QCOMPARE(run.Status, 0);
        static const QRegularExpression line(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ([<>]) (\\[.*\\])$");
        QStringList sent;
        QStringList received;
        for (const QString& text : ReadFile(trace).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            (match.captured(1) == ">" ? sent : received) << match.captured(2);
        }
        QCOMPARE(sent, sim.Received());
        QCOMPARE(received, sim.RecordedOfKind("TX"));

        // -vv: the same trace on standard error, the data untouched on standard output.
        const int before = sim.Received().size();
        const TRun vv = Run({"read", "-vv", "--port", sim.Port()});
        QCOMPARE(vv.Status, 0);
        QCOMPARE(vv.Out, run.Out);
        QCOMPARE(vv.Err.count(" > [R29T"), sim.Received().size() - before);
        QVERIFY(vv.Err.contains("connecting to radio 1"));
    }

    // The flash's trace: the boot loader's commands as the simulator received them, and its
    // announcement among the bytes received.
    void FlashTraceShowsTheBootLoaderBytes() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
        const QString hex = Path("ZT-3_trace.hex");
        WriteFile(hex, QString::fromLatin1(HexText(QByteArray(300, 'z'))));
        const QString trace = Path("flash-trace.txt");
        const TRun run = Run({"flash", "--port", sim.Port(), "--trace", trace, hex});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QStringList sent;
        QStringList received;
        static const QRegularExpression line(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ([<>]) raw (.+)$");
        for (const QString& text : ReadFile(trace).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            (match.captured(1) == ">" ? sent : received) << match.captured(2).toUpper();
        }
        // The last command may still sit in the line when kq6ctl has ended.
        QTRY_COMPARE_WITH_TIMEOUT(sim.BootCommands(), sent, 5000);
        QCOMPARE(received.value(0), QStringLiteral("40"));
    }

    void Backups_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("backupFolder"); // relative to the test's folder; empty: none
        QTest::newRow("beside the file") << QStringList{} << "backups";
        QTest::newRow("--backup-dir")
            << QStringList{"--backup-dir", "{dir}/elsewhere"} << "backups/elsewhere";
        QTest::newRow("--no-backup") << QStringList{"--no-backup"} << QString();
    }
    void Backups() {
        QFETCH(QStringList, options);
        QFETCH(QString, backupFolder);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString dir = Path("backups");
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir + "/elsewhere"));
        const QString file = dir + "/b.txt";
        WriteFile(file, "[band limits]\n40M = 7200\n");
        options.replaceInStrings("{dir}", dir);
        const TRun run =
            Run(QStringList{"write", "--port", sim.Port()} + options + QStringList{file});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7200"));
        QStringList found;
        for (const QString& folder :
             {QStringLiteral("backups"), QStringLiteral("backups/elsewhere")})
            if (const int n = int(QDir(Path(folder)).entryList({"b.backup-*.txt"}).size()))
                found << QStringList(n, folder);
        QCOMPARE(found, backupFolder.isEmpty() ? QStringList{} : QStringList{backupFolder});
        QCOMPARE(run.Err.contains("Backup of the device's settings: " + Path(backupFolder)),
                 !backupFolder.isEmpty());
    }

    // Two writes on the same file within a second: the second backup's name of that second is
    // taken, by the first backup, and it takes the next one ("-2"); the write goes on. The
    // plain names of the next minute are taken too, so that the second write meets a taken
    // name however slowly it starts.
    void SecondBackupOfASecondTakesTheNextName() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString dir = Path("same-second");
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + "/s.txt";
        WriteFile(file, "[band limits]\n40M = 7200\n");
        const TRun first = Run({"write", "--port", sim.Port(), file});
        QVERIFY2(first.Status == 0, qPrintable(first.Err));
        const QStringList firstBackups = QDir(dir).entryList({"s.backup-*.txt"}, QDir::Files);
        QCOMPARE(firstBackups.size(), 1);
        const QByteArray firstBackup = ReadFileBytes(dir + "/" + firstBackups.first());
        QStringList taken;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 60; ++second) {
            const QString name =
                "s.backup-" + now.addSecs(second).toString("yyyyMMdd-HHmmss") + ".txt";
            if (QFile::exists(dir + "/" + name))
                continue;
            WriteFile(dir + "/" + name, "taken\n");
            taken << name;
        }

        WriteFile(file, "[band limits]\n40M = 7100\n");
        const TRun second = Run({"write", "--port", sim.Port(), file});
        QVERIFY2(second.Status == 0, qPrintable(second.Err));
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7100"));
        const QStringList next = QDir(dir).entryList({"s.backup-*-2.txt"}, QDir::Files);
        QCOMPARE(next.size(), 1);
        QVERIFY2(QRegularExpression("^s\\.backup-\\d{8}-\\d{6}-2\\.txt$").match(next[0]).hasMatch(),
                 qPrintable(next[0]));
        QVERIFY2(second.Err.contains("Backup of the device's settings: " + dir + "/" + next[0]),
                 qPrintable(second.Err));
        // It holds what the second write replaced; the names it passed over are as they were.
        QVERIFY(ReadFile(dir + "/" + next[0]).contains("\n40M = 7200\n"));
        QCOMPARE(ReadFileBytes(dir + "/" + firstBackups.first()), firstBackup);
        for (const QString& name : taken)
            QCOMPARE(ReadFile(dir + "/" + name), QStringLiteral("taken\n"));
        QCOMPARE(QDir(dir).entryList({"s.backup-*.txt"}, QDir::Files).size(), taken.size() + 2);
    }

    // A file of section headers alone (a template, a file trimmed down to nothing) holds
    // settings that change nothing: diff and write end with status 0, send no change and take
    // no backup. A file with nothing at all is still refused: it is what a command that failed
    // leaves, not "nothing to change".
    void SectionHeadersAloneChangeNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // {file}: the file's path
        const QByteArray everySection("[radio]\n[antenna names]\n[band antennas]\n[relays]\n"
                                      "[band limits]\n[segments]\n");
        const QByteArray oneSection("# station 1 template\n\n[band limits]\n");
        QTest::newRow("every section header, diff")
            << "diff" << everySection << 0 << "The device holds every value of {file}.";
        QTest::newRow("every section header, write")
            << "write" << everySection << 0
            << "The device holds every value of {file}; nothing to send.";
        QTest::newRow("a comment and one header, diff")
            << "diff" << oneSection << 0 << "The device holds every value of {file}.";
        QTest::newRow("a comment and one header, write")
            << "write" << oneSection << 0
            << "The device holds every value of {file}; nothing to send.";
        QTest::newRow("nothing at all, diff")
            << "diff" << QByteArray() << 3 << "{file}: no settings; nothing was sent";
        QTest::newRow("nothing at all, write")
            << "write" << QByteArray() << 3 << "{file}: no settings; nothing was sent";
    }
    void SectionHeadersAloneChangeNothing() {
        QFETCH(QString, command);
        QFETCH(QByteArray, fileText);
        QFETCH(int, status);
        QFETCH(QString, message);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString dir = Path("headers");
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + "/template.txt";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(fileText), fileText.size());
        out.close();
        const TRun run = Run({command, "--port", sim.Port(), file});
        QCOMPARE(run.Status, status);
        QCOMPARE(run.Out, QString());
        QVERIFY2(run.Err.contains(message.replace("{file}", file)), qPrintable(run.Err));
        QVERIFY(Changing(sim.Received()).isEmpty());
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"template.txt"});
    }

    // read -o over a file written with CR LF keeps CR LF, on the new lines too.
    void ReadKeepsLineEnds() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("crlf.txt");
        WriteFile(file, "# mine\r\n[band limits]\r\n40M = 1\r\n");
        QCOMPARE(Run({"read", "--port", sim.Port(), "-o", file}).Status, 0);
        const QString text = ReadFile(file);
        QVERIFY2(text.startsWith("# mine\r\n[band limits]\r\n40M = 7300\r\n160M = 2000\r\n"),
                 qPrintable(text.left(80)));
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        QCOMPARE(text.count('\r'), text.count("\r\n"));
        QVERIFY(text.endsWith("\r\n"));
    }

    // Settings files above 1 MiB and anything that is not a regular file are refused before
    // a byte is read and before anything is sent, for read -o as for write and diff.
    void OversizeAndOddFilesRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString big = "larger than 1 MiB";
        QTest::newRow("write, big") << "write"
                                    << "big" << big;
        QTest::newRow("diff, big") << "diff"
                                   << "big" << big;
        QTest::newRow("read -o, big") << "read"
                                      << "big" << big;
        QTest::newRow("read -o, fifo") << "read"
                                       << "fifo"
                                       << "not a regular file";
        QTest::newRow("write, fifo") << "write"
                                     << "fifo"
                                     << "not a regular file";
        QTest::newRow("diff, folder") << "diff"
                                      << "folder"
                                      << "not a regular file";
        // A pipe has no size to judge beforehand: the limit holds as it is read.
        QTest::newRow("write, big standard input") << "write"
                                                   << "big stdin" << big;
        QTest::newRow("diff, big standard input") << "diff"
                                                  << "big stdin" << big;
    }
    void OversizeAndOddFilesRefused() {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString path = Path("odd-" + kind);
        QFile::remove(path);
        QDir(path).removeRecursively();
        QByteArray bigText;
        if (kind.startsWith("big"))
            bigText = "[band limits]\n40M = 7200\n" + QByteArray(1024 * 1024, '#') + "\n";
        if (kind == "big stdin") {
            const TRun run = RunWithInput({command, "--port", sim.Port(), "-"}, bigText);
            QCOMPARE(run.Status, 3);
            QVERIFY2(run.Err.contains("standard input: " + message), qPrintable(run.Err));
            QVERIFY(sim.Received().isEmpty());
            return;
        }
        if (kind == "big") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bigText);
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        const QStringList args = command == "read"
                                     ? QStringList{"read", "--port", sim.Port(), "-o", path}
                                     : QStringList{command, "--port", sim.Port(), path};
        const TRun run = Run(args);
        QCOMPARE(run.Status, 3);
        QVERIFY2(run.Err.contains(path + ": " + message), qPrintable(run.Err));
        QVERIFY(sim.Received().isEmpty());
        const QFileInfo after(path);
        QCOMPARE(after.isFile(), kind == "big");
        if (kind == "big")
            QCOMPARE(after.size(), qint64(bigText.size()));
    }

    // unset may stay where the device holds a value the window does not list, never elsewhere.
    void UnsetOverAValidValueIsRefused() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("unset.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n[radio]\nbaud = unset\n");
        for (const QString& command : {QStringLiteral("write"), QStringLiteral("diff")}) {
            const TRun run = Run({command, "--port", sim.Port(), file});
            QCOMPARE(run.Status, 3);
            QVERIFY2(run.Err.contains(file + ":4: radio baud: unset is kept only where the device "
                                             "holds a value the window does not list; the device "
                                             "holds 9600"),
                     qPrintable(run.Err));
            QVERIFY(run.Err.contains(file + ": refused (1 entry); nothing was sent"));
        }
        QVERIFY(Changing(sim.Received()).isEmpty());
    }

    // Messages that name the problem.
    void Messages_data() {
        QTest::addColumn<QStringList>("args"); // {port}: the simulator's, {file}: the test file
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a serial port")
            << QStringList{"read", "--port", "/dev/null"} << QByteArray() << 1
            << "Cannot open /dev/null: not a serial port";
        QTest::newRow("one entry refused") << QStringList{"write", "--port", "{port}", "{file}"}
                                           << QByteArray("[band limits]\n40M = 70000\n") << 3
                                           << "{file}: refused (1 entry); nothing was sent";
        QTest::newRow("two entries refused")
            << QStringList{"write", "--port", "{port}", "{file}"}
            << QByteArray("[band limits]\n40M = 70000\n20M = x\n") << 3
            << "{file}: refused (2 entries); nothing was sent";
        QTest::newRow("escape sequence in a file")
            << QStringList{"diff", "--port", "{port}", "{file}"}
            << QByteArray("[band limits]\n\x1b[2J\x1b[31m40X = 1\n") << 3
            << "{file}:2: unknown entry \"\\x1b[2J\\x1b[31m40X\" in [band limits]";
        QTest::newRow("segment not numbers")
            << QStringList{"diff", "--port", "{port}", "{file}"}
            << QByteArray("[segments]\n3 = 3500 to 3600\n4 = a - b\n") << 3
            << "{file}:2: segments 3: \"3500 to 3600\": start - end expected (two numbers in "
               "kHz)\nkq6ctl: {file}:3: segments 4: start \"a\" is not a number";
        // What a read that failed at the head of a pipe leaves: nothing to go by, not "nothing
        // to change".
        QTest::newRow("empty standard input, write")
            << QStringList{"write", "--port", "{port}", "-"} << QByteArray() << 3
            << "standard input: no settings; nothing was sent";
        QTest::newRow("empty standard input, diff")
            << QStringList{"diff", "--port", "{port}", "-"} << QByteArray() << 3
            << "standard input: no settings; nothing was sent";
        QTest::newRow("comments and blank lines only")
            << QStringList{"diff", "--port", "{port}", "{file}"}
            << QByteArray("# station 1\n\n; nothing else\n   \n") << 3
            << "{file}: no settings; nothing was sent";
    }
    void Messages() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, fileText);
        QFETCH(int, status);
        QFETCH(QString, message);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString file = Path("messages.txt");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(fileText);
        out.close();
        args.replaceInStrings("{port}", sim.Port()).replaceInStrings("{file}", file);
        message.replace("{file}", file);
        // "-": the file's text comes on standard input.
        const TRun run = args.contains("-") ? RunWithInput(args, fileText) : Run(args);
        QCOMPARE(run.Status, status);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY(!run.Err.contains(QChar(0x1b)));
        QVERIFY(Changing(sim.Received()).isEmpty());
    }

    void CommandHelp_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("flash") << "flash"
                               << QStringList{"Usage: kq6ctl flash [--verify-only] [--byte-mode]",
                                              "Program button",
                                              "--verify-only",
                                              "--byte-mode",
                                              "--timeout",
                                              "exit status 5"};
        QTest::newRow("read") << "read" << QStringList{"Usage: kq6ctl read", "--output", "--trace"};
        QTest::newRow("write") << "write"
                               << QStringList{"Usage: kq6ctl write", "--backup-dir", "--no-backup"};
        QTest::newRow("diff") << "diff" << QStringList{"Usage: kq6ctl diff", "exit status 5"};
        QTest::newRow("ports") << "ports" << QStringList{"Usage: kq6ctl ports"};
    }
    void CommandHelp() {
        QFETCH(QString, command);
        QFETCH(QStringList, mentions);
        const TRun run = Run({command, "--help"});
        QCOMPARE(run.Status, 0);
        QVERIFY2(run.Out.startsWith(mentions.first()), qPrintable(run.Out));
        for (const QString& mention : mentions)
            QVERIFY2(run.Out.contains(mention), qPrintable(mention));
        QCOMPARE(run.Err, QString());
    }

    // The manual page lists every exit status the program has, and every option of every
    // command's help.
    void ManualPageMatchesTheProgram() {
        QFile page(QStringLiteral(SOURCE_DIR "/dist/man/kq6ctl.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        const qsizetype from = text.indexOf(".SH EXIT STATUS");
        QVERIFY(from >= 0);
        const QString section = text.mid(from, text.indexOf(".SH ", from + 4) - from);
        static const QRegularExpression status("^\\.TP\\n\\.B (\\d+)$",
                                               QRegularExpression::MultilineOption);
        QList<int> listed;
        for (auto it = status.globalMatch(section); it.hasNext();)
            listed << it.next().captured(1).toInt();
        QCOMPARE(listed,
                 (QList<int>{esSuccess, esDevice, esUsage, esRefused, esLocalFile, esDiffers}));
        static const QRegularExpression option("--[a-z][a-z-]*");
        for (const QString& command : QStringList{"ports", "read", "write", "diff", "flash"}) {
            const TRun help = Run({command, "--help"});
            for (auto it = option.globalMatch(help.Out); it.hasNext();) {
                const QString name = it.next().captured(0);
                QVERIFY2(text.contains(QString(name).replace("-", "\\-")),
                         qPrintable(command + ": " + name));
            }
        }
    }

    // The README's walk-through names a HEX image that the tree ships, and it updates the
    // simulator: the image ends up in its flash.
    void WalkThroughImageFlashes() {
        QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        static const QRegularExpression flashLine("^\\s+kq6ctl flash --port \\S+ (\\S+)",
                                                  QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = flashLine.match(QString::fromUtf8(readme.readAll()));
        QVERIFY(match.hasMatch());
        const QString image = QStringLiteral(SOURCE_DIR "/") + match.captured(1);
        QVERIFY2(QFile::exists(image), qPrintable(image));

        QByteArray expected(65536, char(0xFF));
        QFile hex(image);
        QVERIFY(hex.open(QIODevice::ReadOnly));
        for (const QByteArray& line : hex.readAll().split('\n')) {
            const QByteArray record = QByteArray::fromHex(line.trimmed().mid(1));
            if (record.size() >= 5 && record.at(3) == 0)
                expected.replace((uchar(record.at(1)) << 8) | uchar(record.at(2)), record.at(0),
                                 record.mid(4, record.at(0)));
        }
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
        const TRun run = Run({"flash", "--port", sim.Port(), image});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        const QString flashFile = Path("example-flash.bin");
        sim.Command("dumpflash " + flashFile);
        QCOMPARE(ReadFileBytes(flashFile), expected);
    }

    // The bash completion of the package: commands, each command's options, radio numbers.
    void Completion_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("expected");
        QTest::newRow("command") << QStringList{"kq6ctl", "fl"} << "flash";
        QTest::newRow("commands") << QStringList{"kq6ctl", "d"} << "diff";
        QTest::newRow("write options") << QStringList{"kq6ctl", "write", "--n"} << "--no-backup";
        QTest::newRow("backup dir")
            << QStringList{"kq6ctl", "write", "--backup-"} << "--backup-dir";
        QTest::newRow("radio") << QStringList{"kq6ctl", "read", "--radio", ""} << "1 2 3 4";
        QTest::newRow("read has no backup") << QStringList{"kq6ctl", "read", "--no"} << "";
        QTest::newRow("flash verify-only")
            << QStringList{"kq6ctl", "flash", "--ve"} << "--verify-only --verbose";
        QTest::newRow("flash timeout")
            << QStringList{"kq6ctl", "flash", "--t"} << "--timeout --trace";
        QTest::newRow("flash has no radio") << QStringList{"kq6ctl", "flash", "--r"} << "";
        QTest::newRow("flash byte mode") << QStringList{"kq6ctl", "flash", "--by"} << "--byte-mode";
        QTest::newRow("flash save-old") << QStringList{"kq6ctl", "flash", "--sa"} << "--save-old";
        QTest::newRow("port scheme")
            << QStringList{"kq6ctl", "read", "--port", "rfc"} << "rfc2217://";
        QTest::newRow("port scheme, raw") << QStringList{"kq6ctl", "read", "-p", "tc"} << "tcp://";
        // bash cuts a word at its colons: what it replaces is the part after the last one.
        QTest::newRow("port scheme cut at its colon")
            << QStringList{"kq6ctl", "flash", "--port", "rfc2217", ":", "/"} << "//";
    }
    void Completion() {
        QFETCH(QStringList, words);
        QFETCH(QString, expected);
        QStringList quoted;
        for (const QString& word : words)
            quoted << "'" + word + "'";
        const QString script =
            QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _kq6ctl; "
                           "echo \"${COMPREPLY[*]}\"")
                .arg(QStringLiteral(SOURCE_DIR "/dist/completion/kq6ctl"), quoted.join(' '))
                .arg(words.size() - 1);
        QProcess bash;
        bash.start("bash", {"-c", script});
        QVERIFY(bash.waitForFinished(20000));
        QCOMPARE(bash.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), expected);
    }

    // The network ports that the window keeps are listed after the local ones, marked, and
    // offered by the completion after --port. A copy of the programs as the build tree has
    // them: kq6ctl in cli/, the window in app/ with its settings file beside it.
    void PortsListsTheWindowsNetworkPorts() {
        QTemporaryDir tree;
        QVERIFY(QDir(tree.path()).mkpath("cli") && QDir(tree.path()).mkpath("app"));
        const QString program = tree.filePath("cli/kq6ctl");
        QVERIFY(QFile::copy(KQ6CTL_PATH, program));
        QFile window(tree.filePath("app/kq6setup"));
        QVERIFY(window.open(QIODevice::WriteOnly));
        window.close();
        QFile ini(tree.filePath("app/kq6setup.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[NetworkPorts]\nPorts=rfc2217://station:7000 tcp://station:4001 ssh://x:1\n");
        ini.close();
        QProcess ports;
        ports.start(program, {"ports"});
        QVERIFY(ports.waitForFinished(20000));
        QCOMPARE(ports.exitCode(), 0);
        const QString out = QString::fromUtf8(ports.readAllStandardOutput());
        QVERIFY2(out.endsWith("rfc2217://station:7000\tnetwork port\n"
                              "tcp://station:4001\tnetwork port\n"),
                 qPrintable(out));
        QVERIFY(!out.contains("ssh://"));

        const QString script =
            QStringLiteral("source '%1'; COMP_WORDS=(kq6ctl read --port rfc2217 : //st); "
                           "COMP_CWORD=5; _kq6ctl; echo \"${COMPREPLY[*]}\"")
                .arg(QStringLiteral(SOURCE_DIR "/dist/completion/kq6ctl"));
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", tree.filePath("cli") + ":" + environment.value("PATH"));
        bash.setProcessEnvironment(environment);
        bash.start("bash", {"-c", script});
        QVERIFY(bash.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(),
                 QString("//station:7000"));
    }

    // One connect: polls until the device answers, then each group's load once, the next only
    // after every answer to the one before has left the device (the simulator at the real line
    // speed records a reply once its last byte is out), and no poll in between.
    void ReadLoadsEachGroupOnceAfterTheAnswers() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--pace"}));
        const TRun run = Run({"read", "--port", sim.Port()});
        QCOMPARE(run.Status, 0);
        QStringList requests{Frame("20"), Frame("0A"), Frame("4D00"), Frame("1B00"), Frame("2200")};
        QVector<int> answers{1, 1, 12, 12, 8};
        for (int source = 1; source <= 20; ++source) {
            requests << Frame(
                QByteArray("0F" + QByteArray::number(source, 16).rightJustified(2, '0'))
                    .constData());
            answers << 1;
        }
        const QStringList record = sim.Exchanged();
        int at = 0;
        // Polls only, until the link reply.
        while (at < record.size() && !record[at].startsWith("TX [T87"))
            QCOMPARE(record[at++], "RX " + Frame("03"));
        QVERIFY(at < record.size());
        // The link reply and the firmware version: the poll's answers.
        QVERIFY(record.value(++at).startsWith("TX [TCB"));
        ++at;
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(record.value(at++), "RX " + requests[i]);
            for (int n = 0; n < answers[i]; ++n)
                QVERIFY2(record.value(at++).startsWith("TX "),
                         qPrintable(QStringLiteral("answer %1 of %2").arg(n + 1).arg(requests[i])));
        }
        QCOMPARE(at, record.size());
    }

    // The adapter pulled out while the device answers the loads: the read ends at once, not
    // after the waits the connect would have gone on with.
    void DeviceVanishingDuringTheConnect() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--delay-ms", "100"}));
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"read", "-v", "--port", sim.Port()});
        QDeadlineTimer deadline(60000);
        while (!sim.Received().contains(Frame("20")) && !deadline.hasExpired())
            QTest::qWait(5);
        sim.Command("vanish");
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("The device is gone"), qPrintable(run.Err));
        const QRegularExpressionMatch ticks =
            QRegularExpression("gave up after (\\d+) ticks").match(run.Err);
        QVERIFY2(ticks.hasMatch(), qPrintable(run.Err));
        // The link reply comes 2 ticks after the first poll, and the radio load with it; the
        // window's connect sequence, had it run on, would have taken 25 ticks more (27 in all).
        QVERIFY2(ticks.captured(1).toInt() < 20, qPrintable(run.Err));
    }

    void InterruptedConnect_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("read") << "read";
        QTest::newRow("diff") << "diff";
        QTest::newRow("write") << "write";
    }
    // Ctrl-C while the device has not answered yet: the command stops there and says so.
    void InterruptedConnect() {
        QFETCH(QString, command);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--silent"}));
        const QString file = Path("connect.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n");
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH),
                      QStringList{command, "--port", sim.Port()} +
                          (command == "read" ? QStringList() : QStringList{file}));
        QDeadlineTimer deadline(30000);
        while (sim.Received().isEmpty() && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY(SignalRunningChild(process, SIGINT));
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("stopped during the connect"), qPrintable(run.Err));
        QVERIFY(!run.Err.contains("No answer"));
        QVERIFY(Changing(sim.Received()).isEmpty());
        QVERIFY(QDir(m_dir.path()).entryList({"connect.backup-*"}).isEmpty());
    }

    // Ctrl-C while write reads the device back after its changes: no claim that all is well.
    void InterruptedReadBackAfterWrite() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--delay-ms", "100"}));
        const QString file = Path("readback.txt");
        WriteFile(file, "[band limits]\n40M = 7200\n");
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"write", "--port", sim.Port(), file});
        QDeadlineTimer deadline(60000);
        // The read-back has begun once a load follows the change.
        const auto readingBack = [&sim] {
            const QStringList received = sim.Received();
            const int change = received.indexOf(Frame("1C051C20"));
            return change >= 0 && received.indexOf(Frame("20"), change) > change;
        };
        while (!readingBack() && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY(SignalRunningChild(process, SIGINT));
        const TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("stopped during the read-back"), qPrintable(run.Err));
        QVERIFY(run.Err.contains("readback.backup-"));
        QCOMPARE(sim.DumpLine("LIMIT 5"), QStringLiteral("7200"));
    }

    void FlashLeavesTheImageInFlash_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("plain") << QStringList();
        QTest::newRow("-q") << QStringList{"-q"};
    }
    // Standard output stays empty; on standard error each message once, the prompt the user
    // must act on even with -q, and on a pipe one line per phase.
    void FlashLeavesTheImageInFlash() {
        QFETCH(QStringList, options);
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
        QByteArray image(3000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7 + (i >> 8));
        const QString hex = Path("ZT-3_test.hex");
        WriteFile(hex, QString::fromLatin1(HexText(image)));
        const TRun run = Run(QStringList{"flash", "--port", sim.Port(), hex} + options);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
        QCOMPARE(run.Err.count("Press Program button on ZT-3 to start upload\n"), 1);
        const bool quiet = options.contains("-q");
        QCOMPARE(run.Err.count("Update complete"), quiet ? 0 : 1);
        for (const char* phase : {"Writing data\n", "Reading back data\n", "Verifying data\n"})
            QCOMPARE(run.Err.count(phase), quiet ? 0 : 1);
        if (quiet)
            QCOMPARE(run.Err, QString("Press Program button on ZT-3 to start upload\n"));
        const QString flashFile = Path("flash.bin");
        sim.Command("dumpflash " + flashFile);
        QFile flash(flashFile);
        QVERIFY(flash.open(QIODevice::ReadOnly));
        const QByteArray bytes = flash.readAll();
        QCOMPARE(bytes.size(), 65536);
        QCOMPARE(bytes.left(image.size()), image);
        QCOMPARE(bytes.mid(image.size()), QByteArray(65536 - image.size(), char(0xFF)));
    }

    // In a terminal: one bar over the whole update, never going back when the read-back
    // follows the write, with the time left, and full at the end.
    void FlashProgressBarOnATerminal() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50"}));
        const QString hex = Path("ZT-3_bar.hex");
        WriteFile(hex, QString::fromLatin1(HexText(QByteArray(0x2000, 'b'))));
        QByteArray terminal;
        const TRun run = RunOnTerminal({"flash", "--port", sim.Port(), hex}, &terminal);
        QCOMPARE(run.Status, 0);
        QCOMPARE(run.Out, QString());
        const QString text = QString::fromUtf8(terminal);
        QCOMPARE(text.count("Update complete"), 1);
        QCOMPARE(text.count("Press Program button"), 1);
        QVector<int> shares;
        bool timeLeft = false;
        QString last;
        for (const QString& part : text.split(QRegularExpression("[\r\n]+"))) {
            const QRegularExpressionMatch bar =
                QRegularExpression("^\\[[#-]{24}\\] (Writing data|Reading back data|Verifying "
                                   "data|Done)  (\\d+)%")
                    .match(part);
            if (!bar.hasMatch())
                continue;
            shares << bar.captured(2).toInt();
            timeLeft = timeLeft || part.contains(QRegularExpression("\\d+:\\d\\d left"));
            last = part;
        }
        QVERIFY2(shares.size() >= 2, qPrintable(text));
        QVERIFY2(std::is_sorted(shares.begin(), shares.end()), qPrintable(text));
        QVERIFY(timeLeft);
        QVERIFY2(last.startsWith("[" + QString(24, '#') + "] Done  100%"), qPrintable(last));
    }

    void FlashVerifyOnly_data() {
        QTest::addColumn<QString>("flashHolds"); // "image", "one byte spoilt" or "blank"
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("leaves"); // the device leaves its boot loader
        QTest::addColumn<QString>("said");
        QTest::newRow("flash holds the image")
            << "image" << 0 << true << "The flash holds the image";
        // The check changed nothing: the device goes back to the firmware it has.
        QTest::newRow("one byte differs")
            << "one byte spoilt" << 5 << true
            << "Verification failed at 01A3. Nothing was erased or written: the device keeps its "
               "firmware.";
        // No firmware to go back to: the boot loader keeps the device, and says why.
        QTest::newRow("blank flash")
            << "blank" << 5 << false
            << "Verification failed at 0000. The flash reads back blank (all 0xFF), so the device "
               "stays in its boot loader: it has no firmware to start. An update brings it back.";
    }
    // --verify-only reads the flash through the boot loader and compares; it never erases or
    // writes, lets the device go unless its flash is blank, and a difference has a status of
    // its own.
    void FlashVerifyOnly() {
        QFETCH(QString, flashHolds);
        QFETCH(int, status);
        QFETCH(bool, leaves);
        QFETCH(QString, said);
        QByteArray image(700, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 11 + 3);
        QByteArray flash = flashHolds == "blank" ? QByteArray(image.size(), char(0xFF)) : image;
        if (flashHolds == "one byte spoilt")
            flash[0x1A3] = char(flash[0x1A3] ^ 0x5A);
        const QString init = Path("init.bin");
        {
            QFile file(init);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(flash);
        }
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--announce-delay-ms", "50", "--flash-init", init}));
        const QString hex = Path("ZT-3_verify.hex");
        WriteFile(hex, QString::fromLatin1(HexText(image)));
        const TRun run = Run({"flash", "--verify-only", "--port", sim.Port(), hex});
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        QVERIFY2(run.Err.contains(said), qPrintable(run.Err));
        // The exit command has no answer, so kq6ctl may end before the device has taken it.
        if (leaves)
            QTRY_VERIFY_WITH_TIMEOUT(sim.BootCommands().contains("45"), 5000);
        const QStringList commands = sim.BootCommands();
        // Only the question for block mode (unanswered here), addresses and reads: three whole
        // pages of 128 words.
        QCOMPARE(commands.count("52"), 384);
        QCOMPARE(commands.count("62"), 1);
        for (const QString& command : commands)
            QVERIFY2(command == "52" || command == "45" || command == "62" ||
                         command.startsWith("41 "),
                     qPrintable(command));
        QCOMPARE(commands.contains("45"), leaves);
        const QString after = Path("after.bin");
        sim.Command("dumpflash " + after);
        QFile dumped(after);
        QVERIFY(dumped.open(QIODevice::ReadOnly));
        QCOMPARE(dumped.readAll().left(flash.size()), flash);
    }

    // flash --timeout is the wait for the Program button (10 s without it).
    void FlashButtonWaitFollowsTimeout() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--no-announce"}));
        const QString hex = Path("ZT-3_button.hex");
        WriteFile(hex, QString::fromLatin1(HexText(QByteArray(256, 'w'))));
        QElapsedTimer clock;
        clock.start();
        const TRun run = Run({"flash", "--timeout", "1", "--port", sim.Port(), hex});
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains("Failed to enter program mode. Nothing was erased or written: "
                                  "the device keeps its firmware."),
                 qPrintable(run.Err));
        // 20 ticks of 50 ms at the least, and well short of the 10 s that the default waits.
        QVERIFY2(elapsed >= 1000 && elapsed < 9000, qPrintable(QString::number(elapsed)));
        QVERIFY(sim.BootCommands().isEmpty());
    }

    void FlashRefusesABadImageBeforeSending() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link"}));
        const QString hex = Path("ZT-bad.hex");
        WriteFile(hex, ":10000000ZZ\n");
        const TRun run = Run({"flash", "--port", sim.Port(), hex});
        QCOMPARE(run.Status, 3);
        QVERIFY(sim.BootCommands().isEmpty());
        const TRun missing = Run({"flash", "--port", sim.Port(), Path("ZT-none.hex")});
        QCOMPARE(missing.Status, 3);
        // One line, naming the file and the reason.
        QCOMPARE(missing.Err.count("File not found"), 1);
        QVERIFY(sim.BootCommands().isEmpty());
        // A record that would have been skipped, its bytes left 0xFF and verified as written.
        const QString hidden = Path("ZT-hidden.hex");
        WriteFile(hidden, "x" + QString::fromLatin1(HexText(QByteArray(64, 'z'))));
        const TRun skipped = Run({"flash", "--port", sim.Port(), hidden});
        QCOMPARE(skipped.Status, 3);
        QVERIFY2(skipped.Err.contains("Invalid character in line 1"), qPrintable(skipped.Err));
        QVERIFY(sim.BootCommands().isEmpty());
    }

    // Ctrl-C while waiting for the Program button: nothing was erased, and the message says so.
    void InterruptedFlashBeforeTheButton() {
        TSimProcess sim;
        QVERIFY(sim.Start({"--no-link", "--no-announce"}));
        const QString hex = Path("ZT-3_wait.hex");
        WriteFile(hex, QString::fromLatin1(HexText(QByteArray(512, 'y'))));
        QProcess process;
        process.start(QStringLiteral(KQ6CTL_PATH), {"flash", "--port", sim.Port(), hex});
        QByteArray err;
        QDeadlineTimer deadline(10000);
        while (!err.contains("Press Program button") && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        QVERIFY(err.contains("Press Program button"));
        QVERIFY(SignalRunningChild(process, SIGINT));
        TRun run = Run({}, &process);
        QCOMPARE(run.Status, 1);
        run.Err.prepend(QString::fromUtf8(err));
        QVERIFY2(run.Err.contains("Update stopped. Nothing was erased or written"),
                 qPrintable(run.Err));
        QVERIFY(sim.BootCommands().isEmpty());
        // The simulator notices the line back at 57,600 baud within a few milliseconds.
        QTRY_COMPARE_WITH_TIMEOUT(sim.DumpLine("MODE"), QStringLiteral("PACKET"), 10000);
    }

    // The flash as the simulator holds it.
    QByteArray SimFlash(TSimProcess& sim, const QString& name) {
        const QString file = Path(name);
        sim.Command("dumpflash " + file);
        return ReadFileBytes(file);
    }

    // An image of three pages, the last one partly filled.
    static QByteArray ThreePages() {
        QByteArray image(700, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 29 + (i >> 8) + 1);
        image[0x10] = '\r'; // data, whatever the mode
        image[0x11] = char(0xFF);
        return image;
    }

    // Commands the boot loader received, by their first byte ("42" for B).
    static int CountOf(const QStringList& commands, const QString& letter) {
        return int(std::count_if(commands.begin(), commands.end(), [&letter](const QString& c) {
            return c == letter || c.startsWith(letter + ' ');
        }));
    }

    void FlashChoosesTheMode_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("blockSize"); // 0: byte mode
        QTest::addColumn<QString>("said");  // with -v
        QTest::newRow("blocks of 256") << QStringList{"--bl-block", "256"} << QStringList() << 256
                                       << "Block mode: the boot loader takes blocks of 256 bytes";
        QTest::newRow("blocks larger than a page")
            << QStringList{"--bl-block", "1024"} << QStringList() << 256
            << "Block mode: the boot loader offers blocks of 1024 bytes; 256 are used";
        QTest::newRow("blocks of 100") << QStringList{"--bl-block", "100"} << QStringList() << 100
                                       << "Block mode: the boot loader takes blocks of 100 bytes";
        QTest::newRow("blocks of 0") << QStringList{"--bl-block", "0"} << QStringList() << 0
                                     << "Byte mode: the boot loader offers blocks of 0 bytes";
        QTest::newRow("answered N")
            << QStringList{"--bl-block", "no"} << QStringList() << 0
            << "Byte mode: the boot loader has no block mode (it answered \"N\" to b)";
        QTest::newRow("answered ?") << QStringList{"--bl-block", "?"} << QStringList() << 0
                                    << "Byte mode: the boot loader does not know the question "
                                       "for block mode (it answered \"?\" to b)";
        QTest::newRow("no answer") << QStringList() << QStringList() << 0
                                   << "Byte mode: the boot loader did not answer the question "
                                      "for block mode (b) within half a second";
        // The answer comes after the wait, ahead of the acknowledgement of "P": with a carriage
        // return in it, it would pass for that acknowledgement, and every later one would be
        // one behind.
        QTest::newRow("late answer")
            << QStringList{"--bl-block", "0x0D0D", "--bl-block-delay-ms", "1500"} << QStringList()
            << 0 << "within half a second";
        QTest::newRow("--byte-mode")
            << QStringList{"--bl-block", "256"} << QStringList{"--byte-mode"} << 0
            << "Byte mode: --byte-mode asks for one byte a command";
    }
    // Block mode where the boot loader offers it, the byte-mode dialogue otherwise; either way
    // the flash holds the image byte for byte, and -v says which mode and why.
    void FlashChoosesTheMode() {
        QFETCH(QStringList, simulator);
        QFETCH(QStringList, options);
        QFETCH(int, blockSize);
        QFETCH(QString, said);
        TSimProcess sim;
        QVERIFY(sim.Start(QStringList{"--no-link", "--announce-delay-ms", "50"} + simulator));
        const QByteArray image = ThreePages();
        const QString hex = Path("ZT-3_mode.hex");
        WriteFile(hex, QString::fromLatin1(HexText(image)));
        const TRun run = Run(QStringList{"flash", "-v", "--port", sim.Port(), hex} + options);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(run.Err.count(said), 1);
        QCOMPARE(run.Err.count("Writing page 2 of 3"), 1);
        QCOMPARE(run.Err.count("Reading page 2 of 3"), 1);
        QCOMPARE(run.Err.count("Update complete"), 1);
        const QByteArray flash = SimFlash(sim, "mode.bin");
        QCOMPARE(flash.size(), 65536);
        QCOMPARE(flash.left(image.size()), image);
        QCOMPARE(flash.mid(image.size()), QByteArray(65536 - image.size(), char(0xFF)));

        QTRY_VERIFY_WITH_TIMEOUT(sim.BootCommands().contains("45"), 5000);
        const QStringList commands = sim.BootCommands();
        QCOMPARE(CountOf(commands, "62"), options.contains("--byte-mode") ? 0 : 1);
        if (blockSize == 0) {
            QCOMPARE(CountOf(commands, "63"), 3 * 128);
            QCOMPARE(CountOf(commands, "52"), 3 * 128);
            QCOMPARE(CountOf(commands, "42") + CountOf(commands, "67"), 0);
            return;
        }
        const int perPage = (256 + blockSize - 1) / blockSize;
        QCOMPARE(CountOf(commands, "42"), 3 * perPage);
        QCOMPARE(CountOf(commands, "67"), 3 * perPage);
        QCOMPARE(CountOf(commands, "63") + CountOf(commands, "43") + CountOf(commands, "52") +
                     CountOf(commands, "6D"),
                 0);
        // The address is set once before the write and once before the read-back.
        QCOMPARE(commands.filter(QRegularExpression("^41 ")),
                 (QStringList{"41 00 00", "41 00 00"}));
        const QString size = QStringLiteral("%1 %2")
                                 .arg(blockSize >> 8, 2, 16, QLatin1Char('0'))
                                 .arg(blockSize & 0xFF, 2, 16, QLatin1Char('0'))
                                 .toUpper();
        QVERIFY2(commands.contains("67 " + size + " 46"), qPrintable(commands.join('|')));
    }

    void FlashBlockModeFailures_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("said");
        // b, P, e, A, then the first B: the fifth command.
        QTest::newRow("B not acknowledged")
            << QStringList{"--bl-miss-ack", "5"}
            << "Upload failed. The flash is erased and written up to page 0 of 3; the device "
               "waits in its boot loader. A new update brings it back.";
        QTest::newRow("B of the second page not acknowledged")
            << QStringList{"--bl-miss-ack", "6"}
            << "Upload failed. The flash is erased and written up to page 1 of 3; the device "
               "waits in its boot loader. A new update brings it back.";
        QTest::newRow("g short")
            << QStringList{"--bl-short-read", "2"}
            << "Read failed. The whole image is written but not verified; the device waits in "
               "its boot loader. A new update brings it back.";
        QTest::newRow("a byte flipped")
            << QStringList{"--bl-corrupt", "0x1A3"}
            << "Verification failed at 01A3. The flash does not hold the image; the device waits "
               "in its boot loader. A new update brings it back.";
    }
    // Each failure of the block commands ends the update with the Firmware page's text for it,
    // and where it left the device; the device never gets the command to leave its boot loader.
    void FlashBlockModeFailures() {
        QFETCH(QStringList, fault);
        QFETCH(QString, said);
        TSimProcess sim;
        QVERIFY(sim.Start(
            QStringList{"--no-link", "--announce-delay-ms", "50", "--bl-block", "256"} + fault));
        const QString hex = Path("ZT-3_fault.hex");
        WriteFile(hex, QString::fromLatin1(HexText(ThreePages())));
        const TRun run = Run({"flash", "--port", sim.Port(), hex});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(said), qPrintable(run.Err));
        QVERIFY(!sim.BootCommands().contains("45"));
        QCOMPARE(sim.DumpLine("MODE"), QStringLiteral("BOOT"));
    }

    // --verify-only reads in blocks too, and writes nothing.
    void FlashVerifyOnlyInBlocks() {
        const QByteArray image = ThreePages();
        const QString init = Path("verify-blocks.bin");
        {
            QFile file(init);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(image);
        }
        TSimProcess sim;
        QVERIFY(sim.Start(
            {"--no-link", "--announce-delay-ms", "50", "--bl-block", "128", "--flash-init", init}));
        const QString hex = Path("ZT-3_verify-blocks.hex");
        WriteFile(hex, QString::fromLatin1(HexText(image)));
        const TRun run = Run({"flash", "--verify-only", "--port", sim.Port(), hex});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(run.Err.contains("The flash holds the image"), qPrintable(run.Err));
        QTRY_VERIFY_WITH_TIMEOUT(sim.BootCommands().contains("45"), 5000);
        QCOMPARE(sim.BootCommands(), (QStringList{"62", "41 00 00"} +
                                      QStringList(6, "67 00 80 46") + QStringList{"45"}));
    }

    // A flash with data at both ends and erased stretches between, its last byte erased.
    static QByteArray OldFlash() {
        QByteArray flash(65536, char(0xFF));
        for (int i = 0; i < 0x600; ++i)
            flash[i] = char(i * 13 + (i >> 7));
        for (int i = 0xF000; i < 0xF100; ++i)
            flash[i] = char(i ^ 0x3C);
        flash[0xF005] = char(0xFF);
        flash[0xFFFE] = '\r';
        return flash;
    }

    void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    void FlashSaveOld_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("in blocks") << QStringList();
        QTest::newRow("byte mode") << QStringList{"--byte-mode"};
        QTest::newRow("with --verify-only") << QStringList{"--verify-only"};
    }
    // --save-old reads the whole flash before anything is erased and keeps it as a HEX file;
    // flashing that file back restores the flash byte for byte.
    void FlashSaveOld() {
        QFETCH(QStringList, options);
        const QByteArray old = OldFlash();
        const QString init = Path("old-flash.bin");
        WriteBytes(init, old);
        TSimProcess sim;
        QVERIFY(sim.Start(
            {"--no-link", "--announce-delay-ms", "50", "--bl-block", "256", "--flash-init", init}));
        const QByteArray image = ThreePages();
        const QString hex = Path("ZT-3_new.hex");
        WriteFile(hex, QString::fromLatin1(HexText(image)));
        const QString saved = Path("ZT-3_saved.hex");
        QFile::remove(saved);
        const bool verifyOnly = options.contains("--verify-only");
        const TRun run =
            Run(QStringList{"flash", "--save-old", saved, "--port", sim.Port(), hex} + options);
        QVERIFY2(run.Status == (verifyOnly ? 5 : 0), qPrintable(run.Err));
        QVERIFY2(run.Err.contains("Old firmware saved to " + saved + " (data up to offset FFFE)"),
                 qPrintable(run.Err));
        const QStringList commands = sim.BootCommands();
        // The whole flash was read before anything was erased.
        const int erase = commands.indexOf("65");
        const bool blocks = !options.contains("--byte-mode");
        const int reads = blocks
                              ? CountOf(commands.mid(0, erase < 0 ? commands.size() : erase), "67")
                              : CountOf(commands.mid(0, erase), "52");
        QCOMPARE(reads, blocks ? 256 : 32768);
        if (verifyOnly) {
            QCOMPARE(erase, -1);
            QCOMPARE(CountOf(commands, "42") + CountOf(commands, "63"), 0);
            // Compared with what was read for keeping: nothing read twice.
            QCOMPARE(CountOf(commands, "67"), 256);
            QCOMPARE(SimFlash(sim, "verified.bin"), old);
        } else {
            QVERIFY(erase > 0);
            QCOMPARE(SimFlash(sim, "new.bin").left(image.size()), image);
        }
        // Back as it was.
        const TRun back = Run({"flash", "--port", sim.Port(), saved});
        QVERIFY2(back.Status == 0, qPrintable(back.Err));
        QCOMPARE(SimFlash(sim, "restored.bin"), old);
    }

    void FlashSaveOldFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("the read fails")
            << "short read" << 1
            << "Read failed. Nothing was erased or written; the device waits in its boot loader.";
        QTest::newRow("file-size limit")
            << "file-size limit" << 4
            << QString::fromLocal8Bit(std::strerror(EFBIG)) +
                   "). Old firmware not saved. Nothing was erased or written; the device waits "
                   "in its boot loader.";
        QTest::newRow("full tmpfs")
            << "full tmpfs" << 4
            << QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                   "). Old firmware not saved. Nothing was erased or written; the device waits "
                   "in its boot loader.";
        QTest::newRow("folder missing")
            << "folder missing" << 4
            << "cannot be written (" + QString::fromLocal8Bit(std::strerror(ENOENT)) + " in ";
    }
    // A failed read saves nothing and erases nothing; a file that cannot be written whole stops
    // the update before the erase, and one that was there stays as it was.
    void FlashSaveOldFailures() {
        QFETCH(QString, failure);
        QFETCH(int, status);
        QFETCH(QString, said);
        QTemporaryDir top;
        QVERIFY(top.isValid());
        QString folder = top.filePath("disk");
        QVERIFY(QDir().mkpath(folder));
        const bool tmpfs = failure == "full tmpfs";
        auto unmount = qScopeGuard([&] {
            if (tmpfs)
                QProcess::execute("umount", {folder});
        });
        if (tmpfs &&
            (::geteuid() != 0 ||
             QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=128k", "tmpfs", folder}) != 0))
            QSKIP("no tmpfs can be mounted here");
        if (failure == "folder missing")
            folder = top.filePath("gone");
        const QString saved = folder + "/ZT-3_saved.hex";
        const QByteArray before = ":00000001FF\n# an older copy\n";
        if (failure != "folder missing")
            WriteBytes(saved, before);
        if (tmpfs) {
            QFile filler(folder + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        const QString init = Path("old-flash.bin");
        WriteBytes(init, OldFlash());
        TSimProcess sim;
        QStringList simulator{"--no-link", "--announce-delay-ms", "50", "--bl-block",
                              "256",       "--flash-init",        init};
        if (failure == "short read")
            simulator << "--bl-short-read"
                      << "100";
        QVERIFY(sim.Start(simulator));
        const QString hex = Path("ZT-3_new.hex");
        WriteFile(hex, QString::fromLatin1(HexText(ThreePages())));
        QProcess process;
        if (failure == "file-size limit")
            process.setChildProcessModifier([] {
                const rlimit limited{300, 300};
                ::setrlimit(RLIMIT_FSIZE, &limited);
            });
        process.start(QStringLiteral(KQ6CTL_PATH),
                      {"flash", "--save-old", saved, "--port", sim.Port(), hex});
        const TRun run = Run({}, &process);
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        QVERIFY2(run.Err.contains(said), qPrintable(run.Err));
        const QStringList commands = sim.BootCommands();
        QCOMPARE(commands.indexOf("65"), -1);
        QCOMPARE(SimFlash(sim, "after.bin"), OldFlash());
        if (failure == "folder missing") {
            QVERIFY(commands.isEmpty());
            QVERIFY(!QFileInfo::exists(folder));
            return;
        }
        QCOMPARE(ReadFileBytes(saved), before);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.removeAll("filler");
        QCOMPARE(left, QStringList{"ZT-3_saved.hex"});
    }

    void DeviceVanishingMidFlash_data() {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<int>("pages"); // written whole before the adapter went
        QTest::newRow("byte mode") << QStringList{"--bl-vanish-after", "40"} << 0;
        // b, P, e, A, then a B a page: gone after the second page's.
        QTest::newRow("block mode")
            << QStringList{"--bl-block", "256", "--bl-vanish-after", "6"} << 2;
    }
    void DeviceVanishingMidFlash() {
        QFETCH(QStringList, simulator);
        QFETCH(int, pages);
        TSimProcess sim;
        QVERIFY(sim.Start(QStringList{"--no-link", "--announce-delay-ms", "50"} + simulator));
        const QString hex = Path("ZT-3_vanish.hex");
        WriteFile(hex, QString::fromLatin1(HexText(QByteArray(1024, 'x'))));
        const TRun run = Run({"flash", "--port", sim.Port(), hex});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(QStringLiteral("Com Port closed. The flash is erased and "
                                                 "written up to page %1 of 4; the device waits "
                                                 "in its boot loader. A new update brings it "
                                                 "back.")
                                      .arg(pages)),
                 qPrintable(run.Err));
        QVERIFY(run.Err.contains("the device is gone"));
    }
};

QTEST_GUILESS_MAIN(TestKq6ctl)
#include "tst_kq6ctl.moc"
