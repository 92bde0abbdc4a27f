// Where the settings file lives: beside a program whose folder may be written, else in the
// user's configuration folder, starting from a copy of the file beside the program.
#include "../AsNormalUser.h"
#include "IniFile.h"
#include "SettingsLocation.h"

#include <QtTest>

#include <csignal>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives path and everything under it to the normal user nobody, as a user's own files are.
bool GiveToNormalUser(const QString& path) {
    QStringList paths{path};
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& each : paths)
        if (lchown(QFile::encodeName(each).constData(), 65534, 65534) != 0)
            return false;
    return true;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writableFolderKeepsTheFileBesideTheProgram();
    void userFileStartsAsACopyOfTheFileBesideTheProgram();
    void existingUserFileIsKeptAsItIs();
    void withoutAnyFileTheUserFolderIsReadyForTheFirstRename();
    void userFolderThatCannotBeMadeFallsBackToReading();
    void fileBesideTheProgramThatIsNoFileIsNoStartingPoint();
    void firstCopyThatCannotBeWrittenWholeLeavesNone_data();
    void firstCopyThatCannotBeWrittenWholeLeavesNone();
    void rootKeepsOutOfAnotherUsersConfigFolder_data();
    void rootKeepsOutOfAnotherUsersConfigFolder();
    void rootNeverWritesBesideACopyInAnotherUsersFolder();
    void userSettingsFolder_data();
    void userSettingsFolder();
    void readOnlyProgramFolderAsANormalUser();
    void installedProgramNeverWritesBesideItself_data();
    void installedProgramNeverWritesBesideItself();
    void thisBuildRunsAsABuildFolderCopy();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program, m_beside, m_userFolder, m_own;
};

void TestSettingsLocation::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir(m_dir->path()).mkpath("opt/tool");
    m_program = m_dir->filePath("opt/tool/kq6setup");
    m_beside = m_dir->filePath("opt/tool/kq6setup.ini");
    m_userFolder = m_dir->filePath("home/.config/kq6setup");
    m_own = m_userFolder + "/kq6setup.ini";
}

void TestSettingsLocation::writableFolderKeepsTheFileBesideTheProgram() {
    WriteFile(m_beside, "[Radio-1]\nRelay-1=Beam\n");
    QCOMPARE(ChooseSettingsFile(m_program, true, m_userFolder), m_beside);
    QVERIFY(!QFileInfo::exists(m_userFolder));
    // The rule of the name is the old one: a program with an extension loses it.
    QCOMPARE(ChooseSettingsFile(m_dir->filePath("opt/tool/setup.bin"), true, m_userFolder),
             m_dir->filePath("opt/tool/setup.ini"));
}

void TestSettingsLocation::userFileStartsAsACopyOfTheFileBesideTheProgram() {
    const QByteArray shipped = "; shipped with the program\n[Radio-1]\nRelay-1=Beam\n";
    WriteFile(m_beside, shipped);
    QFile::setPermissions(m_beside, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString chosen = ChooseSettingsFile(m_program, false, m_userFolder);
    QCOMPARE(chosen, m_own);
    QCOMPARE(ReadFile(m_own), shipped);
    QCOMPARE(TIniFile(chosen).ReadString("Radio-1", "Relay-1", "Relay 1"), QString("Beam"));

    // A rename goes to the user's file; the file beside the program stays as shipped.
    QString error;
    QVERIFY2(TIniFile(chosen).WriteString("Radio-1", "Relay-2", "Loop", &error), qPrintable(error));
    QCOMPARE(ReadFile(m_beside), shipped);
    QCOMPARE(TIniFile(m_own).ReadString("Radio-1", "Relay-2", "Relay 2"), QString("Loop"));
    QCOMPARE(TIniFile(m_own).ReadString("Radio-1", "Relay-1", "Relay 1"), QString("Beam"));
}

void TestSettingsLocation::existingUserFileIsKeptAsItIs() {
    WriteFile(m_beside, "[Radio-1]\nRelay-1=Beam\n");
    QDir().mkpath(m_userFolder);
    WriteFile(m_own, "[Radio-1]\nRelay-1=Dipole\n");
    QCOMPARE(ChooseSettingsFile(m_program, false, m_userFolder), m_own);
    QCOMPARE(ReadFile(m_own), QByteArray("[Radio-1]\nRelay-1=Dipole\n"));
}

void TestSettingsLocation::withoutAnyFileTheUserFolderIsReadyForTheFirstRename() {
    const QString chosen = ChooseSettingsFile(m_program, false, m_userFolder);
    QCOMPARE(chosen, m_own);
    QVERIFY(!QFileInfo::exists(m_own));
    QString error;
    QVERIFY2(TIniFile(chosen).WriteString("Radio-2", "Relay-12", "Vertical", &error),
             qPrintable(error));
    QCOMPARE(ReadFile(m_own), QByteArray("[Radio-2]\nRelay-12=Vertical\n"));
    QVERIFY(!QFileInfo::exists(m_beside));
}

void TestSettingsLocation::userFolderThatCannotBeMadeFallsBackToReading() {
    WriteFile(m_beside, "[Radio-1]\nRelay-1=Beam\n");
    // A plain file where the configuration folder should be: nothing can be made under it.
    WriteFile(m_dir->filePath("blocked"), "");
    const QString folder = m_dir->filePath("blocked/kq6setup");
    QCOMPARE(ChooseSettingsFile(m_program, false, folder), m_beside);
}

// A first copy cut short (a full disk, a file-size limit) would be taken for the user's own file
// at every later start, with relay names lost: none is left, and the file beside the program
// is read as before.
void TestSettingsLocation::firstCopyThatCannotBeWrittenWholeLeavesNone_data() {
    QTest::addColumn<QString>("disk");
    QTest::newRow("file-size limit") << "file-size limit";
    QTest::newRow("full tmpfs") << "full tmpfs";
}

void TestSettingsLocation::firstCopyThatCannotBeWrittenWholeLeavesNone() {
    QFETCH(QString, disk);
    QByteArray shipped = "; shipped with the program\n[Radio-1]\n";
    for (int relay = 1; relay <= 12; ++relay)
        shipped += "Relay-" + QByteArray::number(relay) + "=" + QByteArray(40, 'n') + "\n";
    WriteFile(m_beside, shipped);
    QVERIFY(QDir().mkpath(m_userFolder));
    const bool tmpfs = disk == "full tmpfs";
    auto unmount = qScopeGuard([&] {
        if (tmpfs)
            QProcess::execute("umount", {m_userFolder});
    });
    if (tmpfs) {
        if (geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                                          m_userFolder}) != 0)
            QSKIP("no tmpfs can be mounted here");
        // Filled up to a few hundred bytes, less than the copy needs.
        QFile filler(m_userFolder + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    if (!tmpfs) {
        rlimit limited = old;
        limited.rlim_cur = 100;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    const QString chosen = ChooseSettingsFile(m_program, false, m_userFolder);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(chosen, m_beside);
    QVERIFY(!QFileInfo::exists(m_own));
    QCOMPARE(ReadFile(m_beside), shipped);
}

// A FIFO beside the program would block the copy, and the window's start with it, for ever; a
// guard ends the test instead.
void TestSettingsLocation::fileBesideTheProgramThatIsNoFileIsNoStartingPoint() {
    QCOMPARE(mkfifo(QFile::encodeName(m_beside).constData(), 0600), 0);
    alarm(30);
    const QString chosen = ChooseSettingsFile(m_program, false, m_userFolder);
    alarm(0);
    QCOMPARE(chosen, m_own);
    QVERIFY(!QFileInfo::exists(m_own));
    struct stat st {};
    QVERIFY(lstat(QFile::encodeName(m_beside).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

void TestSettingsLocation::rootKeepsOutOfAnotherUsersConfigFolder_data() {
    QTest::addColumn<bool>("usersHome");   // HOME is a normal user's folder, not root's
    QTest::addColumn<bool>("configThere"); // HOME/.config exists
    QTest::addColumn<bool>("xdgKept");     // XDG_CONFIG_HOME is HOME/.config
    QTest::newRow("sudo -E: the user's HOME") << true << false << false;
    QTest::newRow("sudo -E: the user's HOME with its .config") << true << true << false;
    QTest::newRow("the user's XDG_CONFIG_HOME kept") << true << true << true;
    QTest::newRow("root's own HOME") << false << true << false;
}

// Root whose environment still names a user's folders (sudo -E) keeps to its own configuration
// folder: files that root made in the user's ~/.config would keep the user from saving a
// relay name from then on.
void TestSettingsLocation::rootKeepsOutOfAnotherUsersConfigFolder() {
    QFETCH(bool, usersHome);
    QFETCH(bool, configThere);
    QFETCH(bool, xdgKept);
    if (geteuid() != 0)
        QSKIP("only root may write in another user's folder");
    const QString home = m_dir->filePath("home/ham");
    QVERIFY(QDir().mkpath(configThere ? home + "/.config" : home));
    if (usersHome)
        QVERIFY(GiveToNormalUser(m_dir->filePath("home")));
    const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    if (xdgKept)
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    else
        qunsetenv("XDG_CONFIG_HOME");
    const QString folder = UserSettingsFolder();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldXdg);
    const passwd* root = getpwuid(0);
    QVERIFY(root);
    QCOMPARE(folder, usersHome ? QFile::decodeName(root->pw_dir) + "/.config/kq6setup"
                               : home + "/.config/kq6setup");
}

// Root running a copy that lies in a user's folder (sudo ./build/app/kq6setup) creates nothing
// there: its names go to its own folder, starting from the user's file, and the user can still
// rename relays in the file beside the copy afterwards.
void TestSettingsLocation::rootNeverWritesBesideACopyInAnotherUsersFolder() {
    if (geteuid() != 0)
        QSKIP("only root may write in another user's folder");
    const QByteArray shipped = "[Radio-1]\nRelay-1=Beam\n";
    WriteFile(m_beside, shipped);
    const QString folder = m_dir->filePath("opt");
    QVERIFY(GiveToNormalUser(folder));
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther));

    const QString chosen = SettingsFileFor(m_program, {}, m_userFolder);
    QCOMPARE(chosen, m_own);
    QString error;
    QVERIFY2(TIniFile(chosen).WriteString("Radio-1", "Relay-2", "Loop", &error), qPrintable(error));
    QCOMPARE(ReadFile(m_own), QByteArray("[Radio-1]\nRelay-1=Beam\nRelay-2=Loop\n"));
    QCOMPARE(Entries(m_dir->filePath("opt/tool")), QStringList{"kq6setup.ini"});
    QCOMPARE(ReadFile(m_beside), shipped);

    const QByteArray usersRename = AsNormalUser([&] {
        const QString own = SettingsFileFor(m_program, {}, m_dir->filePath("nowhere"));
        QString failure;
        return own.toUtf8() + '|' +
               (TIniFile(own).WriteString("Radio-1", "Relay-3", "Dipole", &failure)
                    ? QByteArray("saved")
                    : failure.toUtf8());
    });
    QCOMPARE(usersRename, m_beside.toUtf8() + "|saved");
}

void TestSettingsLocation::userSettingsFolder_data() {
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_CONFIG_HOME set") << QByteArray("/srv/conf") << "/srv/conf/kq6setup";
    QTest::newRow("unset") << QByteArray() << "HOME/.config/kq6setup";
    QTest::newRow("relative, ignored") << QByteArray("conf") << "HOME/.config/kq6setup";
}

void TestSettingsLocation::userSettingsFolder() {
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/ham");
    if (xdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", xdg);
    const QString folder = UserSettingsFolder();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldXdg);
    QCOMPARE(folder, expected.replace("HOME", "/home/ham"));
}

// The whole rule with the real file modes: only a normal user meets a folder it cannot write.
// As root, the files are given to the user who runs the check (nobody), as a user's own are.
void TestSettingsLocation::readOnlyProgramFolderAsANormalUser() {
    WriteFile(m_beside, "[Radio-1]\nRelay-1=Beam\n");
    QCOMPARE(SettingsFileFor(m_program), m_beside);
    if (geteuid() == 0) {
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList paths{m_dir->path()};
        while (it.hasNext())
            paths << it.next();
        for (const QString& path : paths)
            QVERIFY2(chown(QFile::encodeName(path).constData(), 65534, 65534) == 0,
                     qPrintable(path));
    }
    const QString folder = m_dir->filePath("opt/tool");
    const QByteArray configHome = QFile::encodeName(m_dir->filePath("home/.config"));
    const QByteArray outcome = AsNormalUser([&] {
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString chosen = SettingsFileFor(m_program);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", oldXdg);
        return chosen.toUtf8() + '\n' + ReadFile(chosen);
    });
    QCOMPARE(outcome, m_own.toUtf8() + "\n[Radio-1]\nRelay-1=Beam\n");
}

void TestSettingsLocation::installedProgramNeverWritesBesideItself_data() {
    QTest::addColumn<QString>("program"); // under the temporary folder
    QTest::addColumn<QString>("prefix");  // the same
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed in the prefix's bin") << "usr/bin/kq6setup"
                                                   << "usr" << true;
    QTest::newRow("installed, prefix named through a link") << "usr/bin/kq6setup"
                                                            << "usr-link" << true;
    QTest::newRow("build folder") << "build/app/kq6setup"
                                  << "usr" << false;
    QTest::newRow("a folder whose name only starts like the prefix") << "usr2/bin/kq6setup"
                                                                     << "usr" << false;
}

// The folder of an installed program may be written by root (sudo kq6setup): the file goes to
// the configuration folder all the same, while a build-folder copy keeps its file beside it.
void TestSettingsLocation::installedProgramNeverWritesBesideItself() {
    QFETCH(QString, program);
    QFETCH(QString, prefix);
    QFETCH(bool, installed);
    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QFileInfo(program).path()));
    QVERIFY(root.mkpath("usr"));
    QVERIFY(QFile::link(m_dir->filePath("usr"), m_dir->filePath("usr-link")));
    const QString programPath = m_dir->filePath(program);
    const QString beside = programPath + ".ini";
    // The folder may be written, whoever runs this.
    QVERIFY(QFile::setPermissions(QFileInfo(programPath).path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(IsInstalledProgram(programPath, {m_dir->filePath(prefix)}), installed);

    const QString chosen = SettingsFileFor(programPath, {m_dir->filePath(prefix)}, m_userFolder);
    QString error;
    QVERIFY2(TIniFile(chosen).WriteString("Radio-1", "Relay-1", "Beam", &error), qPrintable(error));
    QCOMPARE(chosen, installed ? m_own : beside);
    QCOMPARE(QFileInfo::exists(beside), !installed);
    QCOMPARE(QFileInfo::exists(m_own), installed);
}

// The suite's own programs lie in the build folder: they keep their file beside themselves.
void TestSettingsLocation::thisBuildRunsAsABuildFolderCopy() {
    QVERIFY(InstallPrefixes().contains("/usr"));
    const QString self = QCoreApplication::applicationFilePath();
    if (self.startsWith("/usr/"))
        QSKIP("this build folder lies under /usr itself");
    QVERIFY(!IsInstalledProgram(self, InstallPrefixes()));
    QVERIFY(IsInstalledProgram("/usr/bin/kq6setup", InstallPrefixes()));
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settingslocation.moc"
