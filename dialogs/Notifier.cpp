// The notification dialog.
#include "Notifier.h"

#include "ModalResult.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

TfmNotifier::TfmNotifier(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Notification"), 320, 104, QColor(255, 255, 157)) {
    setObjectName(QStringLiteral("fmNotifier"));
    Msg = new QLabel(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    Msg->setGeometry(11, 18, 298, 20);
    Msg->setAlignment(Qt::AlignCenter);
    SetTextLabel(Msg);
    Msg->setWordWrap(false);

    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("OK"), ModalResult::mrOk);
    BitBtn1->setGeometry(122, 62, 75, 30);
    SetDefaultButton(BitBtn1);
}

int TfmNotifier::Execute(const QString& text) {
    ShowText(text);
    Msg->setAccessibleName(text);
    if (!isVisible())
        return ShowModal(BitBtn1);
    // A notice that arrives while another is showing (the device's notices come unasked and are
    // handled inside the open dialog's modal loop) takes the dialog's text, and returns only
    // once the user has closed the dialog, as a notice of its own would.
    const QPointer<TfmNotifier> alive(this);
    while (alive && isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return alive ? result() : int(ModalResult::mrCancel);
}
