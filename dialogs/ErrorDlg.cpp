// The error dialog.
#include "ErrorDlg.h"

#include "ModalResult.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

// Shows a message that the user can only acknowledge. The widgets are built once and Execute
// reuses them with a new text each time, while event watches for activation and recentres the
// dialog before the base class handles the event.
TfmError::TfmError(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Error"), 364, 104, QColor(234, 132, 132)) {
    setObjectName(QStringLiteral("fmError"));
    QFont tahoma = font();
    tahoma.setFamilies({QStringLiteral("Tahoma")});
    setFont(tahoma);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(11, 18, 341, 20);
    Label1->setAlignment(Qt::AlignCenter);
    SetTextLabel(Label1);
    Label1->setWordWrap(false);

    btnOk = AddButton(QStringLiteral("btnOk"), QStringLiteral("OK"), ModalResult::mrOk);
    btnOk->setGeometry(144, 62, 75, 30);
    // With no cancel button set, the inherited keyPressEvent swallows Escape: the message stays
    // until OK or the title-bar close.
    SetDefaultButton(btnOk);
}

int TfmError::Execute(const QString& text) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    ShowText(text);
    Label1->setAccessibleName(text);
    return ShowModal(btnOk);
}

bool TfmError::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return TModalDialog::event(event);
}

void TfmError::FormActivate() {
    CentreOverMainWindow();
}
