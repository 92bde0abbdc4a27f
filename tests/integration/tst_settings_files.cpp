// The device's settings in a file, from the window's File menu, against the simulator on a
// pseudo-terminal: what is saved (the text kq6ctl read saves), what a preview lists, what a
// write sends (what kq6ctl write sends), the backup, and bad files refused with nothing sent.
#include "tst_pages_fixture.h"

#include "SettingsExchange.h"
#include "SettingsPreview.h"
#include "SettingsText.h"
#include "TransferProgress.h"
#include "Uploader.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QShortcut>

#include <csignal>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DeviceSettings;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The frames of a change: every request but the loads and the test's own markers.
QList<TSeenFrame> Changes(const QList<TSeenFrame>& frames) {
    QList<TSeenFrame> changes;
    for (const TSeenFrame& frame : frames)
        if (frame.Cmd != 0x03 && frame.Cmd != 0x20 && frame.Cmd != 0x0A && frame.Cmd != 0x4D &&
            frame.Cmd != 0x1B && frame.Cmd != 0x22 && frame.Cmd != 0x0F &&
            frame.Cmd != TPagesRig::kMarkerCmd)
            changes << frame;
    return changes;
}

QStringList FrameTexts(const QList<TSeenFrame>& frames) {
    QStringList texts;
    for (const TSeenFrame& frame : frames)
        texts << FrameText(frame.Address, frame.Cmd, frame.Payload);
    return texts;
}

struct TRun {
    int Status = -1;
    QString Err;
};

TRun Kq6ctl(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(KQ6CTL_PATH), args);
    TRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.Status = process.exitCode();
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The preview's texts, and a click on one of its buttons.
TDialogScript::TStep Preview(const QString& button, QStringList* changes, QString* backup = nullptr,
                             bool* writeShown = nullptr) {
    return [=](QWidget* dialog) {
        auto* preview = qobject_cast<TfmSettingsPreview*>(dialog);
        QVERIFY2(preview, "the preview did not come");
        for (int row = 0; row < preview->lstChanges->count(); ++row)
            *changes << preview->lstChanges->item(row)->text();
        if (backup)
            *backup =
                preview->lblBackup->isVisibleTo(preview) ? preview->lblBackup->text() : QString();
        if (writeShown)
            *writeShown = preview->btnWrite->isVisibleTo(preview);
        Answer::Click(button)(dialog);
    };
}

// The settings-file error box: its text and details, closed with OK.
TDialogScript::TStep FileError(QStringList* shown) {
    return [shown](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY2(box, "no error box");
        *shown << box->text() << box->informativeText();
        box->accept();
    };
}

} // namespace

class TestSettingsFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void menuEntriesFollowTheDevice();
    void menuEntriesOffDuringAnUpdate();
    void savedFileIsWhatKq6ctlReadSaves();
    void writeSendsOnlyTheDifferencesAndTheBackupUndoesIt();
    void compareSendsNothing();
    void badFileRefusedAndNothingSent_data();
    void badFileRefusedAndNothingSent();
    void saveWhereTheFileCannotBeWritten_data();
    void saveWhereTheFileCannotBeWritten();
    void deviceGoneDuringAWrite();
    void deviceSilentDuringASave();
    void droppedFiles();

private:
    // The rig connected and ticking: the transfers are driven by the window's tick.
    bool Connect(TPagesRig& rig, const QList<QPair<int, QByteArray>>& preload = {}) {
        if (!rig.Connect(preload))
            return false;
        rig.W->Timer1->start();
        return true;
    }
    bool Save(TPagesRig& rig, const QString& path) {
        rig.W->SaveDeviceSettings(path);
        const QString done = QStringLiteral("Settings of radio 1 saved to ") + path;
        return QTest::qWaitFor([&] { return rig.Log().contains(done); }, 60000);
    }
    bool TransferOver(TPagesRig& rig) {
        return QTest::qWaitFor([&] { return rig.W->SettingsFilesUsable(); }, 60000);
    }
};

void TestSettingsFiles::init() {
    // The recent files go to the settings file beside the test program.
    QFile::remove(QCoreApplication::applicationFilePath() + QStringLiteral(".ini"));
}

// Disabled without a device, and during an update; Quit refused then with a word; the keys and
// mnemonics of the entries.
void TestSettingsFiles::menuEntriesFollowTheDevice() {
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.mnuFile->title(), QString("&File"));
        QCOMPARE(w.mnuHelp->title(), QString("&Help"));
        QCOMPARE(w.actSaveSettings->text(), QString("&Save Device Settings As..."));
        QCOMPARE(w.actSaveSettings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(w.actWriteSettings->text(), QString("&Write Settings from File..."));
        QCOMPARE(w.actWriteSettings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(w.actCompareSettings->text(), QString("&Compare with File..."));
        QCOMPARE(w.actQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        for (QAction* action : {w.actSaveSettings, w.actWriteSettings, w.actCompareSettings})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(w.actQuit->isEnabled());
        QVERIFY(w.actManual->isEnabled());
        QVERIFY(w.actAbout->isEnabled());
        // About: the version, the licence and where the settings file lies; Manual: where the
        // manual is.
        QStringList shown;
        {
            TDialogScript script({FileError(&shown), FileError(&shown)});
            w.actAbout->trigger();
            w.actManual->trigger();
            QVERIFY(script.Done());
        }
        QVERIFY2(shown.value(0).contains("GNU General Public License, version 3 or later") &&
                     shown.value(0).contains(w.IniFileName) && shown.value(0).contains("1.1"),
                 qPrintable(shown.value(0)));
        QVERIFY2(shown.value(2).contains("README.md") || shown.value(2).contains("kq6setup.1"),
                 qPrintable(shown.value(2)));
        // Alt+F opens the File menu.
        QApplication::setActiveWindow(&w);
        QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w.mnuFile->isVisible());
        w.mnuFile->close();
    }
    TPagesRig rig;
    QVERIFY(Connect(rig));
    TfmMain& w = *rig.W;
    QTRY_VERIFY(w.actSaveSettings->isEnabled());
    QVERIFY(w.actWriteSettings->isEnabled());
    QVERIFY(w.actCompareSettings->isEnabled());
    // The keys reach the entries from anywhere in the window; the file dialog is cancelled.
    for (const auto& [key, title] : {std::pair{Qt::Key_S, QString("Save Device Settings As")},
                                     std::pair{Qt::Key_O, QString("Settings File")}}) {
        QString shown;
        TDialogScript script({[&shown](QWidget* dialog) {
            shown = dialog->windowTitle();
            qobject_cast<QDialog*>(dialog)->reject();
        }});
        QApplication::setActiveWindow(&w);
        w.btnClear->setFocus();
        QTest::keyClick(w.btnClear, key, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 10000));
        QCOMPARE(shown, title);
    }
    // Port left: off again.
    w.CommListBox->setCurrentRow(0);
    w.CommListBoxClick();
    QTRY_VERIFY(!w.actSaveSettings->isEnabled());
}

// While an update waits for the device, nothing in the File menu can act, and Ctrl+Q gets the
// window's word on why it stays.
void TestSettingsFiles::menuEntriesOffDuringAnUpdate() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link", "--no-announce"}));
    QTemporaryDir dir;
    const QString hex = dir.filePath("ZT-3test.hex");
    QVERIFY(WriteAll(hex, ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n"));
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    w.Timer1->setInterval(5); // the wait for the device runs out sooner
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    w.CommListBox->addItem(sim.Port());
    w.CommListBox->setCurrentRow(w.CommListBox->count() - 1);
    w.CommListBoxClick();
    w.frmUploader1->ChooseFile(hex);
    bool seen = false, saveOn = true, quitOn = true, stayed = false;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen || w.gbComm->isEnabled())
            return;
        seen = true;
        saveOn = w.actSaveSettings->isEnabled() || w.actWriteSettings->isEnabled() ||
                 w.actCompareSettings->isEnabled();
        quitOn = w.actQuit->isEnabled();
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        stayed = w.isVisible();
    });
    probe.start();
    w.frmUploader1->btnStartClick(); // returns when the wait for the device has run out
    probe.stop();
    QVERIFY(seen);
    QVERIFY(!saveOn);
    QVERIFY(!quitOn);
    QVERIFY(stayed);
    QVERIFY2(
        w.MsgMemo->toPlainText().contains("Wait for the firmware update to end before closing"),
        qPrintable(w.MsgMemo->toPlainText()));
    QVERIFY(w.actQuit->isEnabled());
}

// The window's file and kq6ctl read's file of the same device are the same bytes.
void TestSettingsFiles::savedFileIsWhatKq6ctlReadSaves() {
    TPagesRig rig;
    // Not the defaults: a band limit and the relays of antenna 3 and of segment 8.
    QVERIFY(Connect(rig, {{0x1C, QByteArray::fromHex("051C20")},
                          {0x0E, QByteArray::fromHex("030042")},
                          {0x0E, QByteArray::fromHex("140801")}}));
    const QString path = rig.Dir.filePath("window.txt");
    QVERIFY2(Save(rig, path), qPrintable(rig.Log().join('\n')));
    // The relay masks of all twenty sources were asked for.
    int relayLoads = 0;
    for (const TSeenFrame& frame : rig.Requests())
        relayLoads += frame.Cmd == 0x0F;
    QVERIFY(relayLoads >= 20);
    // The port left, kq6ctl reads the same device.
    rig.W->CommListBox->setCurrentRow(0);
    rig.W->CommListBoxClick();
    const QString cliPath = rig.Dir.filePath("kq6ctl.txt");
    const TRun run = Kq6ctl({"read", "--port", rig.Sim.Pty(), "-o", cliPath});
    QVERIFY2(run.Status == 0, qPrintable(run.Err));
    const QByteArray saved = ReadAll(path);
    QCOMPARE(saved, ReadAll(cliPath));
    QVERIFY(saved.contains("\n40M = 7200\n"));
    QVERIFY(saved.contains("\nantenna 3 = 2 7\n"));
    QVERIFY(saved.contains("\nsegment 8 = 1 12\n"));
    // And the file is one of the recent ones.
    QCOMPARE(rig.W->RecentSettingsFiles().value(0), path);
}

// Edit the saved file; the preview lists the two changed entries and nothing else; Write sends
// exactly what kq6ctl write sends, the pages show the new values, the backup holds the old
// ones, and writing the backup makes the device as it was.
void TestSettingsFiles::writeSendsOnlyTheDifferencesAndTheBackupUndoesIt() {
    TPagesRig rig;
    QVERIFY(Connect(rig));
    TfmMain& w = *rig.W;
    const QString path = rig.Dir.filePath("station.txt");
    QVERIFY(Save(rig, path));
    const QByteArray before = ReadAll(path);
    QByteArray edited = before;
    QVERIFY(edited.contains("\n40M = 7300\n"));
    edited.replace("\n40M = 7300\n", "\n40M = 7200\n");
    edited.replace(QRegularExpression("\nantenna 3 = [^\n]*\n")
                       .match(QString::fromUtf8(edited))
                       .captured()
                       .toUtf8(),
                   "\nantenna 3 = 2 7\n");
    QVERIFY(WriteAll(path, edited));

    QStringList changes;
    QString backupText;
    rig.Mark();
    {
        // Gone before the next preview opens, which it would otherwise turn away.
        TDialogScript script({Preview("btnWrite", &changes, &backupText)});
        w.PreviewSettingsFile(path, true);
        QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 60000));
    }
    QVERIFY(TransferOver(rig));
    QCOMPARE(changes, (QStringList{"Relays antenna 3: 3 -> 2 7", "Band limits 40M: 7300 -> 7200"}));
    const QString done =
        "2 changes written and read back; the device holds every value of station.txt.";
    QVERIFY2(rig.WaitForLog(done), qPrintable(rig.Log().join('\n')));
    const QList<TSeenFrame> sent = Changes(rig.RequestsSinceMark());
    QCOMPARE(FrameTexts(sent), (QStringList{FrameText(0x29, 0x0E, QByteArray::fromHex("030042")),
                                            FrameText(0x29, 0x1C, QByteArray::fromHex("051C20"))}));
    QCOMPARE(w.BandLimitEdits[5]->text(), QString("7200"));
    QCOMPARE(rig.Sim.DumpLine("LIMIT 5"), QString("7200"));

    // The backup the preview named, holding the old values.
    const QStringList backups =
        QDir(rig.Dir.path()).entryList({"station.backup-*.txt"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    const QString backup = rig.Dir.filePath(backups.first());
    QVERIFY2(backupText.contains(backup), qPrintable(backupText));
    QVERIFY(rig.Log().contains("Backup of the device's settings: " + backup));
    const SettingsText::TParsed old = SettingsText::Parse(QString::fromUtf8(ReadAll(backup)));
    QVERIFY(old.Refusals.isEmpty());
    QCOMPARE(old.Values.value(TKey{sgBandLimits, 5}), QString("7300"));
    QCOMPARE(old.Values.value(TKey{sgRelays, 3}), QString("3"));

    // Written back, it undoes the write.
    changes.clear();
    TDialogScript undo({Preview("btnWrite", &changes)});
    w.PreviewSettingsFile(backup, true);
    QVERIFY(QTest::qWaitFor([&] { return undo.Done(); }, 60000));
    QVERIFY(TransferOver(rig));
    QCOMPARE(changes, (QStringList{"Relays antenna 3: 2 7 -> 3", "Band limits 40M: 7200 -> 7300"}));
    QVERIFY2(rig.WaitForLog("2 changes written and read back; the device holds every value of " +
                            backups.first() + "."),
             qPrintable(rig.Log().join('\n')));
    QCOMPARE(rig.Sim.DumpLine("LIMIT 5"), QString("7300"));
    QCOMPARE(rig.Sim.DumpLine("RELAY 3"), QString("0004"));
    QCOMPARE(w.BandLimitEdits[5]->text(), QString("7300"));

    // kq6ctl write of the same file sends the same requests.
    w.CommListBox->setCurrentRow(0);
    w.CommListBoxClick();
    const int mark = int(rig.Sim.Received().size());
    const TRun run = Kq6ctl({"write", "--no-backup", "--port", rig.Sim.Pty(), path});
    QVERIFY2(run.Status == 0, qPrintable(run.Err));
    QList<TSeenFrame> cli;
    for (const QString& text : rig.Sim.Received().mid(mark))
        cli << ParseSeenFrame(text);
    QCOMPARE(FrameTexts(Changes(cli)), FrameTexts(sent));
}

void TestSettingsFiles::compareSendsNothing() {
    TPagesRig rig;
    QVERIFY(Connect(rig));
    const QString path = rig.Dir.filePath("other.txt");
    QVERIFY(WriteAll(path, "[band limits]\n40M = 7250\n"));
    QStringList changes;
    bool writeShown = true;
    TDialogScript script({Preview("btnCancel", &changes, nullptr, &writeShown)});
    rig.Mark();
    rig.W->PreviewSettingsFile(path, false);
    QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 60000));
    QVERIFY(TransferOver(rig));
    QCOMPARE(changes, QStringList{"Band limits 40M: 7300 -> 7250"});
    QVERIFY(!writeShown);
    QVERIFY(Changes(rig.RequestsSinceMark()).isEmpty());
    QCOMPARE(rig.Sim.DumpLine("LIMIT 5"), QString("7300"));
    QVERIFY(QDir(rig.Dir.path()).entryList({"*.backup-*"}).isEmpty());
}

void TestSettingsFiles::badFileRefusedAndNothingSent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said"); // in the error box
    QTest::newRow("empty file") << "empty"
                                << "no settings; nothing was sent";
    QTest::newRow("FIFO") << "fifo"
                          << "not a regular file";
    QTest::newRow("over 1 MiB") << "big"
                                << "larger than 1 MiB";
    QTest::newRow("HEX image") << "hex"
                               << "refused";
    QTest::newRow("picture") << "png"
                             << "refused";
    QTest::newRow("refused entry") << "entry"
                                   << "Line 2: ";
    QTest::newRow("no such file") << "missing"
                                  << "no such file";
}

void TestSettingsFiles::badFileRefusedAndNothingSent() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TPagesRig rig;
    QVERIFY(Connect(rig));
    const QString path = rig.Dir.filePath("bad." + (kind == "png"   ? "png"
                                                    : kind == "hex" ? QString("hex")
                                                                    : QString("txt")));
    if (kind == "empty")
        QVERIFY(WriteAll(path, QByteArray()));
    else if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "big")
        QVERIFY(WriteAll(path, "[band limits]\n" + QByteArray(1024 * 1024 + 1, '#')));
    else if (kind == "hex")
        QVERIFY(WriteAll(path, ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n"));
    else if (kind == "png")
        QVERIFY(WriteAll(path, QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") +
                                   QByteArray(64, '\0')));
    else if (kind == "entry")
        QVERIFY(WriteAll(path, "[band limits]\n40M = 99999\n"));
    QStringList shown;
    TDialogScript script({FileError(&shown)});
    rig.Mark();
    rig.W->PreviewSettingsFile(path, true);
    QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 10000));
    QVERIFY2(shown.join('\n').contains(said), qPrintable(shown.join('\n')));
    QVERIFY2(shown.first().contains("nothing was sent"), qPrintable(shown.first()));
    QVERIFY(rig.RequestsSinceMark().isEmpty());
    QVERIFY(rig.W->SettingsFilesUsable());
}

void TestSettingsFiles::saveWhereTheFileCannotBeWritten_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("read-only folder") << "locked";
    QTest::newRow("disk full (the file-size limit)") << "full";
}

// Nothing is read where nothing can be written; a file that cannot be written whole leaves the
// old one as it was.
void TestSettingsFiles::saveWhereTheFileCannotBeWritten() {
    QFETCH(QString, where);
    TPagesRig rig;
    QVERIFY(Connect(rig));
    QStringList shown;
    TDialogScript script({FileError(&shown)});
    if (where == "locked") {
        const QString locked = rig.Dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(chmod(QFile::encodeName(rig.Dir.path()).constData(), 0755) == 0);
        QVERIFY(chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        rig.Mark();
        // Root may write anywhere: the folder is judged as a normal user sees it.
        const bool root = geteuid() == 0;
        if (root) {
            setfsgid(65534);
            setfsuid(65534);
        }
        rig.W->SaveDeviceSettings(locked + "/out.txt");
        if (root) {
            setfsuid(0);
            setfsgid(0);
        }
        QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 10000));
        QVERIFY2(shown.first().contains("Permission denied") &&
                     shown.first().contains("nothing was read"),
                 qPrintable(shown.first()));
        QVERIFY(rig.RequestsSinceMark().isEmpty());
        QVERIFY(!QFileInfo::exists(locked + "/out.txt"));
        return;
    }
    const QString path = rig.Dir.filePath("kept.txt");
    const QByteArray old = "# mine\n[band limits]\n40M = 7000\n";
    QVERIFY(WriteAll(path, old));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    rlimit limited = limit;
    limited.rlim_cur = 200;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    rig.W->SaveDeviceSettings(path);
    const bool answered = QTest::qWaitFor([&] { return script.Done(); }, 60000);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(answered);
    QVERIFY2(shown.first().contains("File too large") &&
                 shown.first().contains("the file is as it was"),
             qPrintable(shown.first()));
    QCOMPARE(ReadAll(path), old);
    // No temporary file left beside it.
    QStringList files = QDir(rig.Dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll("zt3.ini");
    QCOMPARE(files, QStringList{"kept.txt"});
}

// The adapter pulled out after the first change went out: the log says what was acknowledged
// and where the old values are.
void TestSettingsFiles::deviceGoneDuringAWrite() {
    TPagesRig rig;
    QVERIFY(Connect(rig));
    const QString path = rig.Dir.filePath("two.txt");
    QVERIFY(WriteAll(path, "[band limits]\n40M = 7200\n20M = 14300\n"));
    const QString first = FrameText(0x29, 0x1C, QByteArray::fromHex("051C20"));
    QTimer pull;
    pull.setInterval(1);
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (rig.Sim.Received().contains(first)) {
            pull.stop();
            rig.Sim.Command("vanish");
        }
    });
    QStringList changes;
    TDialogScript script({[&](QWidget* dialog) {
        pull.start();
        Preview("btnWrite", &changes)(dialog);
    }});
    rig.W->PreviewSettingsFile(path, true);
    QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 60000));
    const QRegularExpression outcome(
        "^([01]) of 2 changes were acknowledged \\((none|band limits 40M)\\); the device may "
        "hold a mix of old and new values\\. The old values are in .*two\\.backup-.*\\.txt\\.$");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const QString& line : rig.Log())
                         if (outcome.match(line).hasMatch())
                             return true;
                     return false;
                 },
                 60000),
             qPrintable(rig.Log().join('\n')));
    QVERIFY(rig.Log().join('\n').contains("The device is gone: "));
    QVERIFY(!rig.Sim.Received().contains(FrameText(0x29, 0x1C, QByteArray::fromHex("0937DC"))));
}

// A device that stops answering ends the save with the reason; the old file stays.
void TestSettingsFiles::deviceSilentDuringASave() {
    TPagesRig rig;
    QVERIFY(Connect(rig));
    rig.W->Exchange->AnswerTicks = 10;
    const QString path = rig.Dir.filePath("kept.txt");
    const QByteArray old = "[band limits]\n40M = 7000\n";
    QVERIFY(WriteAll(path, old));
    rig.Sim.Command("silent on");
    rig.W->SaveDeviceSettings(path);
    QVERIFY(TransferOver(rig));
    QVERIFY2(rig.Log().contains("Settings not saved: The device did not answer the load of radio "
                                "within 0.50 s; " +
                                path + " is as it was"),
             qPrintable(rig.Log().join('\n')));
    QCOMPARE(ReadAll(path), old);
}

// A settings file dropped on the window opens its preview; a HEX file dropped on the Firmware
// page fills its file field, and nothing starts.
void TestSettingsFiles::droppedFiles() {
    TPagesRig rig;
    QVERIFY(Connect(rig));
    TfmMain& w = *rig.W;
    const auto drop = [&w](const QString& path, QWidget* on) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = on->mapTo(&w, on->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &dropped);
        return dropped.isAccepted();
    };
    const QString settings = rig.Dir.filePath("dropped.txt");
    QVERIFY(WriteAll(settings, "[band limits]\n20M = 14300\n"));
    QStringList changes;
    TDialogScript script({Preview("btnCancel", &changes)});
    rig.Mark();
    QVERIFY(drop(settings, w.MsgMemo));
    QVERIFY(QTest::qWaitFor([&] { return script.Done(); }, 60000));
    QCOMPARE(changes, QStringList{"Band limits 20M: 14350 -> 14300"});
    QVERIFY(TransferOver(rig));
    QVERIFY(Changes(rig.RequestsSinceMark()).isEmpty());

    const QString hex = rig.Dir.filePath("ZT-3dropped.hex");
    QVERIFY(WriteAll(hex, ":00000001FF\n"));
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    rig.Mark();
    QVERIFY(drop(hex, w.TabSheet1));
    QCOMPARE(w.frmUploader1->HexFileName, hex);
    QVERIFY(w.frmUploader1->btnStart->isEnabled());
    QVERIFY(!w.frmUploader1->IsUploading());
    QVERIFY(rig.RequestsSinceMark().isEmpty());
}

QTEST_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
