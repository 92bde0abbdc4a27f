// TfmInput: asks for one line of free text, such as a relay's display name.
#pragma once

#include "ModalDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmInput : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmInput(QWidget* mainWindow);

    // Shows prompt with initialText for editing; returns mrOk or mrCancel.
    // selectText: the initial text selected, so that typing replaces it; otherwise the caret
    // after it, so that typing continues it.
    int Execute(const QString& prompt, const QString& initialText, bool selectText = true);

    // The text as entered.
    QString GetText() const;

private:
    QLabel* lblPrompt;
    QLineEdit* edInput;
    QPushButton* btnCancel;
    QPushButton* btnOk;
};
