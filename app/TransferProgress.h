// The progress of a read or a write of the device's settings: what is being done, a bar, and
// Cancel (or Escape). It keeps the user's input from the window while it is up, but runs no
// event loop of its own: the window's link and tick drive the work and close it.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TTransferProgress : public QWidget {
    Q_OBJECT
public:
    explicit TTransferProgress(QWidget* mainWindow);

    std::function<void()> OnCancel;

    void Begin(const QString& title, const QString& what, int steps);
    void Step(int done, const QString& what);
    void End();

    QLabel* lblWhat = nullptr;
    QProgressBar* Bar = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Cancel();
    bool m_ending = false;
};
