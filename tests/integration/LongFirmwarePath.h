// The Firmware page with a path far longer than its file field, chosen in the file dialog or
// typed: the page stays where it is, the field keeps its width and shows the path's end, and
// the whole path is in the field's tool tip. The same check at every scale factor.
#pragma once

#include "MainForm.h"
#include "Uploader.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace LongFirmwarePath {

inline void AddRows() {
    QTest::addColumn<bool>("typed"); // false: chosen in the file dialog
    QTest::newRow("chosen in the dialog") << false;
    QTest::newRow("typed and taken with Enter") << true;
}

// Where the page's groups are: in the window's content (which may scroll down, never across)
// and across the window.
struct TPlaces {
    QRect Firmware, File, Field;
    int FirmwareLeftInWindow = 0;
    int ScrolledAcross = 0;
};

inline TPlaces PlacesOf(TfmMain& w) {
    TfrmUploader* page = w.frmUploader1;
    TPlaces places;
    const auto inContent = [&w](QWidget* widget) {
        return QRect(widget->mapTo(w.WindowContent, QPoint(0, 0)), widget->size());
    };
    places.Firmware = inContent(page->gbFirmware);
    places.File = inContent(page->GroupBox1);
    places.Field = inContent(page->edFilename);
    places.FirmwareLeftInWindow = page->gbFirmware->mapTo(&w, QPoint(0, 0)).x();
    if (const auto* scroll = w.findChild<QScrollArea*>())
        places.ScrolledAcross = scroll->horizontalScrollBar()->value();
    return places;
}

inline void Check(bool typed) {
    TfmMain w;
    w.CreateDialogs();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    TfrmUploader* page = w.frmUploader1;
    w.ConfigPages->setCurrentWidget(w.TabSheet1);
    page->edFilename->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(page->edFilename->hasFocus());
    const TPlaces before = PlacesOf(w);

    // A path of 200 characters and more, its file's name alone longer than the field.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QStringLiteral("ZT-3_release_1.11_for_the_antenna_switch_with_twelve_"
                                        "relays_built_2027-01-04.hex");
    QString folder = dir.path();
    while (folder.size() + 1 + name.size() < 200)
        folder += QStringLiteral("/firmware-of-the-station");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY(path.size() >= 200);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(":00000001FF\n");
    file.close();
    QVERIFY(page->edFilename->fontMetrics().horizontalAdvance(name) > page->edFilename->width());

    if (typed) {
        QTest::keyClicks(page->edFilename, path);
        // While it is typed: the field shows the end of what it holds, and holds it whole.
        QCOMPARE(page->edFilename->text(), path);
        QCOMPARE(page->edFilename->toolTip(), path);
        QTest::keyClick(page->edFilename, Qt::Key_Return);
    } else {
        // The dialog, once it is open, goes to the folder and takes the file as a user does.
        bool accepted = false;
        QTimer poll;
        poll.setInterval(5);
        const QDeadlineTimer deadline(10000);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = page->findChild<QFileDialog*>(QStringLiteral("OpenDialog"));
            if (!(dialog && dialog->isVisible())) {
                if (deadline.hasExpired())
                    poll.stop();
                return;
            }
            poll.stop();
            dialog->setDirectory(folder);
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();
            accepted = true;
        });
        poll.start();
        page->edFilenameClick();
        QVERIFY(accepted);
    }
    QCOMPARE(page->HexFileName, path);
    QCOMPARE(page->edFilename->text(), name);
    QCOMPARE(page->edFilename->toolTip(), path);
    // The name's end is what the field shows: the cursor stands after it, inside the field.
    QCOMPARE(page->edFilename->cursorPosition(), name.size());
    page->edFilename->repaint(); // the field scrolls its text as it draws it
    const QRect cursor = page->edFilename->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(page->edFilename->rect().contains(cursor.center()),
             qPrintable(QString("cursor at %1 in a field %2 wide")
                            .arg(cursor.center().x())
                            .arg(page->edFilename->width())));

    const TPlaces after = PlacesOf(w);
    QCOMPARE(after.Field.size(), before.Field.size());
    QCOMPARE(after.Field, before.Field);
    QCOMPARE(after.File, before.File);
    QCOMPARE(after.Firmware, before.Firmware);
    QCOMPARE(after.FirmwareLeftInWindow, before.FirmwareLeftInWindow);
    QCOMPARE(after.ScrolledAcross, 0);
}

} // namespace LongFirmwarePath
