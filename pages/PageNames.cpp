// The shared names, codes and defaults groups of the configuration pages.
#include "PageNames.h"

namespace Pages {

bool operator==(const TRequest& a, const TRequest& b) {
    return a.Cmd == b.Cmd && a.Payload == b.Payload;
}

const QStringList& BandNames() {
    static const QStringList names{"160M", "80M", "75M", "60M", "40M", "30M",
                                   "20M",  "17M", "15M", "12M", "10M", "6M"};
    return names;
}

// Band 1 sits at position 0, so band 12 reads position 11, "6M". The range test has to come first
// because QStringList::at() must not be given a position outside the list.
QString BandName(int band) {
    if (band < 1 || band > BandCount)
        return QString();
    return BandNames().at(band - 1);
}

const QStringList& RadioTypeNames() {
    // The position doubles as the number on the wire, so entries may be neither reordered nor
    // inserted: "Icom" must stay at position 2 to match RadioSetup::IcomType. DecodeConfig takes
    // the list's size as its upper limit, so a reply with type 13 selects nothing.
    static const QStringList names{"Undefined",    "Band Data",  "Icom",       "Kenwood (IF)",
                                   "Kenwood (FA)", "Yaesu (IF)", "Yaesu (FA)", "FT-840",
                                   "FT-847",       "Ft-920",     "FT-1000MP",  "TenTec Orion",
                                   "Flex on USB"};
    return names;
}

const QStringList& RadioNumberNames() {
    static const QStringList names{"Radio 1", "Radio 2", "Radio 3", "Radio 4"};
    return names;
}

const QStringList& BaudRateNames() {
    static const QStringList names{"1200", "2400", "4800", "9600", "19200", "38400", "57600"};
    return names;
}

const QStringList& AuxRS232Names() {
    static const QStringList names{"Disable", "Kenwood (FA)", "Kenwood (IF)", "Yaesu (FA)",
                                   "Yaesu (IF)"};
    return names;
}

const QStringList& AntennaStartEntries() {
    // The lambda fills the list once, on the first call. With "No Antenna" at position 0, antenna
    // n stands at position n.
    static const QStringList names = [] {
        QStringList list{"No Antenna"};
        for (int i = 1; i <= 8; ++i)
            list << QStringLiteral("Antenna %1").arg(i);
        return list;
    }();
    return names;
}

TRequest DefaultsRequest(TDefaultsGroup group) {
    // The enumerator's value is itself the payload byte, so dgRelays goes out as 0x04; renumbering
    // the enum would change what the device is asked to reset.
    return TRequest{Cmd::Defaults, QByteArray(1, char(group))};
}

QString DefaultsQuestion(TDefaultsGroup group) {
    switch (group) {
    case dgRadio:
        return QStringLiteral("Set radio configuration to factory defaults?");
    case dgAntennaData:
        return QStringLiteral("Reset Antenna assignements to factory defaults?");
    case dgAntennaNames:
        return QStringLiteral("Reset antenna names to factory defaults?");
    case dgRelays:
        return QStringLiteral("Reset relay assignements to factory defaults?");
    case dgBandLimits:
        return QStringLiteral("Reset Band Limits to factory defaults?");
    case dgSegments:
        return QStringLiteral("Reset Freq Segments to factory defaults?");
    }
    return QString();
}

std::optional<quint32> DecimalValue(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Clamping at every digit keeps the next multiplication well inside 64 bits. Without it a
        // long run of digits could wrap round to a small number and pass the MaxFrequency test;
        // "4294967296" becomes 4294967295 and stays there whatever digits follow.
        value = qMin<quint64>(value * 10 + (c.unicode() - '0'), 0xFFFFFFFFu);
    }
    return quint32(value);
}

QString FrequencyTooHighError() {
    return QStringLiteral("Frequency must be 65535 kHz or less");
}

} // namespace Pages
