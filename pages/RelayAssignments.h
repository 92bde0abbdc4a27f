// The "Relays" page without its widgets: the relay masks of the twenty sources, the press-and-
// hold count that tells a toggle from a rename, the save question on leaving a modified source,
// the relay replies, and the settings-file names of the relay display names.
#pragma once

#include "AntennaNames.h"
#include "PageNames.h"

#include <array>
#include <functional>
#include <optional>

namespace RelayAssignments {

constexpr int HoldTicks = 20; // a press held this many 50 ms ticks renames instead of toggling

// What a release on a relay panel (btnRelay1Change) turned out to be.
enum TRelayClickKind {
    rcIgnored, // RelaysLoading, a relay outside 1..12, or SelectedSource outside 1..20
    rcToggled, // the bit was flipped; Lit says how to colour the panel
    rcRename,  // ask TfmInput with RenamePrompt(relay) and the panel's caption
};

struct TRelayClick {
    TRelayClickKind Kind = rcIgnored;
    bool Lit = false; // rcToggled: light green when true, silver when false
};

// Lit state of panels 1..12 (relay n at position n - 1).
using TRelayLights = std::array<bool, Pages::RelayCount>;

struct TRelayReply {
    bool Valid = false;
    int Source = 0;
    QString Log;
};

// The page's state as the main window holds it, with one operation per handler.
class TRelayPage {
public:
    // Indexed by source 1..20; entry 0 belongs to no source and stays 0.
    std::array<quint16, Pages::SourceCount + 1> RelayMasks{};
    int SelectedSource = 1;
    bool RelaysModified = false;
    bool RelaysLoading = false; // set by the caller around repainting the panels from a reply
    int RelayHoldTicks = 0;

    // btnRelay1MouseDown.
    void Press() { RelayHoldTicks = HoldTicks; }
    // Timer1Timer, on every tick outside a firmware upload.
    void Tick();
    // btnRelay1Change for relay 1..12. A toggle marks the page modified and sends nothing.
    TRelayClick Release(int relay);

    // btnLoadRelaysClick: 0x0F with SelectedSource, whatever its value.
    Pages::TRequest LoadRequest() const;
    // btnRelaySaveClick: clears RelaysModified; the 0x0E request (source, mask high, mask low)
    // when SelectedSource is 1..20, else nothing to send.
    std::optional<Pages::TRequest> Save();

    // The question lbAntennasClick asks before leaving a modified source; empty when
    // RelaysModified is false.
    QString SaveQuestion(const AntennaNames::TRelaySources& sources) const;
    // lbAntennasClick, listPosition being the list's selected position (-1 for none). When the
    // shown source is modified, confirm(SaveQuestion(...)) runs TfmConfirm and returns true for
    // Yes. Returns the requests to send, in order: the save on Yes, the reload of the source
    // that was shown, then the load of the new source (SelectedSource = listPosition + 1).
    QVector<Pages::TRequest> ChooseSource(int listPosition,
                                          const AntennaNames::TRelaySources& sources,
                                          const std::function<bool(const QString&)>& confirm);

    // ParseRelayData, for 0xA6 and 0xA7. Valid is false (nothing changes, nothing is logged)
    // for fewer than 3 bytes or a source outside 1..20. Otherwise the source's mask is set
    // (bits 12..15 kept as received), RelaysModified is cleared, and the caller appends Log,
    // then sets RelaysLoading, repaints from ShowRelayMasks and clears RelaysLoading.
    TRelayReply ParseRelayData(const TNetPacket& packet,
                               const AntennaNames::TRelaySources& sources);

    // ShowRelayMasks: the panels' lit state for the source at list position listPosition
    // (source listPosition + 1); nothing to change when no entry is selected or the source is
    // above 20.
    std::optional<TRelayLights> ShowRelayMasks(int listPosition) const;

    bool SourceSelected() const {
        return SelectedSource >= 1 && SelectedSource <= Pages::SourceCount;
    }
};

// shRelaysEnter: the entries of lbAntennas, RelaySources 1..20 ("No Antenna" left out).
QStringList SourceListEntries(const AntennaNames::TRelaySources& sources);

// Defaults: ask Pages::DefaultsQuestion(Pages::dgRelays), on Yes send
// Pages::DefaultsRequest(Pages::dgRelays).

// Relay display names in the settings file: section "Radio-<radio 1..4>", key "Relay-<1..12>",
// "Relay <n>" where the key is missing.
QString NameSection(int radioNumber);
QString NameKey(int relay);
QString DefaultName(int relay);
// LoadRelayNames: the captions of relays 1..12 (relay n at position n - 1) for radio 1..4,
// each read as read(NameSection(radio), NameKey(n), DefaultName(n)), e.g. with
// TIniFile::ReadString.
using TNameReader =
    std::function<QString(const QString& section, const QString& key, const QString& fallback)>;
QStringList RelayNames(int radioNumber, const TNameReader& read);
// The prompt of TfmInput when renaming: "Name for relay <n>".
QString RenamePrompt(int relay);

} // namespace RelayAssignments
