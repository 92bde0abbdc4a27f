// The progress window of a settings read or write.
#include "TransferProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TTransferProgress::TTransferProgress(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TransferProgress"));
    // Input to the main window is blocked while this one is shown, yet show() returns at once, so
    // the caller's work goes on.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    lblWhat = new QLabel(this);
    lblWhat->setObjectName(QStringLiteral("lblWhat"));
    lblWhat->setMinimumWidth(320);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, &TTransferProgress::Cancel);
    layout->addWidget(lblWhat);
    layout->addWidget(Bar);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
}

// Can be called again for the next transfer, since range, value and text are all set anew; with
// steps 0 Qt shows a busy bar.
void TTransferProgress::Begin(const QString& title, const QString& what, int steps) {
    setWindowTitle(title);
    Bar->setAccessibleName(title);
    Bar->setRange(0, steps);
    Bar->setValue(0);
    lblWhat->setText(what);
    // Must come before the move, which centres by the size the new text needs.
    adjustSize();
    if (QWidget* main = parentWidget())
        move(main->geometry().center() - rect().center());
    show();
    btnCancel->setFocus();
}

// An empty what moves the bar and keeps the last text.
void TTransferProgress::Step(int done, const QString& what) {
    Bar->setValue(done);
    if (!what.isEmpty())
        lblWhat->setText(what);
}

void TTransferProgress::End() {
    m_ending = true;
    hide();
    m_ending = false;
}

// Only passes the request on: the window stays up until End() hides it, and a second press calls
// OnCancel again.
void TTransferProgress::Cancel() {
    if (OnCancel)
        OnCancel();
}

void TTransferProgress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TTransferProgress::closeEvent(QCloseEvent* event) {
    // Closed by its frame: as Cancel; the work ends it.
    if (!m_ending) {
        // An ignored close event leaves the window showing.
        event->ignore();
        Cancel();
        return;
    }
    QWidget::closeEvent(event);
}
