// The antenna-name dialog.
#include "antennaname.h"

#include "AntennaNames.h"
#include "ModalResult.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Edits the name of one antenna. Unlike the dialogs with a prompt label, it shows its question as
// the title of a group box, so it registers no text label and Execute must not call ShowText,
// which needs one. Execute sets the title and current name and runs the modal loop; GetName then
// returns the entry in padded form.
TfmAntennaName::TfmAntennaName(QWidget* mainWindow)
    : TModalDialog(mainWindow, QStringLiteral("Antenna Name"), 193, 153, QColor(64, 112, 168)) {
    setObjectName(QStringLiteral("fmAntennaName"));
    // A dialog border without title-bar buttons: the answer is OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    gbName = new QGroupBox(this);
    gbName->setObjectName(QStringLiteral("gbName"));
    gbName->setGeometry(8, 8, 177, 97);
    QPalette pal = gbName->palette();
    pal.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
    gbName->setPalette(pal);
    // Without this the box would not paint its own Window colour and the dialog's darker
    // background would show through.
    gbName->setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("10 characters maximum"), gbName);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(Label1->text());
    // Positions of the label and the edit count from the corner of the group box, their parent,
    // not from the dialog.
    Label1->setGeometry(8, 26, 161, 18);
    Label1->setAlignment(Qt::AlignCenter);

    edName = new QLineEdit(gbName);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setAccessibleName(QStringLiteral("Antenna name"));
    edName->setAccessibleDescription(Label1->text());
    edName->setGeometry(24, 54, 129, 26);
    edName->setAlignment(Qt::AlignHCenter);
    // The limit holds for setText as well as for typing, so a longer current name is cut when
    // Execute loads it.
    edName->setMaxLength(AntennaNames::NameLength);
    Label1->setBuddy(edName);

    BitBtn1 = AddButton(QStringLiteral("BitBtn1"), QStringLiteral("OK"), ModalResult::mrOk);
    BitBtn1->setGeometry(16, 115, 75, 30);
    BitBtn2 = AddButton(QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), ModalResult::mrCancel);
    BitBtn2->setGeometry(102, 115, 75, 30);
    SetDefaultButton(BitBtn1);
    SetCancelButton(BitBtn2);
}

int TfmAntennaName::Execute(int antenna, const QString& currentName) {
    if (isVisible())
        return ModalResult::mrCancel; // see ShowModal
    const QString caption = QStringLiteral("Name for Antenna #") + QString::number(antenna);
    gbName->setTitle(caption);
    gbName->setAccessibleName(caption);
    edName->setText(currentName);
    return ShowModal(edName);
}

QString TfmAntennaName::GetName() const {
    // Padding happens only on the way out; the edit itself keeps the text as typed, and keeps it
    // after Cancel too.
    return AntennaNames::PadName(edName->text());
}
