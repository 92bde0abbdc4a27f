// The "Names" page: the twelve antenna names, and the list of relay sources that follows them.
#include "MainForm.h"

#include "Controls.h"
#include "ModalResult.h"
#include "antennaname.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using Look::Named;

QWidget* TfmMain::BuildNamesSheet() {
    auto* sheet = new QWidget;
    gbNames =
        Named(new QGroupBox(QStringLiteral("Antenna Names"), sheet), "gbNames", "Antenna Names");
    gbNames->setGeometry(4, 4, 482, 284);
    for (int n = 1; n <= Pages::AntennaCount; ++n) {
        const int column = (n - 1) / 6, row = (n - 1) % 6;
        auto* label = new QLabel(QStringLiteral("%1:").arg(n), gbNames);
        label->setGeometry(40 + column * 226, 30 + row * 34, 26, 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = Named(new TClickableEdit(gbNames), QStringLiteral("edAntName%1").arg(n),
                           QStringLiteral("Name of antenna %1").arg(n));
        edit->setProperty("Tag", n);
        // No maximum length: the fields are read-only, and a name from the device is shown
        // whole, whatever its length (a Qt maximum would cut it on setText).
        edit->setGeometry(70 + column * 226, 30 + row * 34, 150, 24);
        label->setBuddy(edit);
        connect(edit, &TClickableEdit::Clicked, this, [this, edit] { edAntName1Click(edit); });
        AntennaNameEdits[n] = edit;
    }
    BitBtn3 = Named(new QPushButton(QStringLiteral("Set Default Names"), gbNames), "BitBtn3",
                    "Set antenna names to defaults");
    BitBtn3->setGeometry(70, 240, 150, 30);
    btnLoadNames = Named(new QPushButton(QStringLiteral("Load Names"), gbNames), "btnLoadNames",
                         "Load antenna names");
    btnLoadNames->setGeometry(296, 240, 150, 30);
    connect(BitBtn3, &QPushButton::clicked, this, &TfmMain::BitBtn3Click);
    connect(btnLoadNames, &QPushButton::clicked, this, &TfmMain::btnLoadNamesClick);
    return sheet;
}

void TfmMain::btnLoadNamesClick() {
    SendRequest(AntennaNames::LoadRequest());
}

void TfmMain::BitBtn3Click() {
    AskAndSendDefaults(Pages::dgAntennaNames);
}

void TfmMain::edAntName1Click(QObject* sender) {
    auto* edit = qobject_cast<TClickableEdit*>(sender);
    const int antenna = edit->property("Tag").toInt();
    if (fmAntennaName->Execute(antenna, edit->text()) != ModalResult::mrOk)
        return;
    const QString name = fmAntennaName->GetName();
    // Shown only once it is on its way: a name the device never got is not its name.
    if (SendRequest(AntennaNames::WriteRequest(antenna, name)))
        edit->setText(name);
}

void TfmMain::ParseAntennaName(const TNetPacket& packet) {
    const AntennaNames::TNameReply reply = AntennaNames::DecodeName(packet);
    if (!reply.Valid)
        return;
    AntennaNameEdits[reply.Antenna]->setText(reply.Name);
    AntennaNames::ApplyName(RelaySources, reply);
    RefreshAntennaCombos();
    for (const QString& line : reply.Log)
        AppendLog(line);
}

void TfmMain::ResetRelaySources() {
    Link.DeviceAddress = 0;
    AntennaNames::ResetRelaySources(RelaySources);
}

void TfmMain::RefreshAntennaCombos() {
    for (int band = 1; band <= Pages::BandCount; ++band) {
        QComboBox* combo = BandAntennaCombos[band];
        const int previous = combo->currentIndex();
        // Only the entries whose text changed are rewritten: refilling twelve lists of 21 on
        // each of the twelve names of the connect sequence sent a screen reader so many events
        // that it dropped the announcements that followed.
        if (combo->count() == RelaySources.size()) {
            for (int i = 0; i < RelaySources.size(); ++i)
                if (combo->itemText(i) != RelaySources.at(i))
                    combo->setItemText(i, RelaySources.at(i));
        } else {
            combo->clear();
            combo->addItems(RelaySources);
        }
        combo->setCurrentIndex(AntennaNames::RefreshedSelection(previous));
    }
}
