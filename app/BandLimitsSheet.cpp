// The "Band limits" page: the upper frequency of each band.
#include "MainForm.h"

#include "BandLimits.h"
#include "Controls.h"
#include "ErrorDlg.h"
#include "GetFreq.h"
#include "ModalResult.h"

#include <QApplication>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using Look::Named;

// Builds a grid of fields, one per band, and handles the edit of a limit. A click on a field opens
// the modal fmGetFreq, whose answer BandLimits::EditRequest turns into either a request to send or
// an error to show. The click never writes the field: its text changes when ParseBandLimit takes a
// valid reply. BandLimitEdits is filled here, so the page must be built before a reply is parsed.
QWidget* TfmMain::BuildBandLimitsSheet() {
    auto* sheet = new QWidget;
    gbBandLimits = Named(new QGroupBox(QStringLiteral("Band Segments"), sheet), "gbBandLimits",
                         "Band Segments");
    gbBandLimits->setGeometry(4, 4, 482, 240);
    auto* heading1 =
        new QLabel(QStringLiteral("Upper frequency limit for each band (KHz)"), gbBandLimits);
    heading1->setGeometry(12, 24, 430, 18);
    auto* heading2 = new QLabel(
        QStringLiteral("Lower limit  is upper limit of the next lower band"), gbBandLimits);
    heading2->setGeometry(12, 44, 430, 18);
    for (int band = 1; band <= Pages::BandCount; ++band) {
        // Four bands to a column: band 6 gives column 1, row 1, so its label stands at x 176, y
        // 114 and its field at x 216.
        const int column = (band - 1) / 4, row = (band - 1) % 4;
        const QString meters = Pages::BandName(band).chopped(1);
        auto* label = new QLabel(meters + QLatin1Char(':'), gbBandLimits);
        label->setGeometry(20 + column * 156, 76 + row * 38, 36, 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = Named(new TClickableEdit(gbBandLimits), QStringLiteral("ed") + meters,
                           QStringLiteral("Upper limit for %1 m (kHz)").arg(meters));
        // ed160Click reads the band back from this property, which is how one handler serves every
        // field.
        edit->setProperty("Tag", band);
        // The field owns its validator. A validator limits typed input only; setText, as used by
        // ParseBandLimit, passes it by.
        edit->setValidator(new QIntValidator(0, 65535, edit));
        edit->setGeometry(60 + column * 156, 76 + row * 38, 90, 24);
        label->setBuddy(edit);
        // The pointer is captured by value because the loop variable ends with each pass.
        connect(edit, &TClickableEdit::Clicked, this, [this, edit] { ed160Click(edit); });
        BandLimitEdits[band] = edit;
    }
    btnDefaultLimts = Named(new QPushButton(QStringLiteral("Set to Defaults"), sheet),
                            "btnDefaultLimts", "Set band limits to defaults");
    btnDefaultLimts->setGeometry(4, 254, 140, 30);
    btnLoadLimits =
        Named(new QPushButton(QStringLiteral("Load"), sheet), "btnLoadLimits", "Load band limits");
    btnLoadLimits->setGeometry(346, 254, 140, 30);
    connect(btnDefaultLimts, &QPushButton::clicked, this, &TfmMain::btnDefaultBandLimitsClick);
    connect(btnLoadLimits, &QPushButton::clicked, this, &TfmMain::btnLoadBandLimitsClick);
    return sheet;
}

void TfmMain::btnLoadBandLimitsClick() {
    SendRequest(BandLimits::LoadRequest());
}

void TfmMain::btnDefaultBandLimitsClick() {
    AskAndSendDefaults(Pages::dgBandLimits);
}

// The sender must be one of the grid's fields, since both its type and its Tag are relied on. Any
// dialog result but mrOk ends the edit with nothing sent.
void TfmMain::ed160Click(QObject* sender) {
    auto* edit = qobject_cast<TClickableEdit*>(sender);
    const int band = edit->property("Tag").toInt();
    if (fmGetFreq->Execute(Pages::BandName(band), edit->text()) != ModalResult::mrOk)
        return;
    const Pages::TEditResult result = BandLimits::EditRequest(band, fmGetFreq->GetFreq());
    if (result.Outcome == Pages::eoSend)
        SendRequest(result.Request);
    else
        ShowEditError(result);
}

// Every outcome except eoErrorDialog ends in the message box, so a caller has to deal with eoSend
// first, as ed160Click does.
void TfmMain::ShowEditError(const Pages::TEditResult& result) {
    if (result.Outcome == Pages::eoErrorDialog) {
        fmError->Execute(result.Error);
        return;
    }
    // The program's general error report: a plain message box that names the bad value.
    QMessageBox::critical(this, QApplication::applicationName(), result.Error);
}

// One packet updates one band. Band is used as an index only after Valid has been checked, and an
// invalid reply changes neither field nor log.
void TfmMain::ParseBandLimit(const TNetPacket& packet) {
    const BandLimits::TLimitReply reply = BandLimits::DecodeLimit(packet);
    if (!reply.Valid)
        return;
    BandLimitEdits[reply.Band]->setText(reply.Text);
    AppendLog(reply.Log);
}
