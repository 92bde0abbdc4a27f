// The firmware page offscreen: its controls, the file choice, Start's preconditions, a file
// refused before the device is touched, and a whole upload through the page.
#include "FakeBootDevice.h"
#include "Uploader.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one Intel HEX data record: length, address high byte first, type 00, the data, then a
// checksum, as upper-case hex after a colon. The length takes one byte, so data must stay at or
// below 255 bytes. Twenty bytes for address 0x0014 give a line that begins ":14001400".
QByteArray Rec(quint16 address, const QByteArray& data) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append('\0');
    bytes.append(data);
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    // The checksum is the two's complement of the sum, so that the record's bytes with it add up
    // to 0 modulo 256: a sum of 0x28 gives 0xD8.
    bytes.append(char(quint8(-sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// 300 bytes of pattern in records of 20, then the end-of-file record.
QByteArray ImageFile(int seed) {
    QByteArray text;
    // Addresses 0, 20 and so on up to 280 make 15 data records, 16 lines with the end-of-file
    // record. The refused-file test counts on both numbers.
    for (int at = 0; at < 300; at += 20) {
        QByteArray data;
        // The pattern follows the offset in the whole image, not in the record: byte i is the low
        // byte of i * 5 + seed. With seed 3, byte 60 is 303 & 0xFF = 47. wholeUploadTwice computes
        // the same formula again to judge the flash.
        for (int k = 0; k < 20; ++k)
            data.append(char((at + k) * 5 + seed));
        text += Rec(quint16(at), data);
    }
    return text + ":00000001FF\r\n";
}

// Reads the label's background from its palette; the tests expect red there after a failure and
// green after a success.
QColor MessageColour(const TfrmUploader& page) {
    return page.lblMessage->palette().color(QPalette::Window);
}

} // namespace

// Qt Test runs init and cleanup around every test function and every data row, so each starts with
// a new page wired to a new fake device. The test object itself lives through the whole run, and
// with it Dir and the two string lists, which is why init clears the lists.
class TestUploader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void initialState();
    void chooseFileShowsNameOnly();
    void openDialog_data();
    void openDialog();
    void startPreconditions_data();
    void startPreconditions();
    void refusedFileNeverReachesDevice_data();
    void refusedFileNeverReachesDevice();
    void missingFile();
    void wholeUploadTwice();

private:
    // Puts a file into the temporary folder, replacing an earlier one of that name, and returns
    // its full path. The file is closed on return, so the page then reads the complete content. A
    // failure ends the run with qFatal because QVERIFY returns without a value and cannot be used
    // in a function that has a result.
    QString Write(const QString& name, const QByteArray& content) {
        const QString path = Dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture");
        file.write(content);
        return path;
    }

    // Files stay here from one test to the next. missingFile therefore needs a name that no other
    // test writes.
    QTemporaryDir Dir;
    std::unique_ptr<TfrmUploader> Page;
    std::unique_ptr<TFakeBootDevice> Device;
    QStringList Errors;
    QStringList Descriptions; // the message line's state whenever the device answered
};

void TestUploader::init() {
    Page = std::make_unique<TfrmUploader>();
    Page->Init();
    Device = std::make_unique<TFakeBootDevice>();
    // The device's answers reach the page through this callback. The description is noted before
    // the page handles the chunk, so it shows the state in which the answer found the page.
    Device->Deliver = [this](const QByteArray& chunk) {
        Descriptions << Page->lblMessage->accessibleDescription();
        Page->ReceiveBytes(chunk);
    };
    Device->Uploading = [this] { return Page->IsUploading(); };
    // The page gets a plain pointer; Device keeps the ownership.
    Page->SetHost(Device.get());
    Errors.clear();
    Descriptions.clear();
    Page->ReportError = [this](const QString& text) { Errors << text; };
    // isVisible is true only for children of a shown window, so the visibility checks need the
    // page on show.
    Page->show();
}

// The page goes first, since it was given a pointer to the device.
void TestUploader::cleanup() {
    Page.reset();
    Device.reset();
}

// Places are relative to the direct parent. inGroup is true where that parent is a group box:
// gbFirmware is a group itself but sits on Panel1, so its row says false.
void TestUploader::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("place"); // height 0: left to the style
    QTest::addColumn<bool>("inGroup");

    QTest::newRow("Panel1") << "Panel1"
                            << "TfrmUploader" << QRect(4, 4, 394, 254) << false;
    QTest::newRow("gbFirmware") << "gbFirmware"
                                << "Panel1" << QRect(8, 8, 380, 237) << false;
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "gbFirmware" << QRect(8, 8, 356, 57) << true;
    QTest::newRow("edFilename") << "edFilename"
                                << "GroupBox1" << QRect(12, 4, 252, 0) << true;
    QTest::newRow("btnLoadFile") << "btnLoadFile"
                                 << "GroupBox1" << QRect(284, 4, 56, 25) << true;
    QTest::newRow("gbProgress") << "gbProgress"
                                << "gbFirmware" << QRect(8, 76, 357, 69) << true;
    QTest::newRow("pbProgress") << "pbProgress"
                                << "gbProgress" << QRect(16, 4, 324, 33) << true;
    QTest::newRow("lblMessage") << "lblMessage"
                                << "gbFirmware" << QRect(8, 156, 356, 16) << true;
    QTest::newRow("btnStart") << "btnStart"
                              << "gbFirmware" << QRect(156, 184, 75, 25) << true;
}

void TestUploader::layout() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, place);
    QFETCH(bool, inGroup);

    QCOMPARE(Page->size(), QSize(404, 268));
    auto* widget = Page->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // The message line has no fixed name: a screen reader reads the message it shows.
    if (widget != Page->lblMessage)
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(name));
    QCOMPARE(widget->width(), place.width());
    if (place.height() > 0)
        QCOMPARE(widget->height(), place.height());
    // Inside a group box, places count from the client area below the caption: one offset
    // for every group, and the caption above it.
    const QPoint offset = widget->pos() - place.topLeft();
    if (inGroup) {
        // btnStart serves as the reference: its distance from its nominal place is the caption's
        // share. If it stood at (158, 204), every other widget in a group would have to be off by
        // (2, 20) too.
        const QPoint groupOffset = Page->btnStart->pos() - QPoint(156, 184);
        QCOMPARE(offset, groupOffset);
        // The shift must leave room for at least one line of text, or the caption would overlap
        // the contents.
        QVERIFY(offset.y() >= Page->fontMetrics().height());
    } else {
        QCOMPARE(offset, QPoint(0, 0));
    }
}

void TestUploader::initialState() {
    QCOMPARE(Page->gbFirmware->title(), QStringLiteral("Firmware Update"));
    QCOMPARE(Page->GroupBox1->title(), QStringLiteral("Firmware File "));
    QCOMPARE(Page->btnLoadFile->text(), QStringLiteral("Load"));
    QCOMPARE(Page->btnStart->text(), QStringLiteral("Start"));
    QVERIFY(Page->edFilename->text().isEmpty());
    QVERIFY(Page->btnLoadFile->isEnabled());
    QVERIFY(!Page->btnStart->isEnabled());
    QVERIFY(Page->gbFirmware->isEnabled());
    // isHidden asks for the widget's own state, whatever its parents do, so it holds only if the
    // page itself hid the widget.
    QVERIFY(Page->gbProgress->isHidden());
    QVERIFY(Page->lblMessage->isHidden());
    QVERIFY(!Page->HexFileChosen);
    QVERIFY(!Page->IsUploading());
    QCOMPARE(Page->gbFirmware->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(Page->pbProgress->minimum(), 0);
    QVERIFY(Page->pbProgress->styleSheet().contains(QStringLiteral("rgb(47, 47, 47)")));
    QCOMPARE(Page->OpenDialog()->defaultSuffix(), QStringLiteral("hex"));
    QCOMPARE(Page->OpenDialog()->viewMode(), QFileDialog::Detail);
}

void TestUploader::chooseFileShowsNameOnly() {
    // No file is created under this path: choosing only records the name, and a missing file comes
    // to light at Start.
    const QString path = Dir.filePath(QStringLiteral("ZT-3_v12.hex"));
    Page->ChooseFile(path);
    QCOMPARE(Page->HexFileName, path);
    QCOMPARE(Page->edFilename->text(), QStringLiteral("ZT-3_v12.hex"));
    QVERIFY(Page->HexFileChosen);
    QVERIFY(Page->btnStart->isEnabled());
}

void TestUploader::openDialog_data() {
    QTest::addColumn<bool>("earlierChoice");
    QTest::addColumn<bool>("accept");
    QTest::newRow("choose") << false << true;
    QTest::newRow("cancel with nothing chosen") << false << false;
    QTest::newRow("cancel keeps the earlier file") << true << false;
}

void TestUploader::openDialog() {
    QFETCH(bool, earlierChoice);
    QFETCH(bool, accept);

    const QString chosen = Write(QStringLiteral("ZT-3_new.hex"), ImageFile(1));
    const QString earlier = Dir.filePath(QStringLiteral("ZT-3_old.hex"));
    if (earlierChoice)
        Page->ChooseFile(earlier);
    QStringList filters;
    bool detailed = false;
    // Queued before the click, because the click returns only when the dialog has closed; the
    // timer fires inside the dialog's event loop. That also keeps the locals captured by reference
    // alive. The values are compared later, since a failing QCOMPARE in the lambda would leave
    // only the lambda.
    QTimer::singleShot(0, this, [&] {
        filters = Page->OpenDialog()->nameFilters();
        detailed = Page->OpenDialog()->viewMode() == QFileDialog::Detail;
        if (accept) {
            Page->OpenDialog()->setDirectory(Dir.path());
            Page->OpenDialog()->selectFile(chosen);
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(Page->OpenDialog())->accept();
        } else {
            Page->OpenDialog()->reject();
        }
    });
    Page->btnLoadFile->click();
    QCOMPARE(filters, QStringList{QStringLiteral("ZT-3*.hex (ZT*.hex)")});
    // With this option the user sees "ZT-3*.hex" alone, while the pattern in the brackets,
    // ZT*.hex, does the filtering.
    QVERIFY(Page->OpenDialog()->testOption(QFileDialog::HideNameFilterDetails));
    QVERIFY(detailed);
    if (accept) {
        QCOMPARE(Page->HexFileName, chosen);
        QCOMPARE(Page->edFilename->text(), QStringLiteral("ZT-3_new.hex"));
    } else {
        QCOMPARE(Page->HexFileName, earlierChoice ? earlier : QString());
        QCOMPARE(Page->edFilename->text(), earlierChoice ? QStringLiteral("ZT-3_old.hex") : "");
    }
    QCOMPARE(Page->btnStart->isEnabled(), accept || earlierChoice);
    // Choosing never reads the file.
    QVERIFY(Device->Writes.isEmpty());
    QVERIFY(Device->ProgramModeCalls.isEmpty());
}

// No file is chosen in either row, so the first also fixes the order: the closed port is reported
// first and alone. It leaves the old message on show, whereas the missing file is reported with
// the message already hidden, its text unchanged.
void TestUploader::startPreconditions_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("messageStays");
    QTest::newRow("port closed") << false << "No COM port open" << true;
    QTest::newRow("no file chosen") << true << "No HEX file loaded" << false;
}

void TestUploader::startPreconditions() {
    QFETCH(bool, portOpen);
    QFETCH(QString, error);
    QFETCH(bool, messageStays);

    Device->Open = portOpen;
    Page->lblMessage->setText(QStringLiteral("Update complete"));
    Page->lblMessage->show();
    // Called directly, because without a chosen file the button is disabled and click() would do
    // nothing.
    Page->btnStartClick();
    QCOMPARE(Errors, QStringList{error});
    QCOMPARE(Page->lblMessage->isVisible(), messageStays);
    QCOMPARE(Page->lblMessage->text(), QStringLiteral("Update complete"));
    QVERIFY(Device->ProgramModeCalls.isEmpty());
    QVERIFY(Device->Writes.isEmpty());
    QVERIFY(Page->gbFirmware->isEnabled());
}

void TestUploader::refusedFileNeverReachesDevice_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QByteArray spoilt = ImageFile(2);
    // Index 20 is the low digit of data byte 5, after the colon, eight header digits and five
    // bytes. That byte is 5 * 5 + 2 = 27, hex 1B, and becomes 1A: still a valid digit, so only the
    // checksum can give it away.
    spoilt[20] = spoilt[20] == 'A' ? 'B' : 'A'; // a data digit of the first record
    QTest::newRow("checksum error") << spoilt << "Checksum error in line 1";
    QByteArray late = ImageFile(2);
    late.insert(late.lastIndexOf(":14"), 'x'); // the last of the 15 data records
    QTest::newRow("character in front of the colon, near the end")
        << late << "Invalid character in line 15";
}

// The whole file is judged before program mode: the port and its speed are never touched.
void TestUploader::refusedFileNeverReachesDevice() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    Page->ChooseFile(Write(QStringLiteral("ZT-3_bad.hex"), text));
    Page->btnStart->click();

    QCOMPARE(Page->lblMessage->text(), message);
    // The bar counted the file's lines under the reading caption before the refusal.
    QCOMPARE(Page->pbProgress->maximum(), 16);
    QCOMPARE(Page->gbProgress->title(), QStringLiteral("Processing file"));
    QVERIFY(Page->lblMessage->isVisible());
    QCOMPARE(MessageColour(*Page), QColor(255, 0, 0));
    QCOMPARE(Page->lblMessage->accessibleDescription(), QStringLiteral("failed"));
    QVERIFY(Device->Writes.isEmpty());
    QVERIFY(Device->ProgramModeCalls.isEmpty());
    QVERIFY(!Page->IsUploading());
    QVERIFY(Page->gbFirmware->isEnabled());
    QVERIFY(Page->gbProgress->isHidden());
    QCOMPARE(Page->pbProgress->value(), 0);
    QVERIFY(Page->btnStart->isEnabled());
    // A refused file is told in the message line, not through ReportError.
    QVERIFY(Errors.isEmpty());
}

void TestUploader::missingFile() {
    const QString path = Dir.filePath(QStringLiteral("ZT-3_gone.hex"));
    Page->ChooseFile(path);
    QString boxText;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // Closes the box once it is up; polls from inside its own event loop.
    std::function<void()> closeBox = [&] {
        // Null while no modal window is up, or when it is of another kind; the function then
        // queues itself again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(0, this, closeBox);
            return;
        }
        boxText = box->text();
        boxIcon = box->icon();
        buttonCount = int(box->buttons().size());
        // Without this click the box would stay open and the click on Start would never return.
        box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, this, closeBox);
    Page->btnStart->click();

    QCOMPARE(boxText, QStringLiteral("File not found: ") + path);
    QCOMPARE(boxIcon, QMessageBox::Critical);
    QCOMPARE(buttonCount, 1);
    QVERIFY(Device->Writes.isEmpty());
    QVERIFY(Device->ProgramModeCalls.isEmpty());
    QCOMPARE(Page->lblMessage->text(), QStringLiteral("File not found"));
    QCOMPARE(MessageColour(*Page), QColor(255, 0, 0));
    QVERIFY(Page->gbFirmware->isEnabled());
}

void TestUploader::wholeUploadTwice() {
    const QString path = Write(QStringLiteral("ZT-3_v1.hex"), ImageFile(3));
    // Chosen once for both rounds; the second writes new content under the same path without
    // choosing again.
    Page->ChooseFile(path);
    for (int seed : {3, 9}) {
        // The file is read at every Start, so a change between uploads reaches the device.
        Write(QStringLiteral("ZT-3_v1.hex"), ImageFile(seed));
        // Cleared so that the comparison below sees this round's calls only: program mode on once,
        // then off once.
        Device->ProgramModeCalls.clear();
        Page->btnStart->click();

        QCOMPARE(Page->lblMessage->text(), QStringLiteral("Update complete"));
        QVERIFY(Page->lblMessage->isVisible());
        QCOMPARE(MessageColour(*Page), QColor(0, 255, 0));
        QCOMPARE(Page->lblMessage->accessibleDescription(), QStringLiteral("succeeded"));
        QVERIFY(Descriptions.contains(QStringLiteral("working")));
        QCOMPARE(Device->ProgramModeCalls, (QList<bool>{true, false}));
        QVERIFY(Device->Exited);
        // With seed 9, byte 60 must read 309 & 0xFF = 53, where the first round left 47.
        for (int i = 0; i < 300; ++i)
            QCOMPARE(int(quint8(Device->Flash[i])), (i * 5 + seed) & 0xFF);
        // The image ends at offset 299; from there up to offset 511 the flash must read as erased.
        QCOMPARE(Device->Flash.mid(300, 212), QByteArray(212, '\xFF'));
        QVERIFY(!Page->IsUploading());
        QVERIFY(Page->gbProgress->isHidden());
        QCOMPARE(Page->pbProgress->value(), 0);
        QCOMPARE(Page->pbProgress->property("barColour").value<QColor>(), QColor(0, 128, 0));
        QVERIFY(Page->gbFirmware->isEnabled());
        QVERIFY(Page->btnStart->isEnabled());
        // Reset so that the second round has to show its own exit from the boot loader.
        Device->Exited = false;
    }
    // Both uploads waited for the announcement afresh.
    QCOMPARE(Device->CountOf('P'), 2);
}

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUploader)
#include "tst_uploader.moc"
