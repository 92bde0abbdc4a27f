// What the six configuration pages share: the band and radio type names, the selector entries,
// the factory-defaults groups, and the two small values that every page hands to the main
// window (a request to send, the outcome of an edit). The codes are the link's (MessageCodes.h).
#pragma once

#include "MessageCodes.h"
#include "NetPacket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pages {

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
// The question TfmConfirm asks before the group's "Set to Defaults" sends anything. The
// device's acknowledgement 0xA1 is the dispatcher's (link/Dispatcher).
QString DefaultsQuestion(TDefaultsGroup group);

// A frequency typed into a dialog: decimal digits only, leading zeros allowed. Empty text or any
// other character gives nothing; a value too large for 32 bits reads as 0xFFFFFFFF, which is
// still refused as too high.
std::optional<quint32> DecimalValue(const QString& text);
constexpr quint32 MaxFrequency = 65535;
QString FrequencyTooHighError(); // "Frequency must be 65535 kHz or less"

} // namespace Pages
