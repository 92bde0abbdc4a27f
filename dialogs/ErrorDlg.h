// TfmError: reports a refused input or a failed precondition.
#pragma once

#include "ModalDialog.h"

class QLabel;
class QPushButton;

class TfmError : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmError(QWidget* mainWindow);

    // Shows text; the result (mrOk, or mrCancel for the title-bar close) carries no meaning.
    int Execute(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    // Re-centres over the main window each time the dialog becomes active, so an error never
    // opens away from the window it belongs to.
    void FormActivate();

    QLabel* Label1;
    QPushButton* btnOk;
};
