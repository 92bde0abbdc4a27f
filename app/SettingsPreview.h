// What writing a settings file would change on the device, before anything is sent: every
// setting that differs, old value and new, and the backup that is taken first. "Write" and
// "Cancel"; to compare only, "Close" alone. The list scrolls, so the dialog fits a small screen.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TfmSettingsPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfmSettingsPreview(QWidget* mainWindow);

    // changes: one line per setting ("Band limits 40M: 7300 -> 7200"); backupPath empty to
    // compare only. Accepted means Write.
    int Execute(const QString& fileName, const QStringList& changes, const QString& backupPath);

    QLabel* lblSummary = nullptr;
    QListWidget* lstChanges = nullptr;
    QLabel* lblBackup = nullptr;
    QPushButton* btnWrite = nullptr;
    QPushButton* btnCancel = nullptr;
};
