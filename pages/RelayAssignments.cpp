// Relay assignments: masks, the hold count, the source list and the relay replies.
#include "RelayAssignments.h"

using namespace Pages;

namespace RelayAssignments {

// The count stops at zero. Press sets it to 20, so after twenty ticks Release finds nothing left
// and answers with a rename.
void TRelayPage::Tick() {
    if (RelayHoldTicks > 0)
        --RelayHoldTicks;
}

TRelayClick TRelayPage::Release(int relay) {
    TRelayClick click;
    if (RelaysLoading || relay < 1 || relay > RelayCount)
        return click;
    if (RelayHoldTicks > 0) {
        // Without a chosen source there is no mask to change.
        if (!SourceSelected())
            return click;
        RelaysModified = true;
        // A reference, so the flip lands in the stored mask that Save sends later. Relay 3 is bit
        // 2: a mask of 0x0001 becomes 0x0005 and Lit is true, and a second toggle restores 0x0001.
        // SourceSelected must have passed before this index is used.
        quint16& mask = RelayMasks[SelectedSource];
        mask ^= quint16(1u << (relay - 1));
        click.Kind = rcToggled;
        click.Lit = (mask & (1u << (relay - 1))) != 0;
        return click;
    }
    click.Kind = rcRename;
    return click;
}

TRequest TRelayPage::LoadRequest() const {
    return TRequest{Cmd::LoadRelays, QByteArray(1, char(quint8(SelectedSource)))};
}

std::optional<TRequest> TRelayPage::Save() {
    // Cleared before the source is checked, so the flag drops even when there is nothing to send.
    RelaysModified = false;
    if (!SourceSelected())
        return std::nullopt;
    const quint16 mask = RelayMasks[SelectedSource];
    QByteArray payload;
    payload.append(char(quint8(SelectedSource)));
    // High byte first, the order in which ParseRelayData joins them: 0x0805 goes out as 0x08,
    // 0x05.
    payload.append(char(quint8(mask >> 8)));
    payload.append(char(quint8(mask & 0xFF)));
    return TRequest{Cmd::SaveRelays, payload};
}

QString TRelayPage::SaveQuestion(const AntennaNames::TRelaySources& sources) const {
    if (!RelaysModified)
        return QString();
    // The list is indexed by source number directly, without an offset; a list too short for the
    // source leaves the name empty in the question.
    const QString name = SelectedSource >= 0 && SelectedSource < sources.size()
                             ? sources.at(SelectedSource)
                             : QString();
    return QStringLiteral("Relay configuration for ") + name +
           QStringLiteral(" has changed. Save changes?");
}

QVector<TRequest> TRelayPage::ChooseSource(int listPosition,
                                           const AntennaNames::TRelaySources& sources,
                                           const std::function<bool(const QString&)>& confirm) {
    QVector<TRequest> requests;
    if (RelaysModified) {
        // Replies may arrive while the question is open; the save takes the mask as it is then.
        if (confirm && confirm(SaveQuestion(sources))) {
            // Save works on SelectedSource, so it has to run before the new source is stored
            // below; otherwise the old source's change would be sent under the wrong number or not
            // at all.
            if (auto save = Save())
                requests << *save;
        }
        // Also queued after a No: the device's answer then replaces the toggled mask with the one
        // it holds. After a No, RelaysModified remains set here until a valid relay reply clears
        // it.
        requests << LoadRequest();
    }
    // With no list entry, position -1 gives source 0. SourceSelected is then false, so toggles are
    // ignored and Save sends nothing, though the load request still goes out with 0.
    SelectedSource = listPosition + 1;
    requests << LoadRequest();
    return requests;
}

TRelayReply TRelayPage::ParseRelayData(const TNetPacket& packet,
                                       const AntennaNames::TRelaySources& sources) {
    TRelayReply reply;
    const QByteArray& data = packet.Data;
    if (data.size() < 3)
        return reply;
    const int source = quint8(data.at(0));
    if (source < 1 || source > SourceCount)
        return reply;
    reply.Valid = true;
    reply.Source = source;
    // Bytes 0x08, 0x05 give 0x0805, which lights relays 1, 3 and 12. The source was checked above,
    // so the index stays within the array.
    RelayMasks[source] = quint16(quint8(data.at(1)) << 8 | quint8(data.at(2)));
    const QString name = source < sources.size() ? sources.at(source) : QString();
    reply.Log = QStringLiteral("Relay data for ") + name +
                (packet.Cmd == Cmd::RelayDataUpdated ? QStringLiteral(" updated")
                                                     : QStringLiteral(" received"));
    RelaysModified = false;
    return reply;
}

std::optional<TRelayLights> TRelayPage::ShowRelayMasks(int listPosition) const {
    const int source = listPosition + 1;
    if (listPosition < 0 || source > SourceCount)
        return std::nullopt;
    TRelayLights lights{};
    // Only bits 0..11 are looked at, so whatever a reply left in bits 12..15 never reaches a
    // panel.
    for (int relay = 1; relay <= RelayCount; ++relay)
        lights[relay - 1] = (RelayMasks[source] & (1u << (relay - 1))) != 0;
    return lights;
}

QStringList SourceListEntries(const AntennaNames::TRelaySources& sources) {
    // Dropping entry 0 puts source n at list position n - 1, the shift that ChooseSource and
    // ShowRelayMasks undo by adding 1.
    return sources.mid(1, SourceCount);
}

QString NameSection(int radioNumber) {
    return QStringLiteral("Radio-%1").arg(radioNumber);
}

QString NameKey(int relay) {
    return QStringLiteral("Relay-%1").arg(relay);
}

QString DefaultName(int relay) {
    return QStringLiteral("Relay %1").arg(relay);
}

QStringList RelayNames(int radioNumber, const TNameReader& read) {
    QStringList names;
    // The reader is called once per relay and must itself return the fallback for a missing key,
    // since its answer is taken unchecked.
    for (int relay = 1; relay <= RelayCount; ++relay)
        names << read(NameSection(radioNumber), NameKey(relay), DefaultName(relay));
    return names;
}

QString RenamePrompt(int relay) {
    return QStringLiteral("Name for relay %1").arg(relay);
}

} // namespace RelayAssignments
