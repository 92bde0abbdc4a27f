// The "Relays" page: the relay mask of each source, and the relays' display names.
#include "MainForm.h"

#include "Announcer.h"
#include "Controls.h"
#include "IniFile.h"
#include "Input.h"
#include "ModalResult.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

using Look::Named;

QWidget* TfmMain::BuildRelaysSheet() {
    auto* sheet = new QWidget;
    gbRelays =
        Named(new QGroupBox(QStringLiteral("Relay Assignments (Click and hold to set relay names)"),
                            sheet),
              "gbRelays", "Relay Assignments (Click and hold to set relay names)");
    gbRelays->setGeometry(4, 4, 482, 284);
    auto* sourceBox =
        Named(new QGroupBox(QStringLiteral("Antenna"), gbRelays), "GroupBox8", "Antenna");
    sourceBox->setGeometry(8, 22, 124, 252);
    lbAntennas = Named(new TChoiceList(sourceBox), "lbAntennas", "Relay source");
    lbAntennas->setGeometry(6, 20, 112, 224);
    QStringList entries;
    for (int n = 1; n <= Pages::AntennaCount; ++n)
        entries << QStringLiteral("Ant %1").arg(n);
    // Plain numbers serve until shRelaysEnter replaces them with entries made from RelaySources.
    lbAntennas->SetEntries(entries, -1);
    // The source worked on is always the one highlighted: every change the user makes to the
    // highlight chooses a source.
    lbAntennas->OnChoice = [this] { lbAntennasClick(); };
    TellCurrentEntryOnArrival(lbAntennas);

    auto* relayBox = Named(new QGroupBox(QStringLiteral("Relays"), gbRelays), "GroupBox9",
                           "Relays of the source");
    relayBox->setGeometry(140, 22, 332, 200);
    for (int relay = 1; relay <= Pages::RelayCount; ++relay) {
        // The panels fill columns of four from top to bottom. Relay 6 gives column 5 / 4 = 1 and
        // row 5 % 4 = 1, the second panel of the second column, at x = 116, y = 66.
        const int column = (relay - 1) / 4, row = (relay - 1) % 4;
        auto* panel = new TPanelButton(relayBox);
        panel->setObjectName(QStringLiteral("btnRelay%1").arg(relay));
        panel->SetNumberLabel(QStringLiteral("relay %1").arg(relay));
        // The click and rename handlers are given only the panel and read the relay's number back
        // from this property, so it has to match the panel's index in RelayPanels.
        panel->setProperty("Tag", relay);
        panel->setGeometry(10 + column * 106, 24 + row * 42, 98, 34);
        Look::SetPixelFont(panel, 11);
        // A click is handled in two halves: the press is noted in Relays, and the release decides
        // between a toggle and a rename. A rename asked for through RenameRequested skips both and
        // goes straight to RenameRelay.
        connect(panel, &TPanelButton::Pressed, this, &TfmMain::btnRelay1MouseDown);
        connect(panel, &TPanelButton::Clicked, this, [this, panel] { btnRelay1Change(panel); });
        panel->SetRenamable(true);
        connect(panel, &TPanelButton::RenameRequested, this, [this, panel] { RenameRelay(panel); });
        // Stored under the relay's own number, counted from 1, and before the call below, because
        // PaintRelayPanel looks the panel up here.
        RelayPanels[relay] = panel;
        PaintRelayPanel(relay, false);
    }

    lblChooseSource = new QLabel(
        QStringLiteral("Choose an antenna or segment on the left to see its relays"), relayBox);
    lblChooseSource->setObjectName(QStringLiteral("lblChooseSource"));
    lblChooseSource->setAlignment(Qt::AlignCenter);
    Look::SetPixelFont(lblChooseSource, 11);
    lblChooseSource->setGeometry(10, 184, 312, 15);
    // The list starts with the hint as its description, because no source is chosen yet. From then
    // on ShowSourceHint keeps the label and the description in step.
    lbAntennas->setAccessibleDescription(lblChooseSource->text());

    btnRelayDefaults = Named(new QPushButton(QStringLiteral("Defaults"), gbRelays),
                             "btnRelayDefaults", "Set relay assignments to defaults");
    btnRelayDefaults->setGeometry(146, 236, 102, 30);
    btnRelaySave = Named(new QPushButton(QStringLiteral("Save"), gbRelays), "btnRelaySave",
                         "Save relay assignment");
    btnRelaySave->setGeometry(258, 236, 102, 30);
    Look::SetButtonColour(btnRelaySave, Look::ButtonGrey);
    btnLoadRelays = Named(new QPushButton(QStringLiteral("Load"), gbRelays), "btnLoadRelays",
                          "Load relay assignment");
    btnLoadRelays->setGeometry(370, 236, 102, 30);
    connect(btnRelayDefaults, &QPushButton::clicked, this, &TfmMain::btnRelayDefaultsClick);
    connect(btnRelaySave, &QPushButton::clicked, this, &TfmMain::btnRelaySaveClick);
    connect(btnLoadRelays, &QPushButton::clicked, this, &TfmMain::btnLoadRelaysClick);
    return sheet;
}

// Changes only how the panel looks and what it tells a screen reader. The masks are held in
// Relays, so the caller passes the state to show.
void TfmMain::PaintRelayPanel(int relay, bool inMask) {
    TPanelButton* panel = RelayPanels[relay];
    panel->SetColour(inMask ? Look::LightGreen : Look::Silver);
    panel->SetChecked(inMask);
    // The colour alone tells whether the relay belongs to the source; say it in words too,
    // with the keyboard's way to rename it (the page's title tells only the mouse's).
    // The keyboard's way is said on the first relay only: on every one it was noise.
    const QString state =
        inMask ? QStringLiteral("In the mask") : QStringLiteral("Not in the mask");
    panel->setAccessibleDescription(relay == 1 ? state + QStringLiteral("; F2 renames") : state);
}

// The text is set before IsElided() is asked, so that the answer is about this name and not the
// one before. A name that fits gets an empty tooltip, which removes the one a longer name may have
// left.
void TfmMain::ShowRelayName(TPanelButton* panel, const QString& name) {
    panel->setText(name);
    // A name wider than the panel is drawn cut with an ellipsis; the whole of it is at hand.
    panel->setToolTip(panel->IsElided() ? name : QString());
}

// The entries are made anew from RelaySources, so antenna names received since the last time
// appear in the list. The hint is updated after that, as it depends on the row then highlighted.
void TfmMain::shRelaysEnter() {
    lbAntennas->SetEntries(RelayAssignments::SourceListEntries(RelaySources), -1);
    ShowSourceHint();
}

// Reads the highlight as it stands, so it has to be called after the list has changed. A negative
// row means that no source is chosen.
void TfmMain::ShowSourceHint() {
    const bool none = lbAntennas->HighlightedRow() < 0;
    lblChooseSource->setVisible(none);
    lbAntennas->setAccessibleDescription(none ? lblChooseSource->text() : QString());
}

void TfmMain::lbAntennasClick() {
    ShowSourceHint();
    // Lets Relays put a question to the user in the middle of ChooseSource without knowing the
    // window. The answer comes back as a bool.
    const auto confirm = [this](const QString& question) { return Confirmed(question); };
    // Choosing a source can yield no request, one or several. They are sent in the order in which
    // they were returned.
    for (const Pages::TRequest& request :
         Relays.ChooseSource(lbAntennas->HighlightedRow(), RelaySources, confirm))
        SendRequest(request);
}

void TfmMain::btnRelay1MouseDown() {
    Relays.Press();
}

// Release() judges the click begun by btnRelay1MouseDown and says what it came to. A toggle
// changes the panel and is spoken, but sends nothing: the mask goes to the device through
// btnRelaySaveClick.
void TfmMain::btnRelay1Change(QObject* sender) {
    auto* panel = qobject_cast<TPanelButton*>(sender);
    const int relay = panel->property("Tag").toInt();
    const RelayAssignments::TRelayClick click = Relays.Release(relay);
    switch (click.Kind) {
    case RelayAssignments::rcIgnored:
        return;
    case RelayAssignments::rcToggled:
        PaintRelayPanel(relay, click.Lit);
        // A screen reader hears of a change of the checked state, or of the description, on
        // a button only in braille: the new state is said.
        Announcer->Say(click.Lit ? QStringLiteral("In the mask")
                                 : QStringLiteral("Not in the mask"));
        return;
    case RelayAssignments::rcRename:
        RenameRelay(panel);
        return;
    }
}

// Reached both from a click that Release() reports as a rename and from the panel's own
// RenameRequested. The dialog starts with the present name, and cancelling it changes nothing.
void TfmMain::RenameRelay(TPanelButton* panel) {
    const int relay = panel->property("Tag").toInt();
    if (fmInput->Execute(RelayAssignments::RenamePrompt(relay), panel->text()) != ModalResult::mrOk)
        return;
    const QString name = fmInput->GetText();
    ShowRelayName(panel, name);
    TIniFile settings(IniFileName);
    QString error;
    // The section depends on the radio chosen on the Radio page, so one relay can have a different
    // name for each radio. The list counts from 0 and the sections from 1: the first entry gives
    // radio 1. If the write fails, the reason is logged and the new name stays on the panel.
    if (!settings.WriteString(RelayAssignments::NameSection(cbRadioNumber->currentIndex() + 1),
                              RelayAssignments::NameKey(relay), name, &error))
        AppendLog(error);
}

void TfmMain::btnLoadRelaysClick() {
    SendRequest(Relays.LoadRequest());
}

// Save() may return no request, and then nothing is sent and the modified flag is not touched
// here.
void TfmMain::btnRelaySaveClick() {
    // A mask that never reached the device is still the user's unsaved change.
    if (const auto request = Relays.Save(); request && !SendRequest(*request))
        Relays.RelaysModified = true;
}

void TfmMain::btnRelayDefaultsClick() {
    AskAndSendDefaults(Pages::dgRelays);
}

void TfmMain::LoadRelayNames() {
    // One read for all twelve names, however large the file is.
    const int radio = cbRadioNumber->currentIndex() + 1;
    const TIniSnapshot settings =
        TIniFile(IniFileName).ReadSection(RelayAssignments::NameSection(radio));
    // RelayNames picks the keys and the fallback names, and the lambda answers each lookup from
    // the snapshot already read, so the file is not opened again for each relay.
    const QStringList names = RelayAssignments::RelayNames(
        radio, [&settings](const QString& section, const QString& key, const QString& fallback) {
            return settings.ReadString(section, key, fallback);
        });
    // Relays count from 1 and the list from 0, so relay 12 takes names[11]. value() gives an empty
    // string for a position past the end, where at() would not allow one.
    for (int relay = 1; relay <= Pages::RelayCount; ++relay)
        ShowRelayName(RelayPanels[relay], names.value(relay - 1));
    if (!settings.Problem().isEmpty())
        AppendLog(settings.Problem() + QStringLiteral("; the relays keep their built-in names"));
}

// Relays takes in the packet first, and the panels are then repainted from what it holds, for the
// highlighted source. An invalid reply leaves both the log and the panels alone.
void TfmMain::ParseRelayData(const TNetPacket& packet) {
    const RelayAssignments::TRelayReply reply = Relays.ParseRelayData(packet, RelaySources);
    if (!reply.Valid)
        return;
    AppendLog(reply.Log);
    // The flag is up only while the masks are being shown. No return stands between raising and
    // lowering it, and an early return inside ShowRelayMasks still comes back here.
    Relays.RelaysLoading = true;
    ShowRelayMasks();
    Relays.RelaysLoading = false;
}

void TfmMain::ShowRelayMasks() {
    const auto lights = Relays.ShowRelayMasks(lbAntennas->HighlightedRow());
    // Without lights to show, the panels keep their present state instead of being painted as
    // outside the mask.
    if (!lights)
        return;
    // The lights count from 0: relay 1 is painted from (*lights)[0].
    for (int relay = 1; relay <= Pages::RelayCount; ++relay)
        PaintRelayPanel(relay, (*lights)[relay - 1]);
}
