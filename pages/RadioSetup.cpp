// The radio page's payloads and reply reading.
#include "RadioSetup.h"

using namespace Pages;

namespace RadioSetup {

namespace {

// Padded to two digits, so 5 gives "05" and 0xA4 gives "A4", a form that BuildSave accepts again.
QString HexByteText(quint8 value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

int HexDigit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return -1;
}

// A selector with no entry gives its position -1 taken as a byte.
char PositionByte(int position) {
    return char(quint8(position));
}

} // namespace

QString CivError() {
    return QStringLiteral("Icom CI-V address must be 2 characters (0-9, A-F)");
}

TRequest LoadRequest() {
    return TRequest{Cmd::LoadRadio, QByteArray()};
}

TRadioSave BuildSave(const TRadioControls& controls) {
    TRadioSave save;
    quint8 civ = 0;
    if (controls.RadioType == IcomType) {
        const QString& text = controls.CIV;
        // The length is tested before at(), so empty or one-character text yields -1 and is
        // refused without reading past its end.
        const int high = text.size() == 2 ? HexDigit(text.at(0)) : -1;
        const int low = text.size() == 2 ? HexDigit(text.at(1)) : -1;
        if (high < 0 || low < 0) {
            save.Result.Outcome = eoErrorDialog;
            save.Result.Error = CivError();
            return save;
        }
        // "A4" gives 10 * 16 + 4 = 164; the largest text, "FF", gives 255 and still fits the byte.
        civ = quint8(high * 16 + low);
    } else {
        // For other types the text is not looked at and civ stays 0, which agrees with the "00"
        // the caller then shows.
        save.ClearCiv = true;
    }
    QByteArray payload;
    payload.append(char(0x02));
    // The selector counts from 0 and the record from 1, so "Radio 1" goes out as 1. With no entry
    // selected this byte becomes 0, whereas the other selectors send 0xFF. The reply has no such
    // byte, which is why DecodeConfig finds the type at offset 1 and not 2.
    payload.append(PositionByte(controls.RadioNumber + 1));
    payload.append(PositionByte(controls.RadioType));
    payload.append(PositionByte(controls.BaudRate));
    payload.append(char(civ));
    payload.append(char(controls.Polling ? 1 : 0));
    payload.append(char(controls.Timeout ? 1 : 0));
    payload.append(char(controls.AutoBandChange ? 1 : 0));
    payload.append(PositionByte(controls.AuxRS232));
    save.Result.Outcome = eoSend;
    save.Result.Request = TRequest{Cmd::SaveRadio, payload};
    return save;
}

TRadioReply DecodeConfig(const TNetPacket& packet, int currentRadioType) {
    TRadioReply reply;
    const QByteArray& data = packet.Data;
    if (data.size() < 9 || quint8(data.at(0)) != 0x02)
        return reply;
    // The cast keeps bytes from 0x80 up positive; as a signed char, 0xFF would be -1 and slip
    // through the size comparisons below.
    auto byteAt = [&data](int i) { return quint8(data.at(i)); };
    reply.Valid = true;
    if (byteAt(1) < RadioTypeNames().size())
        reply.RadioType = byteAt(1);
    if (byteAt(2) < BaudRateNames().size())
        reply.BaudRate = byteAt(2);
    // The type in the reply wins over the one shown, so the CI-V text follows the selection as it
    // will be after the reply. Should the type byte be 13, an Icom page stays Icom and still gets
    // its address.
    const int typeNow = reply.RadioType >= 0 ? reply.RadioType : currentRadioType;
    if (typeNow == IcomType)
        reply.Civ = HexByteText(byteAt(3));
    reply.Polling = byteAt(4) != 0;
    reply.Timeout = byteAt(5) != 0;
    reply.AutoBandChange = byteAt(6) != 0;
    if (byteAt(7) < AuxRS232Names().size())
        reply.AuxRS232 = byteAt(7);
    reply.Log = QStringLiteral("Radio configuration received");
    return reply;
}

} // namespace RadioSetup
