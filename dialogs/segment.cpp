// The segment-limits dialog.
#include "segment.h"

#include "ModalResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Asks for the start and end of a numbered segment. Two small helpers build the matching edits and
// captions, and the constructor places them in two columns under the prompt. Execute loads the
// prompt and both limits and runs the modal loop, after which GetData returns both texts together.
// The edits accept typed digits or nothing at all.
QLineEdit* MakeFrequencyEdit(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setAlignment(Qt::AlignHCenter);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QLabel* MakeCaption(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TfmSegment::TfmSegment(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Segment Limits"), 250, 135, QColor(210, 248, 201)) {
    setObjectName(QStringLiteral("fmSegment"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Controls whose top is at or below this label's bottom edge move down when the prompt wraps.
    // If the text needs 36 pixels instead of 18, the captions go from 34 to 52, the edits from 54
    // to 72, and the dialog height from 135 to 153.
    Label2->setGeometry(9, 8, 232, 18);
    Label2->setAlignment(Qt::AlignCenter);
    SetTextLabel(Label2);

    Label1 = MakeCaption(this, QStringLiteral("Label1"), QStringLiteral("Start"));
    Label1->setGeometry(20, 34, 100, 18);
    edStart =
        MakeFrequencyEdit(this, QStringLiteral("edStart"), QStringLiteral("Start frequency (KHz)"));
    edStart->setGeometry(20, 54, 100, 24);
    Label1->setBuddy(edStart);

    Label3 = MakeCaption(this, QStringLiteral("Label3"), QStringLiteral("End"));
    Label3->setGeometry(130, 34, 100, 18);
    edStop =
        MakeFrequencyEdit(this, QStringLiteral("edStop"), QStringLiteral("End frequency (KHz)"));
    edStop->setGeometry(130, 54, 100, 24);
    Label3->setBuddy(edStop);

    BitBtn2 = AddButton(QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), ModalResult::mrCancel);
    BitBtn2->setGeometry(30, 96, 80, 28);
    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("OK"), ModalResult::mrOk);
    BitBtn1->setGeometry(140, 96, 80, 28);
    SetDefaultButton(BitBtn1);
    SetCancelButton(BitBtn2);
}

int TfmSegment::Execute(int segment, const QString& startText, const QString& stopText) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    const QString prompt = QStringLiteral("Enter limits for Segment #") + QString::number(segment) +
                           QStringLiteral("  (KHz)");
    ShowText(prompt);
    Label2->setAccessibleName(prompt);
    edStart->setText(startText);
    edStop->setText(stopText);
    // With no focus widget given, showEvent neither moves the focus nor selects any text, so a
    // reopened dialog keeps the focus where the user left it.
    return ShowModal(nullptr);
}

TSegmentData TfmSegment::GetData() const {
    // The texts are passed on as entered, with no conversion to numbers and no check that the
    // start lies below the end. They mean an answer only after mrOk, since a cancelled entry stays
    // in the edits.
    return TSegmentData{edStart->text(), edStop->text()};
}
