// The confirmation dialog.
#include "Confirm.h"

#include "ModalResult.h"

#include <QLabel>
#include <QPushButton>

// Puts a yes/no question to the user. The constructor builds the label and both buttons once;
// Execute then reuses them, fitting the new question into the label before it starts the modal
// loop, which either button ends with its own result.
TfmConfirm::TfmConfirm(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Confirmation"), 365, 103, QColor(173, 210, 252)) {
    setObjectName(QStringLiteral("fmConfirm"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 18, 341, 20);
    Label1->setAlignment(Qt::AlignCenter);
    SetTextLabel(Label1);
    Label1->setWordWrap(false);

    BitBtn2 = AddButton(QStringLiteral("BitBtn2"), QStringLiteral("Yes"), ModalResult::mrYes);
    BitBtn2->setGeometry(70, 60, 90, 30);
    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("No"), ModalResult::mrNo);
    BitBtn1->setGeometry(205, 60, 90, 30);
    SetDefaultButton(BitBtn2);
    // Escape clicks this button and so gives mrNo, while the title-bar close goes through reject
    // and gives mrCancel.
    SetCancelButton(BitBtn1);
}

int TfmConfirm::Execute(const QString& question) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    ShowText(question);
    Label1->setAccessibleName(question);
    return ShowModal(BitBtn2);
}
