// Settings entries: their names, their checks, the device's replies in their form, and the
// requests of a change, all built from the pages' own requests and checks.
#include "DeviceSettings.h"

#include "AntennaNames.h"
#include "BandAntennas.h"
#include "BandLimits.h"
#include "RadioSetup.h"
#include "Segments.h"

#include <QRegularExpression>

using namespace Pages;

namespace DeviceSettings {

namespace {

// Indexed directly by TGroup in SectionName, so the order here must follow the enum; a group added
// or moved there needs the same change here.
const char* const kSections[] = {"radio",  "antenna names", "band antennas",
                                 "relays", "band limits",   "segments"};
// Indexed by TRadioField in EntryName, so "civ" sits at position 2 because rfCiv is 2. These texts
// are also what FindEntry matches a file's entry names against.
const char* const kRadioFields[] = {
    "type", "baud", "civ", "polling", "timeout", "auto band change", "aux rs-232"};

// AllKeys and FindEntry both loop up to this count, so a group missing from the switch would get 0
// and have no entries at all.
int EntryCount(TGroup group) {
    switch (group) {
    case sgRadio:
        return RadioFieldCount;
    case sgNames:
        return AntennaCount;
    case sgBandAntennas:
    case sgBandLimits:
        return BandCount;
    case sgRelays:
        return SourceCount;
    case sgSegments:
        return SegmentCount;
    }
    return 0;
}

// The radio group counts from 0 because its index is a TRadioField; the other groups number
// antennas, bands, sources and segments from 1. The last index of a group is therefore FirstIndex
// + EntryCount - 1: 6 for the radio, 20 for the relays.
int FirstIndex(TGroup group) {
    return group == sgRadio ? 0 : 1;
}

// Returns null for an entry that is not picked from a name list, which callers use as the test for
// "is a selector". The band antennas are selectors too but have their own text form, so they give
// null here and are handled apart.
const QStringList* SelectorNames(const TKey& key) {
    if (key.Group != sgRadio)
        return nullptr;
    switch (key.Index) {
    case rfType:
        return &RadioTypeNames();
    case rfBaud:
        return &BaudRateNames();
    case rfAux:
        return &AuxRS232Names();
    default:
        return nullptr;
    }
}

bool IsSwitch(const TKey& key) {
    return key.Group == sgRadio &&
           (key.Index == rfPolling || key.Index == rfTimeout || key.Index == rfAutoBandChange);
}

QString SwitchText(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// Selector position of a name (-1 for "unset"), or nothing for a text that is neither.
std::optional<int> SelectorPosition(const QStringList& names, const QString& text) {
    // "unset" gives an engaged optional holding -1, so a caller that only tests the optional
    // accepts it, while value_or(-1) treats it and an unknown text alike.
    if (text.compare(UnsetText(), Qt::CaseInsensitive) == 0)
        return -1;
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// The way back from SelectorPosition. Any position outside the list, -1 included, becomes "unset",
// so the number the device really held is not kept in the text.
QString PositionText(const QStringList& names, int position) {
    return position >= 0 && position < names.size() ? names.at(position) : UnsetText();
}

// Band antennas: position 0 "No Antenna", 1..12 the antennas, 13..20 the segments, as the band
// selectors list RelaySources.
std::optional<int> BandAntennaPosition(const QString& text) {
    // simplified() also folds inner blanks, so "segment   3" still matches the pattern, which
    // allows exactly one space.
    const QString t = text.simplified();
    if (t.compare(UnsetText(), Qt::CaseInsensitive) == 0)
        return -1;
    if (t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return 0;
    static const QRegularExpression segment(QStringLiteral("^segment ([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = segment.match(t);
    bool ok = false;
    if (match.hasMatch()) {
        // Segments follow the antennas in the selector: "segment 3" gives 12 + 3 = 15. A number
        // too long for an int clears ok and is refused like "segment 9".
        const int n = match.captured(1).toInt(&ok);
        if (ok && n >= 1 && n <= SegmentCount)
            return AntennaCount + n;
        return std::nullopt;
    }
    const int n = t.toInt(&ok);
    // toInt accepts a leading plus sign, so "+5" has to be turned away separately. A 0 is refused
    // as well, since "No Antenna" is written "none".
    if (ok && n >= 1 && n <= AntennaCount && !t.startsWith(QLatin1Char('+')))
        return n;
    return std::nullopt;
}

// Inverse of BandAntennaPosition: 0 is "none", 7 is "7", 15 is "segment 3". Anything else, such as
// -1 or 21, reads as "unset".
QString BandAntennaText(int position) {
    if (position == 0)
        return QStringLiteral("none");
    if (position >= 1 && position <= AntennaCount)
        return QString::number(position);
    if (position > AntennaCount && position <= AntennaCount + SegmentCount)
        return QStringLiteral("segment %1").arg(position - AntennaCount);
    return UnsetText();
}

// Relays 1..12 that are on, from a list of numbers separated by blanks or commas.
std::optional<quint16> RelayBits(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return quint16(0);
    // Relay n sets bit n - 1, so "1, 3 12" becomes 0x0001 | 0x0004 | 0x0800 = 0x0805. A relay
    // listed twice sets the same bit again, and one bad number rejects the whole list.
    quint16 bits = 0;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString& part : t.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<quint32> relay = DecimalValue(part);
        if (!relay || *relay < 1 || *relay > quint32(RelayCount))
            return std::nullopt;
        bits |= quint16(1u << (*relay - 1));
    }
    return bits;
}

// Only bits 0..11 are looked at, so bits 12..15 never show in an entry and never make two masks
// differ in Differences. The numbers come out ascending, which puts "3, 1" and "1 3" into one
// form.
QString RelayText(quint16 mask) {
    QStringList on;
    for (int relay = 1; relay <= RelayCount; ++relay)
        if (mask & (1u << (relay - 1)))
            on << QString::number(relay);
    return on.isEmpty() ? QStringLiteral("none") : on.join(QLatin1Char(' '));
}

// A segment entry "start - stop": the texts the segment dialog would hold.
std::pair<QString, QString> SegmentTexts(const QString& text) {
    // Splits at the first dash only: "1800 - 2000" gives "1800" and "2000", while "1-2-3" gives
    // "1" and "2-3". Without a dash the whole text is the start and the end stays blank.
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return {text.trimmed(), QString()};
    return {text.left(dash).trimmed(), text.mid(dash + 1).trimmed()};
}

// The segment dialog's fields hold digits only, so its texts speak of blank fields alone; a
// file can hold anything, and is told what is wrong with it first.
QString SegmentEntryError(int segment, const QString& text) {
    // Counting the dashes first catches "1800 2000" and "1-2-3" before the split could blame one
    // half. Empty text is let through, so that the page's own check answers for two blank fields.
    if (!text.isEmpty() && text.count(QLatin1Char('-')) != 1)
        return QStringLiteral("\"%1\": start - end expected (two numbers in kHz)").arg(text);
    const auto [start, stop] = SegmentTexts(text);
    for (const auto& [what, value] :
         {std::pair{QStringLiteral("start"), start}, std::pair{QStringLiteral("end"), stop}})
        if (!value.isEmpty() && !DecimalValue(value))
            return QStringLiteral("%1 \"%2\" is not a number").arg(what, value);
    // Blank fields were skipped above and reach the page's check here, which supplies its own
    // message for them.
    return Segments::EditRequest(segment, start, stop).Error;
}

QString SegmentText(quint32 start, quint32 stop) {
    return QStringLiteral("%1 - %2").arg(start).arg(stop);
}

// The name as the device keeps it once the page has sent it: the bytes of the page's write.
QString StoredName(const QString& text) {
    // The antenna number 1 is only there to build a request; the first payload byte is dropped and
    // the rest is the name. Two spellings that would be written as the same bytes therefore
    // compare equal and cause no request.
    return QString::fromLatin1(AntennaNames::WriteRequest(1, text).Payload.mid(1));
}

// The text by which two accepted values compare.
QString Canonical(const TKey& key, const QString& text) {
    // Text that cannot be read in its group's form is returned unchanged here and in the branches
    // below, so the function never fails and such a value equals only the identical text.
    if (const QStringList* names = SelectorNames(key)) {
        const std::optional<int> position = SelectorPosition(*names, text.trimmed());
        return position ? PositionText(*names, *position) : text;
    }
    if (IsSwitch(key))
        return text.trimmed().toLower();
    switch (key.Group) {
    case sgRadio: // the CI-V address
        return text.trimmed().toUpper();
    case sgNames:
        return StoredName(text);
    case sgBandAntennas:
        if (const auto position = BandAntennaPosition(text))
            return BandAntennaText(*position);
        return text;
    case sgRelays:
        if (const auto bits = RelayBits(text))
            return RelayText(*bits);
        return text;
    case sgBandLimits:
        // Going through the number drops leading zeros, so "07200" and "7200" are the same limit.
        if (const auto value = DecimalValue(text.trimmed()))
            return QString::number(*value);
        return text;
    case sgSegments: {
        const auto [start, stop] = SegmentTexts(text);
        const auto startValue = DecimalValue(start);
        const auto stopValue = DecimalValue(stop);
        if (startValue && stopValue)
            return SegmentText(*startValue, *stopValue);
        return text;
    }
    }
    return text;
}

// The text a settings file shows for an accepted value.
QString Shown(const TKey& key, const QString& text) {
    // Names skip Canonical, which would give the form sent to the device instead of the text as it
    // was entered or received.
    if (key.Group == sgNames)
        return text;
    return Canonical(key, text);
}

bool IsIcom(const QString& typeText) {
    // An unknown type gives an empty optional, which never equals a number, so it counts as not
    // Icom.
    return SelectorPosition(RadioTypeNames(), typeText.trimmed()) == RadioSetup::IcomType;
}

} // namespace

// QMap sorts TValues by this, so walking a TValues visits the groups in enum order. It must stay
// in step with operator==: two keys are equal exactly when neither is less than the other.
bool operator<(const TKey& a, const TKey& b) {
    return a.Group != b.Group ? a.Group < b.Group : a.Index < b.Index;
}

bool operator==(const TKey& a, const TKey& b) {
    return a.Group == b.Group && a.Index == b.Index;
}

// Built once, on the first call: 7 + 12 + 12 + 20 + 12 + 8 = 71 keys. Differences walks this list,
// so its order is also the order in which Plan lines up its requests.
const QVector<TKey>& AllKeys() {
    static const QVector<TKey> keys = [] {
        QVector<TKey> list;
        for (TGroup group : {sgRadio, sgNames, sgBandAntennas, sgRelays, sgBandLimits, sgSegments})
            for (int i = 0; i < EntryCount(group); ++i)
                list << TKey{group, FirstIndex(group) + i};
        return list;
    }();
    return keys;
}

QString SectionName(TGroup group) {
    return QString::fromLatin1(kSections[group]);
}

QString EntryName(const TKey& key) {
    switch (key.Group) {
    case sgRadio:
        return QString::fromLatin1(kRadioFields[key.Index]);
    case sgNames:
    case sgSegments:
        return QString::number(key.Index);
    case sgBandAntennas:
    case sgBandLimits:
        return BandName(key.Index);
    case sgRelays:
        // Sources 1..12 are antennas and 13..20 segments, so source 15 is named "segment 3".
        return key.Index <= AntennaCount
                   ? QStringLiteral("antenna %1").arg(key.Index)
                   : QStringLiteral("segment %1").arg(key.Index - AntennaCount);
    }
    return QString();
}

std::optional<TGroup> FindSection(const QString& name) {
    const QString wanted = name.simplified();
    // Relies on sgRadio being the first and sgSegments the last group; one added after sgSegments
    // would not be found.
    for (int g = sgRadio; g <= sgSegments; ++g)
        if (SectionName(TGroup(g)).compare(wanted, Qt::CaseInsensitive) == 0)
            return TGroup(g);
    return std::nullopt;
}

// Compares against the names EntryName builds instead of parsing the text, so whatever name is
// written for an entry is also read back.
std::optional<TKey> FindEntry(TGroup group, const QString& name) {
    const QString wanted = name.simplified();
    for (int i = 0; i < EntryCount(group); ++i) {
        const TKey key{group, FirstIndex(group) + i};
        if (EntryName(key).compare(wanted, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

QString Describe(const TKey& key) {
    return SectionName(key.Group) + QLatin1Char(' ') + EntryName(key);
}

QString UnsetText() {
    return QStringLiteral("unset");
}

// Looks at one entry alone. "unset" passes for the selectors and band antennas, because whether it
// may stay depends on what the device holds, which Plan checks afterwards.
QString EntryError(const TKey& key, const QString& text) {
    const QString t = text.trimmed();
    if (const QStringList* names = SelectorNames(key)) {
        if (SelectorPosition(*names, t))
            return QString();
        return QStringLiteral("must be one of: ") + names->join(QStringLiteral(", "));
    }
    if (IsSwitch(key)) {
        if (t.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
            return QString();
        return QStringLiteral("must be on or off");
    }
    switch (key.Group) {
    case sgRadio: // the CI-V address: checked with the radio type
        return QString();
    case sgNames:
        return AntennaNames::NameError(text);
    case sgBandAntennas:
        return BandAntennaPosition(t) ? QString()
                                      : QStringLiteral("must be none, 1 to 12 or segment 1 to 8");
    case sgRelays:
        return RelayBits(t) ? QString() : QStringLiteral("relay numbers must be 1 to 12");
    case sgBandLimits:
        return BandLimits::EditRequest(key.Index, t).Error;
    case sgSegments:
        return SegmentEntryError(key.Index, t);
    }
    return QString();
}

// --- The device's replies ----------------------------------------------------------------

bool TDeviceState::ApplyRadioConfig(const TNetPacket& packet) {
    const auto type = Values.value(TKey{sgRadio, rfType});
    // The decoder is given the radio type known so far. A text that matches no type, as before the
    // first reply, gives 0, while a stored "unset" passes on -1.
    const int typeNow = SelectorPosition(RadioTypeNames(), type).value_or(0);
    const RadioSetup::TRadioReply reply = RadioSetup::DecodeConfig(packet, typeNow);
    if (!reply.Valid)
        return false;
    // Reached only for a valid reply, so a rejected one leaves all seven radio entries as they
    // were.
    Values[TKey{sgRadio, rfType}] = PositionText(RadioTypeNames(), reply.RadioType);
    Values[TKey{sgRadio, rfBaud}] = PositionText(BaudRateNames(), reply.BaudRate);
    Values[TKey{sgRadio, rfCiv}] = reply.Civ;
    Values[TKey{sgRadio, rfPolling}] = SwitchText(reply.Polling);
    Values[TKey{sgRadio, rfTimeout}] = SwitchText(reply.Timeout);
    Values[TKey{sgRadio, rfAutoBandChange}] = SwitchText(reply.AutoBandChange);
    Values[TKey{sgRadio, rfAux}] = PositionText(AuxRS232Names(), reply.AuxRS232);
    return true;
}

bool TDeviceState::ApplyAntennaName(const TNetPacket& packet, int* antenna) {
    const AntennaNames::TNameReply reply = AntennaNames::DecodeName(packet);
    if (!reply.Valid)
        return false;
    Values[TKey{sgNames, reply.Antenna}] = reply.Name;
    if (antenna)
        *antenna = reply.Antenna;
    return true;
}

bool TDeviceState::ApplyAntennaData(const TNetPacket& packet) {
    // Every source is known here, as in the window once the names have arrived.
    BandAntennas::TBandPositions entries{};
    entries.fill(AntennaNames::RelaySourceEntries);
    const BandAntennas::TAntennaReply reply = BandAntennas::DecodeAntennaData(packet, entries);
    if (!reply.Valid)
        return false;
    // One reply refills all twelve bands at once, with band 1 at array position 0.
    for (int band = 1; band <= BandCount; ++band)
        Values[TKey{sgBandAntennas, band}] = BandAntennaText(reply.Positions[band - 1]);
    return true;
}

bool TDeviceState::ApplyRelayData(const TNetPacket& packet, int* source) {
    // The mask is read back from Relays after the parse, so Relays holds the whole mask while
    // Values gets only the text of relays 1..12. Plan needs both: the text to compare, the mask to
    // write.
    const RelayAssignments::TRelayReply reply =
        Relays.ParseRelayData(packet, AntennaNames::DefaultRelaySources());
    if (!reply.Valid)
        return false;
    Values[TKey{sgRelays, reply.Source}] = RelayText(Relays.RelayMasks[reply.Source]);
    if (source)
        *source = reply.Source;
    return true;
}

bool TDeviceState::ApplyBandLimit(const TNetPacket& packet, int* band) {
    const BandLimits::TLimitReply reply = BandLimits::DecodeLimit(packet);
    if (!reply.Valid)
        return false;
    Values[TKey{sgBandLimits, reply.Band}] = reply.Text;
    if (band)
        *band = reply.Band;
    return true;
}

bool TDeviceState::ApplySegment(const TNetPacket& packet, int* segment) {
    const Segments::TSegmentReply reply = Segments::DecodeSegment(packet);
    if (!reply.Valid)
        return false;
    Values[TKey{sgSegments, reply.Segment}] = SegmentText(reply.Start, reply.Stop);
    if (segment)
        *segment = reply.Segment;
    return true;
}

// Tests for presence, not content, so an entry the device answered with an unlisted value counts
// as filled although it reads "unset".
QVector<TKey> TDeviceState::Missing() const {
    QVector<TKey> missing;
    for (const TKey& key : AllKeys())
        if (!Values.contains(key))
            missing << key;
    return missing;
}

// --- Comparing and changing --------------------------------------------------------------

QVector<TDifference> Differences(const TValues& device, const TValues& wanted) {
    QVector<TDifference> differences;
    // The wanted type wins over the device's. A file that turns the radio into an Icom thus has
    // its CI-V address compared, and one that turns it away from Icom does not.
    const QString type = wanted.value(TKey{sgRadio, rfType}, device.value(TKey{sgRadio, rfType}));
    for (const TKey& key : AllKeys()) {
        if (!wanted.contains(key))
            continue;
        if (key == TKey{sgRadio, rfCiv} && !IsIcom(type))
            continue;
        const QString have = device.value(key);
        const QString want = wanted.value(key);
        // The contains test matters for relays: an entry not yet reported is empty text, which
        // Canonical turns into "none", so a wanted "none" would otherwise pass as already held.
        if (!device.contains(key) || Canonical(key, have) != Canonical(key, want))
            differences << TDifference{key, Shown(key, have), Shown(key, want)};
    }
    return differences;
}

QString DifferenceText(const TDifference& difference) {
    const auto shown = [&difference](const QString& text) {
        return difference.Key.Group == sgNames
                   ? QLatin1Char('"') + text.trimmed() + QLatin1Char('"')
                   : text;
    };
    // The three-argument arg() fills all places in one pass, so a name that itself contains "%2"
    // is printed as it stands.
    return QStringLiteral("%1: %2 -> %3")
        .arg(Describe(difference.Key), shown(difference.DeviceText), shown(difference.WantedText));
}

// Works in stages: check every wanted value, check "unset", then build requests from the
// differences. Each refusal returns before a request has been added, so a plan with RefusedKey set
// has empty Requests. Without differences both stay empty.
TPlan Plan(const TDeviceState& device, const TValues& wanted, int radioNumber) {
    TPlan plan;
    // Nothing goes out while any wanted value is one the pages would refuse.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QString error = EntryError(it.key(), it.value());
        if (!error.isEmpty()) {
            plan.RefusedKey = it.key();
            plan.Refusal = error;
            return plan;
        }
    }
    // "unset" stands for a value the window's selector does not list: it may stay where the
    // device holds such a value, and never replaces a valid one (it would go out as 0xFF).
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Only these entries can read "unset" as a value of their own; the others are left to
        // EntryError above.
        const bool selector = SelectorNames(it.key()) || it.key().Group == sgBandAntennas;
        if (!selector || Canonical(it.key(), it.value()) != UnsetText())
            continue;
        // An entry the device has not reported is empty here, not "unset", so it is refused too.
        const QString have = Canonical(it.key(), device.Values.value(it.key()));
        if (have != UnsetText()) {
            plan.RefusedKey = it.key();
            plan.Refusal = QStringLiteral("unset is kept only where the device holds a value the "
                                          "window does not list; the device holds %1")
                               .arg(Shown(it.key(), device.Values.value(it.key())));
            return plan;
        }
    }
    // The device's values overlaid with the wanted ones. The radio and band antenna records are
    // written whole, so fields the file leaves out must be filled from here.
    TValues merged = device.Values;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        merged[it.key()] = it.value();
    auto text = [&merged](TGroup group, int index) { return merged.value(TKey{group, index}); };

    const QVector<TDifference> differences = Differences(device.Values, wanted);
    bool radioChanged = false;
    for (const TDifference& difference : differences)
        radioChanged |= difference.Key.Group == sgRadio;

    if (radioChanged) {
        RadioSetup::TRadioControls controls;
        // The record counts radios from 0, so radio 1..4 goes in as 0..3.
        controls.RadioNumber = radioNumber - 1;
        controls.RadioType = SelectorPosition(RadioTypeNames(), text(sgRadio, rfType)).value_or(-1);
        controls.BaudRate = SelectorPosition(BaudRateNames(), text(sgRadio, rfBaud)).value_or(-1);
        controls.CIV = text(sgRadio, rfCiv).trimmed();
        // Canonical lowers the case first, so "On" in a file counts as on.
        controls.Polling = Canonical(TKey{sgRadio, rfPolling}, text(sgRadio, rfPolling)) == "on";
        controls.Timeout = Canonical(TKey{sgRadio, rfTimeout}, text(sgRadio, rfTimeout)) == "on";
        controls.AutoBandChange =
            Canonical(TKey{sgRadio, rfAutoBandChange}, text(sgRadio, rfAutoBandChange)) == "on";
        controls.AuxRS232 = SelectorPosition(AuxRS232Names(), text(sgRadio, rfAux)).value_or(-1);
        const RadioSetup::TRadioSave save = RadioSetup::BuildSave(controls);
        // The CI-V address can be judged only here, next to the merged radio type, so a refusal is
        // reported against that entry. It comes before the first request is added.
        if (save.Result.Outcome != eoSend) {
            plan.RefusedKey = TKey{sgRadio, rfCiv};
            plan.Refusal = save.Result.Error;
            return plan;
        }
        plan.Requests << TPlannedRequest{TKey{sgRadio, 0}, save.Result.Request};
    }

    bool bandsSent = false;
    for (const TDifference& difference : differences) {
        const TKey& key = difference.Key;
        const QString value = text(key.Group, key.Index);
        switch (key.Group) {
        case sgRadio:
            break;
        case sgBandAntennas: {
            // One record holds every band: sent once, with the bands the file leaves out as
            // the device has them.
            if (bandsSent)
                break;
            bandsSent = true;
            BandAntennas::TBandPositions positions{};
            // Built from the merged values, so one changed band still sends all twelve. A band
            // left at "unset" goes into the record as -1.
            for (int band = 1; band <= BandCount; ++band)
                positions[band - 1] = BandAntennaPosition(text(sgBandAntennas, band)).value_or(-1);
            plan.Requests << TPlannedRequest{TKey{sgBandAntennas, 0},
                                             BandAntennas::SaveRequest(positions)};
            break;
        }
        case sgNames:
            plan.Requests << TPlannedRequest{key, AntennaNames::WriteRequest(key.Index, value)};
            break;
        case sgRelays: {
            // A copy, so the device state keeps its masks until a reply changes them, and each
            // source's request starts from what the device reported.
            RelayAssignments::TRelayPage page = device.Relays;
            // Keeps bits 12..15 and replaces the twelve relay bits: a mask of 0x9005 leaves
            // 0x9000, and the wanted "1 2" adds 0x0003, giving 0x9003.
            const quint16 kept = page.RelayMasks[key.Index] & ~quint16((1u << RelayCount) - 1);
            page.RelayMasks[key.Index] = kept | RelayBits(value).value_or(0);
            page.SelectedSource = key.Index;
            if (const auto request = page.Save())
                plan.Requests << TPlannedRequest{key, *request};
            break;
        }
        case sgBandLimits:
            // The first loop ran the same EditRequest on the same trimmed text and ended the plan
            // on any error, so the error is not looked at again; the segments below rely on this
            // too.
            plan.Requests << TPlannedRequest{
                key, BandLimits::EditRequest(key.Index, value.trimmed()).Request};
            break;
        case sgSegments: {
            const auto [start, stop] = SegmentTexts(value);
            plan.Requests << TPlannedRequest{key,
                                             Segments::EditRequest(key.Index, start, stop).Request};
            break;
        }
        }
    }
    return plan;
}

QVector<TRequest> LoadRequests() {
    return {RadioSetup::LoadRequest(), BandAntennas::LoadRequest(), AntennaNames::LoadRequest(),
            BandLimits::LoadRequest(), Segments::LoadRequest()};
}

TRequest RelayLoadRequest(int source) {
    // A throwaway page carries the source number into the request, so loading does not disturb the
    // selected source or masks of a TDeviceState.
    RelayAssignments::TRelayPage page;
    page.SelectedSource = source;
    return page.LoadRequest();
}

} // namespace DeviceSettings
