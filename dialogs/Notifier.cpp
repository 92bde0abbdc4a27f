// The notification dialog.
#include "Notifier.h"

#include "ModalResult.h"

#include <QLabel>
#include <QPushButton>

TfmNotifier::TfmNotifier(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Notification"), 320, 104, QColor(255, 255, 157)) {
    setObjectName(QStringLiteral("fmNotifier"));
    Msg = new QLabel(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    Msg->setGeometry(11, 18, 298, 20);
    Msg->setAlignment(Qt::AlignCenter);
    Msg->setWordWrap(false);

    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("OK"), ModalResult::mrOk);
    BitBtn1->setGeometry(122, 62, 75, 30);
    SetDefaultButton(BitBtn1);
}

int TfmNotifier::Execute(const QString& text) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    Msg->setText(text);
    Msg->setAccessibleName(text);
    return ShowModal(BitBtn1);
}
