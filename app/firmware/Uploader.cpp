// The firmware page's controls. Geometry follows the page's fixed layout; positions inside a
// group box are taken from the area below its caption.
#include "Uploader.h"

#include "AccessibleEventSieve.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Where a group box's client area starts, below its caption.
constexpr QPoint GroupClientOrigin(2, 18);

void PlaceInGroup(QWidget* child, int left, int top, int width, int height) {
    child->setGeometry(QRect(QPoint(left, top) + GroupClientOrigin, QSize(width, height)));
}

QString ColourName(TUploadColour colour) {
    return QColor::fromRgb(QRgb(colour)).name();
}

QString MessageState(TUploadColour colour) {
    switch (colour) {
    case ucYellow:
        return QStringLiteral("working");
    case ucRed:
        return QStringLiteral("failed");
    case ucBrightGreen:
        return QStringLiteral("succeeded");
    case ucGreen:
        break;
    }
    return QString();
}

} // namespace

TfrmUploader::TfrmUploader(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TfrmUploader"));
    setAccessibleName(QStringLiteral("Firmware"));
    setFixedSize(404, 268);
    Host.Target = &NoHost;
    Loader = std::make_unique<TBootLoader>(Host, static_cast<TUploadDisplay&>(*this));

    Panel1 = new TBevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("Firmware page"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(4, 4, 394, 254);

    gbFirmware = new QGroupBox(QStringLiteral("Firmware Update"), Panel1);
    gbFirmware->setObjectName(QStringLiteral("gbFirmware"));
    gbFirmware->setAccessibleName(QStringLiteral("Firmware Update"));
    gbFirmware->setGeometry(8, 8, 380, 237);
    gbFirmware->setAutoFillBackground(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Firmware File "), gbFirmware);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setAccessibleName(QStringLiteral("Firmware File"));
    PlaceInGroup(GroupBox1, 8, 8, 356, 57);

    edFilename = new QLineEdit(GroupBox1);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    edFilename->setAccessibleName(QStringLiteral("Firmware file name"));
    PlaceInGroup(edFilename, 12, 4, 252, edFilename->sizeHint().height());

    btnLoadFile = new QPushButton(QStringLiteral("Load"), GroupBox1);
    btnLoadFile->setObjectName(QStringLiteral("btnLoadFile"));
    btnLoadFile->setAccessibleName(QStringLiteral("Load firmware file"));
    PlaceInGroup(btnLoadFile, 284, 4, 56, 25);
    connect(btnLoadFile, &QPushButton::clicked, this, [this] { edFilenameClick(); });
    // A path typed into the field and taken with Enter is a choice, as the dialog's is.
    connect(edFilename, &QLineEdit::returnPressed, this, [this] { ChooseTypedFile(); });
    // The field is narrow for a path: it shows the end (the file's name), and the whole
    // of what it holds is in its tool tip.
    connect(edFilename, &QLineEdit::textEdited, edFilename, &QWidget::setToolTip);

    gbProgress = new QGroupBox(gbFirmware);
    gbProgress->setObjectName(QStringLiteral("gbProgress"));
    gbProgress->setAccessibleName(QStringLiteral("Progress"));
    PlaceInGroup(gbProgress, 8, 76, 357, 69);
    gbProgress->hide();

    pbProgress = new QProgressBar(gbProgress);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setAccessibleName(QStringLiteral("Upload progress"));
    PlaceInGroup(pbProgress, 16, 4, 324, 33);
    pbProgress->setMinimum(0);
    pbProgress->setMaximum(100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    SetBarColour(ucRed);

    lblMessage = new QLabel(gbFirmware);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    PlaceInGroup(lblMessage, 8, 156, 356, 16);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setAutoFillBackground(true);
    lblMessage->hide();

    lblDeviceState = new QLabel(gbFirmware);
    lblDeviceState->setObjectName(QStringLiteral("lblDeviceState"));
    PlaceInGroup(lblDeviceState, 8, 76, 357, 69);
    lblDeviceState->setAlignment(Qt::AlignCenter);
    lblDeviceState->setWordWrap(true);
    lblDeviceState->hide();

    btnStart = new QPushButton(QStringLiteral("Start"), gbFirmware);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setAccessibleName(QStringLiteral("Start firmware update"));
    PlaceInGroup(btnStart, 156, 184, 75, 25);
    btnStart->setEnabled(false);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
}

QFileDialog* TfrmUploader::OpenDialog() {
    if (FOpenDialog)
        return FOpenDialog;
    if (BeforeFileDialog)
        BeforeFileDialog();
    FOpenDialog = new QFileDialog(this);
    FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    FOpenDialog->setFileMode(QFileDialog::ExistingFile);
    FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FOpenDialog->setDefaultSuffix(QStringLiteral("hex"));
    // A Qt dialog, so that the detailed list and the short filter caption hold everywhere.
    FOpenDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    FOpenDialog->setOption(QFileDialog::HideNameFilterDetails, true);
    FOpenDialog->setViewMode(QFileDialog::Detail);
    FOpenDialog->installEventFilter(this);
    // Return in the file name stays Qt's own, also with the completion list up: one press
    // submits the entry highlighted with the arrow keys, which is then in the field, or, with
    // none highlighted, the name as typed.
    return FOpenDialog;
}

bool TfrmUploader::eventFilter(QObject* watched, QEvent* event) {
    // A name typed and taken with Return can leave the name field's completion list up. It
    // goes as the dialog goes, not after: while a popup is up, Qt ignores the window becoming
    // active again, and the keyboard and a screen reader are left with no active window.
    if (watched == FOpenDialog && event->type() == QEvent::Hide)
        for (QCompleter* completer : FOpenDialog->findChildren<QCompleter*>())
            if (completer->popup())
                completer->popup()->hide();
    // The dialog's own message ("File not found", and what to do) is in lines; a screen
    // reader reading the box's label stops at its first line, the file name. It reads the
    // whole message as one line.
    if (watched == FOpenDialog && event->type() == QEvent::ChildPolished)
        if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(event)->child()))
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text().contains(QLatin1Char('\n')))
                    label->setAccessibleName(label->text().simplified());
    return QFrame::eventFilter(watched, event);
}

void TfrmUploader::Init() {
    QPalette palette = gbFirmware->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    gbFirmware->setPalette(palette);
    HexFileChosen = false;
}

void TfrmUploader::SetHost(TUploadHost* host) {
    Host.Target = host ? host : &NoHost;
}

void TfrmUploader::ReceiveBytes(const QByteArray& chunk) {
    Loader->ReceiveBytes(chunk);
}

void TfrmUploader::TimerTick() {
    Loader->TimerTick();
}

void TfrmUploader::ChooseFile(const QString& path) {
    HexFileName = path;
    // The name after the last path delimiter, whatever the platform's separator.
    const int delimiter =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    edFilename->setText(path.mid(delimiter + 1));
    edFilename->setToolTip(path); // the folder too, which the field leaves out
    HexFileChosen = true;
    btnStart->setEnabled(true);
    // The choice shows only as a name in the field and Start enabled; it is said.
    if (Announce)
        Announce(QStringLiteral("Firmware file %1 chosen, %2 bytes")
                     .arg(edFilename->text())
                     .arg(QFileInfo(path).size()));
}

void TfrmUploader::ChooseTypedFile() {
    const QString typed = edFilename->text().trimmed();
    if (typed.isEmpty())
        return;
    // The field shows the chosen file's name alone: that name is the file chosen already.
    if (HexFileChosen && typed == QFileInfo(HexFileName).fileName()) {
        ChooseFile(HexFileName);
        return;
    }
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // As the dialog takes only a file that is there.
    const QFileInfo file(path);
    if (!file.isFile()) {
        ShowFileNotFound(path);
        return;
    }
    ChooseFile(file.absoluteFilePath());
}

void TfrmUploader::edFilenameClick() {
    // Shown as "ZT-3*.hex"; the pattern lists every "ZT*.hex".
    QFileDialog* dialog = OpenDialog();
    dialog->setNameFilter(QStringLiteral("ZT-3*.hex (ZT*.hex)"));
    const int result = dialog->exec();
    if (result != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty())
        ChooseFile(files.first());
}

void TfrmUploader::ShowFileNotFound(const QString& path) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                    QStringLiteral("File not found: ") + path, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("FileNotFoundBox"));
    box.exec();
}

void TfrmUploader::btnStartClick() {
    // The outcome is on the message line; a failure also tells the log what the device holds
    // now, which the line has no room for.
    const TUpdateOutcome outcome = Loader->StartUpdate(HexFileName, HexFileChosen);
    ShowWhereDeviceIs();
    if ((outcome == uoFailed || outcome == uoStopped) && AppendLog)
        AppendLog(lblMessage->text() + QStringLiteral(". ") + Loader->DeviceStateText());
    // A success is news to read later as a failure is.
    if (outcome == uoComplete && AppendLog)
        AppendLog(lblMessage->text());
}

void TfrmUploader::ShowWhereDeviceIs() {
    // Only while the device waits in its boot loader: that is what the user must act on.
    const QString summary = Loader->DeviceStateSummary();
    const QString text = summary.isEmpty() ? QString() : Loader->DeviceStateText();
    lblDeviceState->setText(text);
    lblDeviceState->setAccessibleName(text);
    lblDeviceState->setVisible(!text.isEmpty() && !gbProgress->isVisible());
    if (ShowDeviceState)
        ShowDeviceState(summary);
}

void TfrmUploader::ShowStartError(const QString& text) {
    if (ReportError)
        ReportError(text);
}

void TfrmUploader::SetMessageText(const QString& text) {
    lblMessage->setText(text);
    if (MessageColour == ucRed || MessageColour == ucBrightGreen)
        AnnounceOutcomeSoon();
}

void TfrmUploader::AnnounceOutcomeSoon() {
    if (!Announce || OutcomeAnnouncePending)
        return;
    OutcomeAnnouncePending = true;
    QTimer::singleShot(0, this, [this] {
        OutcomeAnnouncePending = false;
        if (MessageColour == ucRed || MessageColour == ucBrightGreen)
            Announce(lblMessage->text());
    });
}

void TfrmUploader::SetMessageColour(TUploadColour colour) {
    QPalette palette = lblMessage->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(QRgb(colour)));
    palette.setColor(QPalette::WindowText, Qt::black);
    lblMessage->setPalette(palette);
    // Colour alone does not reach a screen reader.
    lblMessage->setAccessibleDescription(MessageState(colour));
    MessageColour = colour;
    if (colour == ucRed || colour == ucBrightGreen)
        AnnounceOutcomeSoon();
}

void TfrmUploader::SetMessageShown(bool shown) {
    lblMessage->setVisible(shown);
}

void TfrmUploader::TellQuarter(int value) {
    // A screen reader polls the bar's value only now and then ("1 percent", then "33"): each
    // quarter of writing and of verifying is said, with its phase, at steady steps.
    const QString phase = gbProgress->title();
    const int maximum = pbProgress->maximum();
    if (!Announce || maximum <= 0 ||
        (phase != QLatin1String("Writing data") && phase != QLatin1String("Verifying data")))
        return;
    const int quarter = int(qint64(value) * 4 / maximum);
    if (quarter <= QuarterTold || quarter >= 4)
        return;
    QuarterTold = quarter;
    Announce(QStringLiteral("%1, %2 percent").arg(phase).arg(quarter * 25));
}

void TfrmUploader::SetProgressCaption(const QString& caption) {
    if (caption != gbProgress->title())
        QuarterTold = 0;
    if (Announce && caption != gbProgress->title())
        Announce(caption);
    gbProgress->setTitle(caption);
    // Without a name of its own, a group inside a group reads as the outer group's title.
    gbProgress->setAccessibleName(caption);
}

void TfrmUploader::SetProgressShown(bool shown) {
    gbProgress->setVisible(shown);
    if (shown)
        lblDeviceState->hide();
}

void TfrmUploader::SetBarMaximum(int maximum) {
    pbProgress->setMaximum(maximum);
}

void TfrmUploader::SetBarValue(int value) {
    TellQuarter(value);
    // The bar shows every value; a screen reader, which reads the value when asked, is told of
    // a change at most every half second, and always of the start and the end. The wait for
    // the boot loader moves the bar with every tick.
    constexpr qint64 kTellEveryMs = 500;
    const bool tell = value == 0 || value >= pbProgress->maximum() || !BarValueTold.isValid() ||
                      BarValueTold.hasExpired(kTellEveryMs);
    if (tell) {
        BarValueTold.start();
        pbProgress->setValue(value);
        return;
    }
    const TAccessibleEventSieve sieve([this](QAccessibleEvent* event) {
        return event->type() == QAccessible::ValueChanged && event->object() == pbProgress;
    });
    pbProgress->setValue(value);
}

void TfrmUploader::SetBarColour(TUploadColour colour) {
    pbProgress->setStyleSheet(QStringLiteral("QProgressBar { background-color: rgb(47, 47, 47); "
                                             "border: 1px solid black; }"
                                             "QProgressBar::chunk { background-color: %1; }")
                                  .arg(ColourName(colour)));
    pbProgress->setProperty("barColour", QColor::fromRgb(QRgb(colour)));
}

void TfrmUploader::SetFirmwareEnabled(bool enabled) {
    // Locking the page takes the keyboard focus from Start, and the rest of the window is
    // locked too: the focus is left nowhere. When the page opens again it comes back to Start,
    // and a screen reader says where the user is.
    if (!enabled) {
        FocusOnLockedPage = FocusOnLockedPage || isAncestorOf(QApplication::focusWidget());
        gbFirmware->setEnabled(false);
        return;
    }
    gbFirmware->setEnabled(true);
    if (!FocusOnLockedPage)
        return;
    FocusOnLockedPage = false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != btnStart && isAncestorOf(focus) && focus->isEnabled())
        return;
    QWidget* back = btnStart->isEnabled() ? btnStart : btnLoadFile;
    if (back->hasFocus()) {
        // Kept through the lock: told again, now that it can act.
        QAccessibleEvent focused(back, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    } else {
        back->setFocus(Qt::OtherFocusReason);
    }
    // A screen reader that saw the focus stay says nothing of it: the user hears where the
    // keyboard is, after the outcome (which is set after this and announced from the event
    // loop: the second turn of the loop comes after it).
    if (Announce)
        QTimer::singleShot(0, this, [this, back] {
            QTimer::singleShot(0, this, [this, back] {
                if (back->hasFocus())
                    Announce(QStringLiteral("Focus on ") + back->accessibleName());
            });
        });
}
