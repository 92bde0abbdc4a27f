// The window program's command line: what the parser makes of each case, and what the built
// program prints and returns for --help, --version and mistakes.
#include "CommandLine.h"

#include <QtTest>

// Checks the command line at two levels. parse() calls ParseCommandLine inside the test process
// and compares the outcome and the port list, while program() starts the built executable and
// compares its exit status and both output streams. Qt Test runs each of them once per row of the
// method with the same name plus _data, and the QFETCH lines pick the columns up by name, so names
// and types must agree on both sides.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void program_data();
    void program();
};

void TestCommandLine::initTestCase() {
    QCoreApplication::setApplicationVersion(QStringLiteral(ZT_VERSION));
}

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("ports");
    using C = TCommandLine;
    QTest::newRow("nothing") << QStringList{} << int(C::coRun) << QStringList{};
    QTest::newRow("one port") << QStringList{"--port", "/dev/rfcomm0"} << int(C::coRun)
                              << QStringList{"/dev/rfcomm0"};
    QTest::newRow("port with =") << QStringList{"--port=/home/ham/ttyLink"} << int(C::coRun)
                                 << QStringList{"/home/ham/ttyLink"};
    QTest::newRow("blank and comma stay in the name")
        << QStringList{"--port", "/tmp/my port,2"} << int(C::coRun)
        << QStringList{"/tmp/my port,2"};
    // /dev/b comes twice and keeps its first place: three options give two ports, in the order
    // given and not sorted.
    QTest::newRow("several, first first, once each")
        << QStringList{"--port", "/dev/b", "--port", "/dev/a", "--port", "/dev/b"} << int(C::coRun)
        << QStringList{"/dev/b", "/dev/a"};
    QTest::newRow("network ports as given")
        << QStringList{"--port", "rfc2217://[::1]:7000", "--port=tcp://station:4001"}
        << int(C::coRun) << QStringList{"rfc2217://[::1]:7000", "tcp://station:4001"};
    QTest::newRow("help") << QStringList{"--help"} << int(C::coHelp) << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << int(C::coHelp) << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << int(C::coVersion) << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(C::coUsage) << QStringList{};
    QTest::newRow("port without path") << QStringList{"--port"} << int(C::coUsage) << QStringList{};
    // An equals sign with nothing after it counts as a missing path: a usage error, not a port
    // with an empty name.
    QTest::newRow("empty path") << QStringList{"--port="} << int(C::coUsage) << QStringList{};
    QTest::newRow("stray argument")
        << QStringList{"/dev/ttyUSB0"} << int(C::coUsage) << QStringList{};
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(QStringList, ports);
    // The first element takes the place of the program name, so the rows hold only what a user
    // types after it.
    const TCommandLine result = ParseCommandLine(QStringList{"kq6setup"} + arguments);
    QCOMPARE(int(result.Outcome), outcome);
    QCOMPARE(result.Ports, ports);
    if (outcome == TCommandLine::coUsage)
        QVERIFY2(result.Text.contains("--port"), qPrintable(result.Text)); // the usage follows
}

void TestCommandLine::program_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString version = QStringLiteral("kq6setup " ZT_VERSION "\n");
    QTest::newRow("--version") << QStringList{"--version"} << true << 0 << version << "";
    QTest::newRow("--version without a display")
        << QStringList{"--version"} << false << 0 << version << "";
    QTest::newRow("--help without a display")
        << QStringList{"--help"} << false << 0 << "--port <PATH>"
        << "";
    // Qt takes -platform and its value for itself; they must not be reported as an unknown option.
    QTest::newRow("Qt's own option, then --help")
        << QStringList{"-platform", "offscreen", "--help"} << true << 0 << "--port <PATH>"
        << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << ""
                                    << "Unknown option 'bogus'";
    // The mistake wins over --help: status 2, and nothing on standard output.
    QTest::newRow("unknown option without a display")
        << QStringList{"--bogus", "--help"} << false << 2 << ""
        << "Unknown option 'bogus'";
    // The whole word must be named, not its first letter as if -bogus were a cluster of one-letter
    // options.
    QTest::newRow("unknown single-dash word") << QStringList{"-bogus"} << false << 2 << ""
                                              << "Unknown option 'bogus'";
    QTest::newRow("stray argument") << QStringList{"COM1"} << true << 2 << ""
                                    << "Unexpected argument: COM1";
}

void TestCommandLine::program() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the test's environment, so all three variables must go, or a display set
    // for the test run would reach the rows that ask for none.
    if (display)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    else
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KQ6SETUP_PATH), arguments);
    // Also false if the program could not be started.
    QVERIFY(process.waitForFinished(30000));
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    // Checked first because the exit code means something only after a normal exit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    // Looser than for standard output: with no error expected, other messages may still appear,
    // but not the usage.
    if (err.isEmpty())
        QVERIFY2(!stdErr.contains("Usage:"), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    if (status == 2)
        QVERIFY2(stdErr.contains("--port <PATH>"), qPrintable(stdErr)); // usage on mistakes
}

// The test itself needs no display; only the child process deals with one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
