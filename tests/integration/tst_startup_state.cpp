// What start-up leaves on the machine: the file dialog's folder for the toolkit's state is made
// when the dialog is first used, never at start, so a window killed before that leaves nothing
// in the temporary folder; and the window icon comes ready-made, at every size a desktop asks.
#include "Desktop.h"
#include "MainForm.h"
#include "SimProcess.h"
#include "StartUp.h"
#include "Uploader.h"

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestStartUpState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void folderMadeAtFirstDialogOnly();
    void killedWindowLeavesNoFolder();
    void iconReadyAtEverySize_data();
    void iconReadyAtEverySize();

private:
    QTemporaryDir m_temp; // this test's own temporary folder, made before TMPDIR points to it
};

void TestStartUpState::initTestCase() {
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir::tempPath(), m_temp.path());
}

void TestStartUpState::folderMadeAtFirstDialogOnly() {
    SetUpApplication();
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(EntriesOf(m_temp.path()), QStringList());
    // The dialog's first use: now a folder of this run holds what it remembers.
    w.frmUploader1->OpenDialog();
    const QStringList made = EntriesOf(m_temp.path());
    QCOMPARE(made.size(), 1);
    QVERIFY(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                .fileName()
                .startsWith(QDir(m_temp.path()).filePath(made.first())));
}

// The program itself, started with a port to open and killed once it polls the device: its
// window was shown by then.
void TestStartUpState::killedWindowLeavesNoFolder() {
    TSimProcess sim;
    QVERIFY(sim.Start({"--no-link"}));
    QTemporaryDir own, runtime;
    QVERIFY(own.isValid() && runtime.isValid());
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), own.path());
    // Qt's own fallback for a missing runtime folder would go to TMPDIR too.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KQ6SETUP_PATH), {QStringLiteral("--port"), sim.Port()});
    QVERIFY(tool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.Received().isEmpty(), 20000);
    tool.kill();
    QVERIFY(tool.waitForFinished());
    QCOMPARE(EntriesOf(own.path()), QStringList());
}

void TestStartUpState::iconReadyAtEverySize_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d pixels", size) << size;
}

void TestStartUpState::iconReadyAtEverySize() {
    QFETCH(int, size);
    const QIcon icon = Desktop::ApplicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(size, size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // The icon's own ground in the middle of its top edge, the corners left clear.
    QCOMPARE(QColor(image.pixel(size / 2, size / 16)), QColor("#2f3d4c"));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

QTEST_MAIN(TestStartUpState)
#include "tst_startup_state.moc"
