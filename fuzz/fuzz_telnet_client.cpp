// Fuzz target: the telnet client of a network serial line, fed what a broken or hostile server
// may send. The first byte sets the chunk length; the rest is the server's byte stream. The
// data and replies must not depend on where the chunks end, the replies may not outgrow the
// input (but for the line's settings, once), and the data the client sends must come back
// unchanged through a client that receives it.
#include "FuzzCheck.h"
#include "TelnetClient.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t chunk = size_t(data[0] % 32) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TTelnetClient whole;
    whole.Greeting();
    whole.RequestSpeed(57600);
    QByteArray wholeReply;
    const QByteArray wholeData = whole.Receive(stream, &wholeReply);

    TTelnetClient pieces;
    pieces.Greeting();
    pieces.RequestSpeed(57600);
    QByteArray piecesReply, piecesData;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(chunk))
        piecesData += pieces.Receive(stream.mid(at, qsizetype(chunk)), &piecesReply);

    FUZZ_CHECK(wholeData == piecesData);
    FUZZ_CHECK(wholeReply == piecesReply);
    FUZZ_CHECK(wholeData.size() <= stream.size());
    FUZZ_CHECK(wholeReply.size() <= stream.size() + TTelnetClient::kSettingsLength);
    FUZZ_CHECK(!(whole.SpeedPending() && whole.SpeedRefused()));

    // What a client sends of the same bytes comes back unchanged through a client that
    // receives it, in binary once agreed and, while the server has not agreed, outside it.
    for (const bool binary : {true, false}) {
        QByteArray unused;
        TTelnetClient sender;
        sender.Greeting();
        TTelnetClient receiver;
        receiver.Greeting();
        // DO and WILL BINARY, or DONT and WONT BINARY.
        const QByteArray answer = binary ? QByteArray("\xff\xfd\x00\xff\xfb\x00", 6)
                                         : QByteArray("\xff\xfe\x00\xff\xfc\x00", 6);
        sender.Receive(answer, &unused);
        receiver.Receive(answer, &unused);
        FUZZ_CHECK(sender.Binary() == binary);
        FUZZ_CHECK(receiver.Receive(sender.Encode(stream), &unused) == stream);
    }
    return 0;
}
