// TfmAntennaName: asks for the display name of one antenna, at most 10 characters.
#pragma once

#include "ModalDialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfmAntennaName : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmAntennaName(QWidget* mainWindow);

    // Shows antenna's current name for editing; returns mrOk or mrCancel.
    int Execute(int antenna, const QString& currentName);

    // The entered name padded with trailing spaces to 10 characters; longer text unchanged.
    QString GetName() const;

private:
    QGroupBox* gbName;
    QLabel* Label1;
    QLineEdit* edName;
    QPushButton* BitBtn1; // OK
    QPushButton* BitBtn2; // Cancel
};
