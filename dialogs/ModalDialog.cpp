// Shared behaviour of the modal dialogs.
#include "ModalDialog.h"

#include "ModalResult.h"

#include <QColor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

TModalDialog::TModalDialog(QWidget* mainWindow, const QString& caption, int clientWidth,
                           int clientHeight, const QColor& background)
    : QDialog(mainWindow) {
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
    setModal(true);
}

QPushButton* TModalDialog::AddButton(const QString& name, const QString& caption, int result) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    // Only the default button answers Enter, whichever control has the focus.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, result]() { done(result); });
    return button;
}

void TModalDialog::SetDefaultButton(QPushButton* button) {
    button->setAutoDefault(true);
    button->setDefault(true);
}

QPoint TModalDialog::CentredPosition(const QRect& mainFrame, const QSize& ownSize) {
    return QPoint(mainFrame.left() + mainFrame.width() / 2 - ownSize.width() / 2,
                  mainFrame.top() + mainFrame.height() / 2 - ownSize.height() / 2);
}

void TModalDialog::CentreOverMainWindow() {
    const QWidget* mainWindow = parentWidget();
    if (!mainWindow)
        return;
    // move() places the frame of a window, so the frame sizes are what count on both sides.
    move(CentredPosition(mainWindow->window()->frameGeometry(), frameGeometry().size()));
}

int TModalDialog::ShowModal() {
    if (isVisible())
        return ModalResult::mrCancel;
    return exec();
}

int TModalDialog::ShowModal(QLineEdit* edit) {
    if (isVisible())
        return ModalResult::mrCancel;
    FFocusEdit = edit;
    const int result = exec();
    FFocusEdit = nullptr;
    return result;
}

void TModalDialog::showEvent(QShowEvent* event) {
    CentreOverMainWindow();
    QDialog::showEvent(event);
    if (FFocusEdit) {
        FFocusEdit->setFocus(Qt::OtherFocusReason);
        FFocusEdit->selectAll();
        // The edit's own focus handling, queued while the dialog comes up, drops a selection
        // made now; select again once that has run.
        QMetaObject::invokeMethod(FFocusEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
}

void TModalDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; a dialog without one ignores it.
        if (FCancelButton)
            FCancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TModalDialog::reject() {
    done(ModalResult::mrCancel);
}
