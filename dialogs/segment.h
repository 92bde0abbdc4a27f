// TfmSegment: asks for the start and end frequency of one frequency segment.
#pragma once

#include "ModalDialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The segment dialog's answer: both frequencies in kHz exactly as typed, possibly empty.
struct TSegmentData {
    QString Start;
    QString Stop;
};

class TfmSegment : public TModalDialog {
    Q_OBJECT

public:
    explicit TfmSegment(QWidget* mainWindow);

    // Shows segment's limits for editing; returns mrOk or mrCancel. The input focus stays
    // where the user left it last time.
    int Execute(int segment, const QString& startText, const QString& stopText);

    TSegmentData GetData() const;

private:
    QLabel* Label2;
    QLabel* Label1;
    QLineEdit* edStart;
    QLabel* Label3;
    QLineEdit* edStop;
    QPushButton* BitBtn2; // Cancel
    QPushButton* BitBtn1; // OK
};
