// TfmNotifier: shows a notice from the device until the user acknowledges it.
#pragma once

#include "ModalDialog.h"

class QLabel;
class QPushButton;

class TfmNotifier : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmNotifier(QWidget* mainWindow);

    // Shows text; the result (mrOk, or mrCancel for the title-bar close) carries no meaning.
    int Execute(const QString& text);

private:
    QLabel* Msg;
    QPushButton* BitBtn1; // OK
};
