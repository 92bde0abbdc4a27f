// The band-limit dialog.
#include "GetFreq.h"

#include "ModalResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

// Asks for one frequency as text. The constructor wires the edit and buttons once, Execute fills
// in the prompt and the starting value and runs the modal loop, and GetFreq hands over what the
// edit holds afterwards. The caller should read it only when Execute returned mrOk.
TfmGetFreq::TfmGetFreq(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Upper Band Limit"), 249, 104,
                   QColor(210, 248, 201)) {
    setObjectName(QStringLiteral("fmGetFreq"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 8, 232, 18);
    Label2->setAlignment(Qt::AlignCenter);
    SetTextLabel(Label2);

    Label1 = new QLabel(QStringLiteral("Frequency (KHz)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(Label1->text());
    Label1->setGeometry(12, 36, 110, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    edFreq = new QLineEdit(this);
    edFreq->setObjectName(QStringLiteral("edFreq"));
    edFreq->setAccessibleName(QStringLiteral("Upper band limit (KHz)"));
    edFreq->setGeometry(130, 34, 100, 24);
    edFreq->setAlignment(Qt::AlignHCenter);
    // The pattern also matches empty text, so OK can close the dialog with nothing entered. It
    // limits typing to digits but sets no range for the number. The edit is the validator's parent
    // and deletes it.
    edFreq->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edFreq));
    Label1->setBuddy(edFreq);

    BitBtn2 = AddButton(QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), ModalResult::mrCancel);
    BitBtn2->setGeometry(30, 68, 80, 28);
    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("OK"), ModalResult::mrOk);
    BitBtn1->setGeometry(139, 68, 80, 28);
    SetDefaultButton(BitBtn1);
    SetCancelButton(BitBtn2);
}

int TfmGetFreq::Execute(const QString& bandName, const QString& currentValue) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    const QString prompt = QStringLiteral("Enter top limit for ") + bandName;
    ShowText(prompt);
    Label2->setAccessibleName(prompt);
    edFreq->setText(currentValue);
    return ShowModal(edFreq);
}

QString TfmGetFreq::GetFreq() const {
    // The edit keeps its text after the dialog closes, even after Cancel, until the next Execute
    // overwrites it.
    return edFreq->text();
}
