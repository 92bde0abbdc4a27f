// The text input dialog.
#include "Input.h"

#include "ModalResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds a small fixed-size dialog with a prompt, a one-line edit and two buttons, and runs it
// modally. Execute loads the prompt and the starting text and blocks until the dialog closes. The
// edit keeps its content after that, so GetText is read once Execute has returned; after a Cancel
// it still gives whatever was typed.
TfmInput::TfmInput(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Input"), 320, 104, QColor(210, 248, 201)) {
    setObjectName(QStringLiteral("fmInput"));
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(6, 10, 308, 20);
    lblPrompt->setAlignment(Qt::AlignCenter);
    SetTextLabel(lblPrompt);

    edInput = new QLineEdit(this);
    edInput->setObjectName(QStringLiteral("edInput"));
    edInput->setAccessibleName(QStringLiteral("Input text"));
    edInput->setGeometry(20, 36, 280, 24);
    lblPrompt->setBuddy(edInput);

    btnCancel =
        AddButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), ModalResult::mrCancel);
    btnCancel->setGeometry(60, 68, 80, 28);
    btnOk = AddButton(QStringLiteral("btnOk"), QStringLiteral("OK"), ModalResult::mrOk);
    btnOk->setGeometry(180, 68, 80, 28);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

int TfmInput::Execute(const QString& prompt, const QString& initialText, bool selectText) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    ShowText(prompt);
    lblPrompt->setAccessibleName(prompt);
    edInput->setAccessibleDescription(prompt);
    edInput->setText(initialText);
    // showEvent reads this flag inside ShowModal, so it is set first, and on every call, as the
    // previous call's choice would otherwise remain.
    SelectTextOnShow = selectText;
    return ShowModal(edInput);
}

QString TfmInput::GetText() const {
    return edInput->text();
}
