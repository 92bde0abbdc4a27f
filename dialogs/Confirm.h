// TfmConfirm: the yes/no question asked before every "Set to Defaults" and before leaving
// changed relay assignments.
#pragma once

#include "ModalDialog.h"

class QLabel;
class QPushButton;

class TfmConfirm : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmConfirm(QWidget* mainWindow);

    // Shows question and returns mrYes or mrNo (mrCancel for the title-bar close).
    int Execute(const QString& question);

private:
    QLabel* Label1;
    QPushButton* BitBtn2; // Yes
    QPushButton* BitBtn1; // No
};
