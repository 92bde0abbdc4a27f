// TfmGetFreq: asks for a band's upper limit in kHz.
#pragma once

#include "ModalDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmGetFreq : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmGetFreq(QWidget* mainWindow);

    // Asks for the top limit of bandName ("40M"), starting from currentValue; returns mrOk or
    // mrCancel.
    int Execute(const QString& bandName, const QString& currentValue);

    // The frequency text as entered: digits only, possibly empty.
    QString GetFreq() const;

private:
    QLabel* Label2;
    QLabel* Label1;
    QLineEdit* edFreq;
    QPushButton* BitBtn2; // Cancel
    QPushButton* BitBtn1; // OK
};
