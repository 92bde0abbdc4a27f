// The "Assign Antennas" page: the default antenna of each band.
#include "MainForm.h"

#include "BandAntennas.h"
#include "Controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using Look::Named;

// Builds the page of band antenna combos and turns its buttons into requests to the device.
// BandAntennaCombos is the shared state: it is indexed from 1 by band, while the arrays passed to
// and from BandAntennas start at 0, hence each band - 1. Saving reads the combos' current indexes,
// and ParseAntennaData writes a decoded reply back into them, so the page must be built before
// either runs. The sheet is returned without a parent, so the caller has to take ownership.
QWidget* TfmMain::BuildAntennasSheet() {
    auto* sheet = new QWidget;
    gbAntennas = Named(new QGroupBox(QStringLiteral("Default Antennas"), sheet), "gbAntennas",
                       "Default Antennas");
    gbAntennas->setGeometry(4, 4, 482, 284);
    for (int band = 1; band <= Pages::BandCount; ++band) {
        // Bands fill a column of six from the top, then the next: band 8 gives column 1, row 1,
        // its label at x 250, y 64. The sixth row's combo ends at y 224, just above the buttons at
        // 240, and a third column would start beyond the group box's width of 482.
        const int column = (band - 1) / 6, row = (band - 1) % 6;
        const QString meters = Pages::BandName(band).chopped(1); // "160M" -> "160"
        auto* label = new QLabel(meters + QLatin1Char(':'), gbAntennas);
        label->setGeometry(14 + column * 236, 30 + row * 34, 34, 22);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* combo = Named(new QComboBox(gbAntennas), QStringLiteral("se") + meters,
                            QStringLiteral("%1 m band").arg(meters));
        combo->addItems(Pages::AntennaStartEntries());
        combo->setCurrentIndex(0);
        combo->setGeometry(52 + column * 236, 30 + row * 34, 170, 24);
        // No buddy: a screen reader would read the label ("160:") in place of the name.
        BandAntennaCombos[band] = combo;
    }
    btnAntennaDefaults = Named(new QPushButton(QStringLiteral("Set to Defaults"), gbAntennas),
                               "btnAntennaDefaults", "Set antenna assignments to defaults");
    btnAntennaDefaults->setGeometry(10, 240, 112, 30);
    btnAntSave = Named(new QPushButton(QStringLiteral("Save"), gbAntennas), "btnAntSave",
                       "Save antenna assignments");
    btnAntSave->setGeometry(130, 240, 108, 30);
    Look::SetButtonColour(btnAntSave, Look::ButtonGrey);
    btnLoadAntennas = Named(new QPushButton(QStringLiteral("Load"), gbAntennas), "btnLoadAntennas",
                            "Load antenna assignments");
    btnLoadAntennas->setGeometry(246, 240, 108, 30);
    btnGetNames = Named(new QPushButton(QStringLiteral("Names"), gbAntennas), "btnGetNames",
                        "Load antenna names");
    btnGetNames->setGeometry(362, 240, 108, 30);
    connect(btnAntennaDefaults, &QPushButton::clicked, this, &TfmMain::btnAntennaDefaultsClick);
    connect(btnAntSave, &QPushButton::clicked, this, &TfmMain::btnAntSaveClick);
    connect(btnLoadAntennas, &QPushButton::clicked, this, &TfmMain::btnLoadAntennasClick);
    connect(btnGetNames, &QPushButton::clicked, this, &TfmMain::btnLoadNamesClick);
    return sheet;
}

// Only sends the request; the combos keep their selection until ParseAntennaData handles a reply.
void TfmMain::btnLoadAntennasClick() {
    SendRequest(BandAntennas::LoadRequest());
}

// Sends entry positions, not captions, so the order of the combos' entries matters.
void TfmMain::btnAntSaveClick() {
    BandAntennas::TBandPositions selected{};
    for (int band = 1; band <= Pages::BandCount; ++band)
        selected[band - 1] = BandAntennaCombos[band]->currentIndex();
    SendRequest(BandAntennas::SaveRequest(selected));
}

void TfmMain::btnAntennaDefaultsClick() {
    AskAndSendDefaults(Pages::dgAntennaData);
}

void TfmMain::ParseAntennaData(const TNetPacket& packet) {
    // Entry counts are taken from the combos themselves, so decoding works with the lists as they
    // are now.
    BandAntennas::TBandPositions entryCounts{};
    for (int band = 1; band <= Pages::BandCount; ++band)
        entryCounts[band - 1] = BandAntennaCombos[band]->count();
    const BandAntennas::TAntennaReply reply = BandAntennas::DecodeAntennaData(packet, entryCounts);
    // An invalid reply changes no combo and logs nothing.
    if (!reply.Valid)
        return;
    // A negative position leaves that band's selection alone; passed on, -1 would clear the combo.
    for (int band = 1; band <= Pages::BandCount; ++band)
        if (reply.Positions[band - 1] >= 0)
            BandAntennaCombos[band]->setCurrentIndex(reply.Positions[band - 1]);
    AppendLog(reply.Log);
}
