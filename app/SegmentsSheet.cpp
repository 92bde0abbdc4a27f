// The "Segments" page: the eight user-defined frequency segments.
#include "MainForm.h"

#include "AccessibleControls.h"
#include "Controls.h"
#include "ModalResult.h"
#include "Segments.h"
#include "segment.h"

#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>

using Look::Named;

// Lays out the segments page and carries an edit from click to device and back. A click on either
// edit of a segment goes to gbSegment1Click, which runs fmSegment and turns its values into a
// request. That handler leaves the edits as they are; ParseSegment fills them when a valid segment
// reply is decoded.
QWidget* TfmMain::BuildSegmentsSheet() {
    auto* sheet = new QWidget;
    // Its eight groups stand on the page without one around them all: the page itself reads
    // as that group, named by its tab (set before anything asks how the page reads).
    InstallAccessibleControls();
    sheet->setProperty(kReadAsGroupProperty, true);
    for (int n = 1; n <= Pages::SegmentCount; ++n) {
        // Segments run down the first column, then the second: n = 6 gives column 1, row 1, so its
        // box stands at x 194, y 75.
        const int column = (n - 1) / 4, row = (n - 1) % 4;
        auto* box =
            Named(new QGroupBox(QStringLiteral("Segment %1").arg(n), sheet),
                  QStringLiteral("gbSegment%1").arg(n), QStringLiteral("Segment %1").arg(n));
        box->setProperty("Tag", n);
        box->setGeometry(4 + column * 190, 4 + row * 71, 184, 66);
        auto* start = Named(new TClickableEdit(box), QStringLiteral("edStart%1").arg(n),
                            QStringLiteral("Segment %1 start (kHz)").arg(n));
        auto* to = new QLabel(QStringLiteral("to"), box);
        auto* stop = Named(new TClickableEdit(box), QStringLiteral("edStop%1").arg(n),
                           QStringLiteral("Segment %1 end (kHz)").arg(n));
        for (TClickableEdit* edit : {start, stop}) {
            // gbSegment1Click reads the segment number from this property; without it toInt()
            // would give 0 for every edit.
            edit->setProperty("Tag", n);
            // setValidator() does not take ownership, so the edit is made the validator's parent
            // and deletes it. It limits typing only: setText() in ParseSegment is not checked by
            // it.
            edit->setValidator(new QIntValidator(0, 65535, edit));
            connect(edit, &TClickableEdit::Clicked, this, [this, edit] { gbSegment1Click(edit); });
        }
        start->setGeometry(8, 28, 70, 24);
        to->setGeometry(78, 30, 26, 20);
        to->setAlignment(Qt::AlignCenter);
        stop->setGeometry(104, 28, 70, 24);
        // The three arrays are indexed by segment number, counted from 1, the same number as in
        // Tag.
        SegmentBoxes[n] = box;
        SegmentStartEdits[n] = start;
        SegmentStopEdits[n] = stop;
    }
    btnLoadSegments =
        Named(new QPushButton(QStringLiteral("Load"), sheet), "btnLoadSegments", "Load segments");
    btnLoadSegments->setGeometry(390, 14, 96, 30);
    btnSegmentDefaults = Named(new QPushButton(QStringLiteral("Defaults"), sheet),
                               "btnSegmentDefaults", "Set segments to defaults");
    btnSegmentDefaults->setGeometry(390, 52, 96, 30);
    connect(btnLoadSegments, &QPushButton::clicked, this, &TfmMain::btnLoadSegmentsClick);
    connect(btnSegmentDefaults, &QPushButton::clicked, this, &TfmMain::btnSegmentDefaultsClick);
    return sheet;
}

void TfmMain::btnLoadSegmentsClick() {
    SendRequest(Segments::LoadRequest());
}

void TfmMain::btnSegmentDefaultsClick() {
    AskAndSendDefaults(Pages::dgSegments);
}

void TfmMain::gbSegment1Click(QObject* sender) {
    const int n = sender->property("Tag").toInt();
    // The dialog is given the texts now on the page; any result but mrOk ends here, with nothing
    // sent.
    if (fmSegment->Execute(n, SegmentStartEdits[n]->text(), SegmentStopEdits[n]->text()) !=
        ModalResult::mrOk)
        return;
    const TSegmentData data = fmSegment->GetData();
    const Pages::TEditResult result = Segments::EditRequest(n, data.Start, data.Stop);
    if (result.Outcome == Pages::eoSend)
        SendRequest(result.Request);
    else
        ShowEditError(result);
}

void TfmMain::ParseSegment(const TNetPacket& packet) {
    const Segments::TSegmentReply reply = Segments::DecodeSegment(packet);
    // This check comes before reply.Segment is used as an index; an invalid reply changes neither
    // the edits nor the log.
    if (!reply.Valid)
        return;
    SegmentStartEdits[reply.Segment]->setText(reply.StartText);
    SegmentStopEdits[reply.Segment]->setText(reply.StopText);
    AppendLog(reply.Log);
}
