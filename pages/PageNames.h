// What the six configuration pages share: the command and message codes, the band and radio
// type names, the selector entries, the factory-defaults groups, and the two small values that
// every page hands to the main window (a request to send, the outcome of an edit).
#pragma once

#include "NetPacket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pages {

// Every code the tool sends or acts on, in one place.
namespace Cmd {
// To the device.
constexpr quint8 Poll = 0x03;
constexpr quint8 Defaults = 0x08;
constexpr quint8 SaveAntennas = 0x09;
constexpr quint8 LoadAntennas = 0x0A;
constexpr quint8 SaveRelays = 0x0E;
constexpr quint8 LoadRelays = 0x0F;
constexpr quint8 LoadBandLimits = 0x1B;
constexpr quint8 WriteBandLimit = 0x1C;
constexpr quint8 LoadRadio = 0x20;
constexpr quint8 SaveRadio = 0x21;
constexpr quint8 LoadSegments = 0x22;
constexpr quint8 WriteSegment = 0x23;
constexpr quint8 LoadNames = 0x4D;
constexpr quint8 WriteName = 0x4E;
// From the device. Any other code, every one below LinkReply included, is ignored.
constexpr quint8 LinkReply = 0x87;
constexpr quint8 DefaultsDone = 0xA1;
constexpr quint8 AntennaData = 0xA2;
constexpr quint8 AntennaDataUpdated = 0xA3;
constexpr quint8 RelayData = 0xA6;
constexpr quint8 RelayDataUpdated = 0xA7;
constexpr quint8 RadioConfig = 0xA8;
constexpr quint8 RadioConfigUpdated = 0xA9;
constexpr quint8 BandLimit = 0xAA;
constexpr quint8 BandLimitUpdated = 0xAB;
constexpr quint8 Segment = 0xB0;
constexpr quint8 SegmentUpdated = 0xB1;
constexpr quint8 CivWaiting = 0xC8;
constexpr quint8 CivFound = 0xC9;
constexpr quint8 FirmwareVersion = 0xCB;
constexpr quint8 AntennaName = 0xD1;
constexpr quint8 AntennaNameUpdated = 0xD2;
} // namespace Cmd

// One request for the device. The main window sends it as SendPacket(DeviceAddress, Cmd,
// Payload); nothing waits for the answer.
struct TRequest {
    quint8 Cmd = 0;
    QByteArray Payload;
};
bool operator==(const TRequest& a, const TRequest& b);

// How an edit dialog's answer ends.
enum TEditOutcome {
    eoSend,         // send Request
    eoErrorDialog,  // show Error in TfmError; nothing is sent
    eoGeneralError, // report Error through the general error report (message box); nothing sent
};

struct TEditResult {
    TEditOutcome Outcome = eoSend;
    QString Error;    // empty for eoSend
    TRequest Request; // valid for eoSend only
};

constexpr int BandCount = 12;    // band index 1..12
constexpr int AntennaCount = 12; // antenna 1..12
constexpr int SegmentCount = 8;  // segment 1..8
constexpr int RelayCount = 12;   // relay 1..12
constexpr int SourceCount = 20;  // relay source 1..20: antennas 1..12, then segments 1..8

// Band name of band index 1..12 ("160M" ... "6M"); an empty string outside that range.
QString BandName(int band);
// The twelve band names, band 1 at position 0.
const QStringList& BandNames();

// RadioTypeNames: position 0..12 is the radio type number sent to the device.
const QStringList& RadioTypeNames();
// Entries of cbRadioNumber ("Radio 1" ... "Radio 4"), cbBaudRate ("1200" ... "57600") and
// cbAuxRS232 ("Disable", "Kenwood (FA)", ...); each position is the value on the wire.
const QStringList& RadioNumberNames();
const QStringList& BaudRateNames();
const QStringList& AuxRS232Names();
// The nine entries each band selector holds until the first antenna name arrives:
// "No Antenna", "Antenna 1" ... "Antenna 8".
const QStringList& AntennaStartEntries();

// Factory-defaults groups: the payload byte of command 0x08 and byte 0 of the 0xA1 reply.
enum TDefaultsGroup {
    dgRadio = 1,
    dgAntennaData = 2,
    dgAntennaNames = 3,
    dgRelays = 4,
    dgBandLimits = 5,
    dgSegments = 6,
};

// The 0x08 request for one group.
TRequest DefaultsRequest(TDefaultsGroup group);
// The question TfmConfirm asks before the group's "Set to Defaults" sends anything.
QString DefaultsQuestion(TDefaultsGroup group);
// The line logged when the device acknowledges the group.
QString DefaultsDoneLine(TDefaultsGroup group);

// Reading of a 0xA1 acknowledgement. An empty Data or a group outside 1..6 is ignored
// (Valid false). For group 2 the dispatcher then hands the same packet to
// BandAntennas::DecodeAntennaData, after logging Line.
struct TDefaultsDone {
    bool Valid = false;
    TDefaultsGroup Group = dgRadio;
    QString Line;
};
TDefaultsDone DecodeDefaultsDone(const TNetPacket& packet);

// A frequency typed into a dialog: decimal digits only, leading zeros allowed. Empty text or any
// other character gives nothing; a value too large for 32 bits reads as 0xFFFFFFFF, which is
// still refused as too high.
std::optional<quint32> DecimalValue(const QString& text);
constexpr quint32 MaxFrequency = 65535;
QString FrequencyTooHighError(); // "Frequency must be 65535 kHz or less"

// Lines the dispatcher logs on its own.
inline QString RadioUpdatedLine() {
    return QStringLiteral("Radio configuration updated");
}
inline QString AntennaUpdatedLine() {
    return QStringLiteral("Antenna configuration updated");
}

} // namespace Pages
