// Every setting of the device as one text entry each, written as the window shows it: the
// entries of a settings file, the device's answers put into the same form, the checks that the
// pages apply before they send, and the requests that bring the device to a wanted state. A
// second front end (the command-line tool) works on these, so that the rules stay with the
// pages.
#pragma once

#include "PageNames.h"
#include "RelayAssignments.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <optional>

namespace DeviceSettings {

// One section of a settings file per group, in this order.
enum TGroup { sgRadio, sgNames, sgBandAntennas, sgRelays, sgBandLimits, sgSegments };

// The entries of the radio group, in this order.
enum TRadioField { rfType, rfBaud, rfCiv, rfPolling, rfTimeout, rfAutoBandChange, rfAux };
constexpr int RadioFieldCount = 7;

// Index: the radio field, the antenna 1..12, the band 1..12, the relay source 1..20 or the
// segment 1..8.
struct TKey {
    TGroup Group = sgRadio;
    int Index = 0;
};
bool operator<(const TKey& a, const TKey& b);
bool operator==(const TKey& a, const TKey& b);

// Every entry, groups in section order.
const QVector<TKey>& AllKeys();
QString SectionName(TGroup group);  // "radio", "antenna names", ...
QString EntryName(const TKey& key); // "type", "1", "160M", "antenna 3", "segment 2", ...
// Names are matched without regard to case.
std::optional<TGroup> FindSection(const QString& name);
std::optional<TKey> FindEntry(TGroup group, const QString& name);
// "band limits 40M": how a message names one entry.
QString Describe(const TKey& key);

// The value a selector shows when the device holds one that is not in its list; sent back, it
// goes out as the window sends an empty selector (0xFF).
QString UnsetText(); // "unset"

using TValues = QMap<TKey, QString>;

// Why the page or its dialog would refuse text for this entry, in the window's own words where
// the window has a message; empty when the entry is accepted. The CI-V address is checked
// against the radio type in Plan, where both are known.
QString EntryError(const TKey& key, const QString& text);

// The device's settings as its replies leave them.
class TDeviceState {
public:
    TValues Values;
    // Whole masks, bits 12..15 kept as received: a write changes relays 1..12 only.
    RelayAssignments::TRelayPage Relays;

    // Reply readers; false for a reply that the page would ignore.
    bool ApplyRadioConfig(const TNetPacket& packet);
    bool ApplyAntennaName(const TNetPacket& packet, int* antenna = nullptr);
    bool ApplyAntennaData(const TNetPacket& packet);
    bool ApplyRelayData(const TNetPacket& packet, int* source = nullptr);
    bool ApplyBandLimit(const TNetPacket& packet, int* band = nullptr);
    bool ApplySegment(const TNetPacket& packet, int* segment = nullptr);

    // The entries no reply has filled yet.
    QVector<TKey> Missing() const;
    bool Complete() const { return Missing().isEmpty(); }
};

// An entry whose wanted value the device does not hold. Both texts as a settings file shows them.
struct TDifference {
    TKey Key;
    QString DeviceText;
    QString WantedText;
};
// Only the entries present in wanted are compared; a CI-V address counts only for an Icom radio.
QVector<TDifference> Differences(const TValues& device, const TValues& wanted);
// "band limits 40M: 7300 -> 7200"; names in quotes, without the padding the device keeps.
QString DifferenceText(const TDifference& difference);

// One request of a change, and the entry (or group, Index 0 for the radio and band antennas)
// whose answer acknowledges it.
struct TPlannedRequest {
    TKey Answer;
    Pages::TRequest Request;
};
struct TPlan {
    QVector<TPlannedRequest> Requests;
    // A refusal that only the device's values reveal (the CI-V address of a radio that becomes
    // Icom); nothing may be sent then.
    std::optional<TKey> RefusedKey;
    QString Refusal;
};
// The requests that make the device hold wanted (entries absent from wanted stay as they are),
// one per entry as the pages send them: the radio setup and the band antennas go as one record
// each, every other entry as its own request. radioNumber 1..4 is written into the radio
// record as the window's radio selector does.
TPlan Plan(const TDeviceState& device, const TValues& wanted, int radioNumber);

// The load requests of every group, the connect sequence's order, then the relay sources.
QVector<Pages::TRequest> LoadRequests();
Pages::TRequest RelayLoadRequest(int source);

} // namespace DeviceSettings
