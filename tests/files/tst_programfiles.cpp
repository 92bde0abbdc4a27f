// The file library's writes under the shared-folder rule, as a normal user (nobody) among the
// links and files of another user (4242) in a shared sticky folder. Run as root, which makes
// them; without root there is no other user to be, and the test skips.
#include "../AsNormalUser.h"
#include "../LinkSwapper.h"
#include "SharedFolder.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;
constexpr uid_t Other = 4242;
const QByteArray Precious = "the caller's own bytes\n";

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

class TestProgramFiles : public QObject {
    Q_OBJECT

    QTemporaryDir* m_top = nullptr;
    QString m_own;    // the caller's own folder
    QString m_target; // the caller's own file in it
    QString m_shared; // everyone's, sticky, root's

private slots:
    void init() {
        if (::geteuid() != 0)
            QSKIP("another user's links need root to be made");
        m_top = new QTemporaryDir;
        QVERIFY(m_top->isValid());
        QCOMPARE(::chmod(Name(m_top->path()).constData(), 0755), 0);
        m_own = m_top->filePath("own");
        m_target = m_own + "/precious.txt";
        m_shared = m_top->filePath("shared");
        QVERIFY(QDir().mkpath(m_own));
        QVERIFY(QDir().mkpath(m_shared));
        QFile file(m_target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(Precious), Precious.size());
        file.close();
        QCOMPARE(::chmod(Name(m_target).constData(), 0640), 0);
        QCOMPARE(::chown(Name(m_own).constData(), Nobody, Nobody), 0);
        QCOMPARE(::chown(Name(m_target).constData(), Nobody, Nobody), 0);
        QCOMPARE(::chmod(Name(m_shared).constData(), 01777), 0);
    }
    void cleanup() {
        delete m_top;
        m_top = nullptr;
    }

    // What each write does with a path through the shared folder, for each owner of what lies
    // there. A link's target is walked from the root when absolute, from the link's folder
    // when relative, and judged again at each link it reaches.
    void RuleOnEveryWrite_data() {
        QTest::addColumn<QString>("write");   // "replace", "create", "open"
        QTest::addColumn<QString>("layout");  // what lies in the shared folder, see below
        QTest::addColumn<QString>("path");    // {own}, {shared}
        QTest::addColumn<QString>("refusal"); // empty: written; else part of the refusal
        const QString link = "symbolic link in the shared folder";
        const QString file = "another user's file in the shared folder";
        for (const char* write : {"replace", "create", "open"}) {
            const bool create = QByteArray(write) == "create";
            const auto row = [write](const char* what) {
                return QStringLiteral("%1, %2")
                    .arg(write, what)
                    .toUtf8(); // kept until newRow has copied it
            };
            // "link:OWNER": shared/out.txt -> own/precious.txt (absolute) of that owner;
            // "dir:OWNER": shared/dir -> own (absolute); "file": shared/out.txt, another
            // user's regular file that anyone may write; "via:abs"/"via:rel": as "link:other",
            // reached through the caller's own link own/via.
            if (!create) { // a link where the new file would go is something there already
                QTest::newRow(row("another user's link").constData()) << write << "link:other"
                                                                      << "{shared}/out.txt" << link;
                QTest::newRow(row("the caller's link").constData())
                    << write << "link:caller"
                    << "{shared}/out.txt" << QString();
                QTest::newRow(row("the folder owner's link").constData())
                    << write << "link:root"
                    << "{shared}/out.txt" << QString();
                QTest::newRow(row("another user's file").constData()) << write << "file"
                                                                      << "{shared}/out.txt" << file;
                QTest::newRow(row("own absolute link to another user's link").constData())
                    << write << "via:abs"
                    << "{own}/via" << link;
                QTest::newRow(row("own relative link to another user's link").constData())
                    << write << "via:rel"
                    << "{own}/via" << link;
            }
            QTest::newRow(row("another user's link to a folder").constData())
                << write << "dir:other"
                << "{shared}/dir/new.txt" << link;
            QTest::newRow(row("the caller's link to a folder").constData())
                << write << "dir:caller"
                << "{shared}/dir/new.txt" << QString();
        }
    }
    void RuleOnEveryWrite() {
        QFETCH(QString, write);
        QFETCH(QString, layout);
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        const QString kind = layout.section(':', 0, 0);
        const QString owner = layout.section(':', 1);
        const uid_t uid = owner == "caller" ? Nobody : owner == "root" ? 0 : Other;
        const QString out = m_shared + "/out.txt";
        if (kind == "link" || kind == "via") {
            QVERIFY(QFile::link(m_target, out));
            QCOMPARE(::lchown(Name(out).constData(), uid, uid), 0);
        } else if (kind == "dir") {
            QVERIFY(QFile::link(m_own, m_shared + "/dir"));
            QCOMPARE(::lchown(Name(m_shared + "/dir").constData(), uid, uid), 0);
        } else {
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(Precious), Precious.size());
            file.close();
            QCOMPARE(::chmod(Name(out).constData(), 0666), 0);
            QCOMPARE(::chown(Name(out).constData(), Other, Other), 0);
        }
        if (kind == "via") {
            const QByteArray to = owner == "abs" ? Name(out) : QByteArray("../shared/out.txt");
            QCOMPARE(::symlink(to.constData(), Name(m_own + "/via").constData()), 0);
            QCOMPARE(::lchown(Name(m_own + "/via").constData(), Nobody, Nobody), 0);
        }
        path.replace("{own}", m_own).replace("{shared}", m_shared);
        const QByteArray said = AsNormalUser([&]() -> QByteArray {
            if (write == "replace")
                return ProgramFile::Replace(path, "new\n").toUtf8();
            if (write == "create")
                return ProgramFile::CreateNew(path, "new\n").Reason.toUtf8();
            const ProgramFile::TOpened opened = ProgramFile::OpenForWriting(path);
            if (opened.IsOpen()) {
                const bool written = ::write(opened.Fd, "new\n", 4) == 4;
                ::close(opened.Fd);
                return written ? QByteArray() : QByteArray("not written");
            }
            return opened.Error.toUtf8();
        });
        QVERIFY2(!said.startsWith("child:"), said.constData());
        if (refusal.isEmpty()) {
            QVERIFY2(said.isEmpty(), said.constData());
            const QString written = kind == "dir" ? m_own + "/new.txt" : m_target;
            QCOMPARE(Bytes(written), QByteArray("new\n"));
        } else {
            QVERIFY2(QString::fromUtf8(said).contains(refusal), said.constData());
            QVERIFY2(
                said.endsWith(kind == "file" ? "which is not written" : "which is not followed"),
                said.constData());
            QCOMPARE(Bytes(m_target), Precious);
            QVERIFY(!QFileInfo::exists(m_own + "/new.txt"));
            if (kind == "file")
                QCOMPARE(Bytes(out), Precious);
        }
        // Replace wrote its temporary file where it put the new bytes, and left none there or
        // in the shared folder.
        const QStringList inOwn = QDir(m_own).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : inOwn)
            QVERIFY2(name == "precious.txt" || name == "via" || name == "new.txt",
                     qPrintable(name));
        for (const QString& name : QDir(m_shared).entryList(QDir::AllEntries | QDir::Hidden |
                                                            QDir::System | QDir::NoDotAndDotDot))
            QVERIFY2(!name.startsWith('.'), qPrintable(name));
    }

    // A file that its owner made read-only is not replaced, although its folder may be
    // written.
    void ReplaceLeavesAReadOnlyFile() {
        QCOMPARE(::chmod(Name(m_target).constData(), 0444), 0);
        const QByteArray said =
            AsNormalUser([&] { return ProgramFile::Replace(m_target, "new\n").toUtf8(); });
        QCOMPARE(said, "Existing file " + Name(m_target) + " is not writable");
        QCOMPARE(Bytes(m_target), Precious);
        QCOMPARE(QDir(m_own).entryList(QDir::Files | QDir::Hidden), QStringList{"precious.txt"});
    }

    // The replaced file keeps its permissions, as the caller set them.
    void ReplaceKeepsThePermissions() {
        const QByteArray said =
            AsNormalUser([&] { return ProgramFile::Replace(m_target, "new\n").toUtf8(); });
        QVERIFY2(said.isEmpty(), said.constData());
        QCOMPARE(Bytes(m_target), QByteArray("new\n"));
        struct stat st {};
        QCOMPARE(::stat(Name(m_target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // Another user swaps a link to the caller's file in and out of the shared folder while the
    // caller writes there, again and again: the caller's file is never written through it.
    void LinkSwappedDuringEachWrite_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("replace") << "replace";
        QTest::newRow("create") << "create";
        QTest::newRow("open") << "open";
    }
    void LinkSwappedDuringEachWrite() {
        QFETCH(QString, write);
        const QString out = m_shared + "/out.txt";
        TLinkSwapper swapper(Name(m_shared), "out.txt", Name(m_target), Other);
        QVERIFY(swapper.IsRunning());
        const QByteArray said = AsNormalUser([&]() -> QByteArray {
            int refused = 0;
            int written = 0;
            for (int round = 0; round < 2000; ++round) {
                QString problem;
                if (write == "replace") {
                    problem = ProgramFile::Replace(out, "new\n");
                } else if (write == "create") {
                    const ProgramFile::TCreated created = ProgramFile::CreateNew(out, "new\n");
                    if (created.Outcome == ProgramFile::TCreated::Exists)
                        continue; // the link was there: left alone, as any file would be
                    problem = created.Reason;
                } else {
                    const ProgramFile::TOpened opened = ProgramFile::OpenForWriting(out);
                    problem = opened.Error;
                    if (opened.IsOpen()) {
                        if (::write(opened.Fd, "new\n", 4) != 4)
                            problem = "not written";
                        ::close(opened.Fd);
                    }
                }
                if (Bytes(m_target) != Precious)
                    return QByteArray("round ") + QByteArray::number(round) +
                           " wrote through the link";
                if (problem.isEmpty()) {
                    ++written;
                    // The caller's own file stops the swap until the caller takes it away.
                    struct stat st {};
                    if (::lstat(Name(out).constData(), &st) == 0 && S_ISREG(st.st_mode))
                        ::unlink(Name(out).constData());
                } else if (problem.endsWith("which is not followed")) {
                    ++refused;
                } else if (problem == QString::fromLocal8Bit(std::strerror(EPERM)) ||
                           problem == QString::fromLocal8Bit(std::strerror(EACCES))) {
                    // The kernel's own sticky rule, met by a rename or an open that the link
                    // beat each time it was tried: the link was not followed either.
                    ++refused;
                } else {
                    return "round " + QByteArray::number(round) + ": " + problem.toUtf8();
                }
            }
            return QByteArray("written ") + QByteArray::number(written) + ", refused " +
                   QByteArray::number(refused);
        });
        QVERIFY2(said.startsWith("written "), said.constData());
        QCOMPARE(Bytes(m_target), Precious);
        // Both sides of the swap were met (create meets the link as a file that is there).
        QVERIFY2(!said.startsWith("written 0,") &&
                     (write == "create" || !said.endsWith("refused 0")),
                 said.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
