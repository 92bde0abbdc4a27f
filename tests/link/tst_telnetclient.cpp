// The telnet client of a network serial line, byte for byte: what reaches the device's data,
// what is answered to the server, and the speed handshake of the com-port option. Also the
// network port names.
#include "NetPortName.h"
#include "PortKind.h"
#include "TelnetClient.h"

#include <QtTest>

namespace {

// Bytes are spelled as hex text so that zero bytes survive, which a plain string literal would cut
// off.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A client that has greeted the server, and whose server agreed to binary both ways, as every
// connection to a serial server starts.
TTelnetClient Greeted() {
    TTelnetClient client;
    client.Greeting();
    QByteArray reply;
    client.Receive(Hex("ff fd 00 ff fb 00"), &reply);
    return client;
}

// A client that has only greeted: nothing agreed yet.
TTelnetClient Asked() {
    TTelnetClient client;
    client.Greeting();
    return client;
}

} // namespace

class TestTelnetClient : public QObject {
    Q_OBJECT
private slots:
    void greetingAsksForBinaryAndComPort();
    void receive_data();
    void receive();
    void encodeDoublesIacAndKeepsCrInBinary();
    void encodeOutsideBinaryFollowsCrWithNul();
    void speedGoesOutOnceTheServerAgrees();
    void speedConfirmation_data();
    void speedConfirmation();
    void comPortRefused();
    void comPortTakenBack();
    void hostileServerStaysBounded();
    void negotiation_data();
    void negotiation();
    void textModeUntilBinaryIsAgreed();
    void speedAnswersMatchedInOrder();
    void framingAnswers_data();
    void framingAnswers();
    void flowControlSuspendAndResume();
    void portNames_data();
    void portNames();
    void portKinds_data();
    void portKinds();
};

void TestTelnetClient::greetingAsksForBinaryAndComPort() {
    TTelnetClient client;
    QCOMPARE(client.Greeting().toHex(' '), Hex("ff fb 00 ff fd 00 ff fb 2c").toHex(' '));
    // Asked for, not agreed: binary only once the server says so.
    QVERIFY(!client.Binary());
    QByteArray reply;
    client.Receive(Hex("ff fd 00"), &reply);
    QVERIFY(!client.Binary());
    client.Receive(Hex("ff fb 00"), &reply);
    QVERIFY(client.Binary());
    QVERIFY(reply.isEmpty());
}

void TestTelnetClient::receive_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("plain data") << Hex("5b 54 38 37 5d 0d") << Hex("5b 54 38 37 5d 0d")
                                << QByteArray();
    QTest::newRow("doubled 0xFF is one data byte")
        << Hex("ff ff 41 ff ff ff ff") << Hex("ff 41 ff ff") << QByteArray();
    QTest::newRow("CR NUL kept in binary") << Hex("0d 00") << Hex("0d 00") << QByteArray();
    // DO 0 and WILL 0 merely confirm the greeting; answering a confirmation could set off an
    // endless exchange.
    QTest::newRow("agreement to what was asked needs no answer")
        << Hex("ff fd 00 ff fb 00") << QByteArray() << QByteArray();
    QTest::newRow("echo refused") << Hex("ff fb 01") << QByteArray() << Hex("ff fe 01");
    QTest::newRow("terminal type refused") << Hex("ff fd 18") << QByteArray() << Hex("ff fc 18");
    // Each direction is agreed once: the repeated WILL 3 gets no second DO 3, while DO 3 concerns
    // the client's own side and gets its own WILL 3.
    QTest::newRow("suppress go-ahead agreed once")
        << Hex("ff fb 03 ff fb 03 ff fd 03") << QByteArray() << Hex("ff fd 03 ff fb 03");
    QTest::newRow("refusal of an unused option needs no answer")
        << Hex("ff fe 18 ff fc 01") << QByteArray() << QByteArray();
    QTest::newRow("modem-state notice kept out of the data")
        << Hex("41 ff fa 2c 6b 00 ff f0 42") << Hex("41 42") << QByteArray();
    // Inside a subnegotiation ff ff is one value byte, so only the ff f0 after it ends the notice
    // and 43 is data again.
    QTest::newRow("line-state notice with a doubled 0xFF")
        << Hex("ff fa 2c 6a ff ff ff f0 43") << Hex("43") << QByteArray();
    QTest::newRow("NOP and go-ahead carry nothing")
        << Hex("ff f1 44 ff f9 45") << Hex("44 45") << QByteArray();
    // ff fb cuts the notice short and is obeyed as WILL with option 01, hence the DONT 01; 46 is
    // then plain data.
    QTest::newRow("command inside a subnegotiation ends it")
        << Hex("ff fa 2c 6b ff fb 01 46") << Hex("46") << Hex("ff fe 01");
    // Too long to be kept, yet its end must still be recognised, or the 47 behind it would be
    // lost.
    QTest::newRow("overlong subnegotiation dropped")
        << (Hex("ff fa 2c 6b") + QByteArray(500, 'x') + Hex("ff f0 47")) << Hex("47")
        << QByteArray();
    // WONT 0 ends binary for the receiving direction and is answered with DONT 0. From then on the
    // NUL after a CR is padding and is removed, while CR LF passes unchanged.
    QTest::newRow("server leaves binary: CR NUL is CR")
        << Hex("ff fc 00 0d 00 41 0d 0a") << Hex("0d 41 0d 0a") << Hex("ff fe 00");
}

// Each row fed whole and fed a byte at a time: a chunk may end anywhere.
void TestTelnetClient::receive() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, reply);
    TTelnetClient whole = Greeted();
    QByteArray wholeReply;
    QCOMPARE(whole.Receive(in, &wholeReply).toHex(' '), data.toHex(' '));
    QCOMPARE(wholeReply.toHex(' '), reply.toHex(' '));

    // A fresh client, as negotiation state from the first run would suppress some answers. Its
    // state must carry a half-read command from one call to the next, and the replies add up
    // because Receive appends to the reply.
    TTelnetClient piecewise = Greeted();
    QByteArray pieceData, pieceReply;
    for (const char c : in)
        pieceData += piecewise.Receive(QByteArray(1, c), &pieceReply);
    QCOMPARE(pieceData.toHex(' '), data.toHex(' '));
    QCOMPARE(pieceReply.toHex(' '), reply.toHex(' '));
}

void TestTelnetClient::encodeDoublesIacAndKeepsCrInBinary() {
    const TTelnetClient client = Greeted();
    QCOMPARE(client.Encode(Hex("ff 00 0d ff ff 55")).toHex(' '),
             Hex("ff ff 00 0d ff ff ff ff 55").toHex(' '));
}

void TestTelnetClient::encodeOutsideBinaryFollowsCrWithNul() {
    TTelnetClient client = Greeted();
    QByteArray reply;
    // DONT 0 ends binary for the sending direction, the opposite one to the WONT 0 row above, and
    // the client acknowledges with WONT 0. A CR in the data then needs a NUL after it; 0xFF is
    // doubled in either mode.
    client.Receive(Hex("ff fe 00"), &reply);
    QCOMPARE(reply.toHex(' '), Hex("ff fc 00").toHex(' '));
    QCOMPARE(client.Encode(Hex("41 0d ff")).toHex(' '), Hex("41 0d 00 ff ff").toHex(' '));
}

void TestTelnetClient::speedGoesOutOnceTheServerAgrees() {
    TTelnetClient client = Greeted();
    // Nothing may be sent before the server agrees to the option, so the speed is only remembered
    // and stays pending.
    QVERIFY(client.RequestSpeed(57600).isEmpty());
    QVERIFY(client.SpeedPending());
    QByteArray reply;
    // DO 2c releases the remembered speed. 57600 is 0xE100, sent as the four bytes 00 00 e1 00,
    // high byte first.
    client.Receive(Hex("ff fd 2c"), &reply);
    // The speed first, then 8 data bits, no parity, 1 stop bit, no flow control.
    QCOMPARE(reply.toHex(' '), Hex("ff fa 2c 01 00 00 e1 00 ff f0"
                                   "ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0"
                                   "ff fa 2c 04 01 ff f0 ff fa 2c 05 01 ff f0")
                                   .toHex(' '));
    QVERIFY(client.ComPortAccepted());
    // Once agreed, a request goes out at once.
    QCOMPARE(client.RequestSpeed(19200).toHex(' '),
             Hex("ff fa 2c 01 00 00 4b 00 ff f0").toHex(' '));
}

void TestTelnetClient::speedConfirmation_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<bool>("refused");
    // The server answers command 1 with 0x65, which is 1 + 100. The value 00 00 4b 00 is 19200,
    // the speed asked for.
    QTest::newRow("confirmed") << Hex("ff fa 2c 65 00 00 4b 00 ff f0") << 19200 << false;
    // 0x2580 is 9600, not the 19200 requested, so the answer counts as a refusal and no speed is
    // confirmed.
    QTest::newRow("another speed") << Hex("ff fa 2c 65 00 00 25 80 ff f0") << 0 << true;
    QTest::newRow("a notice is no answer") << Hex("ff fa 2c 6b 00 ff f0") << 0 << false;
    // Two value bytes instead of four: no verdict is drawn and the request stays pending.
    QTest::newRow("short answer ignored") << Hex("ff fa 2c 65 4b 00 ff f0") << 0 << false;
}

void TestTelnetClient::speedConfirmation() {
    QFETCH(QByteArray, answer);
    QFETCH(int, confirmed);
    QFETCH(bool, refused);
    TTelnetClient client = Greeted();
    QByteArray reply;
    // The option is agreed first, so the request that follows goes out at once and the answer has
    // something to match.
    client.Receive(Hex("ff fd 2c"), &reply);
    client.RequestSpeed(19200);
    QCOMPARE(client.Receive(answer, &reply), QByteArray());
    QCOMPARE(client.ConfirmedBaud(), confirmed);
    QCOMPARE(client.SpeedRefused(), refused);
    // A request is in exactly one state: pending, confirmed or refused.
    QCOMPARE(client.SpeedPending(), !confirmed && !refused);
}

void TestTelnetClient::comPortRefused() {
    TTelnetClient client = Greeted();
    client.RequestSpeed(57600);
    QByteArray reply;
    client.Receive(Hex("ff fe 2c"), &reply);
    QVERIFY(reply.isEmpty()); // the refusal of our own request

    QVERIFY(client.ComPortRefused());
    QVERIFY(client.SpeedRefused());
    QVERIFY(!client.SpeedPending());
    QVERIFY(client.Refusal().contains("RFC 2217"));
    QVERIFY(client.RequestSpeed(19200).isEmpty());
    QVERIFY(client.SpeedRefused());
    // A later request for the option is answered (RFC 1143: an option off is turned on when
    // the other side asks), and the line's settings follow it.
    reply.clear();
    client.Receive(Hex("ff fd 2c"), &reply);
    QVERIFY2(reply.startsWith(Hex("ff fb 2c")), reply.toHex(' ').constData());
    QVERIFY(client.ComPortAccepted());
    QVERIFY(!client.RequestSpeed(19200).isEmpty());
}

// A flood of requests is answered no faster than it comes, a subnegotiation that never ends
// keeps nothing, and data runs on afterwards.
void TestTelnetClient::comPortTakenBack() {
    TTelnetClient client = Greeted();
    QByteArray reply;
    client.Receive(Hex("ff fd 2c"), &reply);
    client.RequestSpeed(19200);
    reply.clear();
    // Here the option was already in use, so its withdrawal is a change of state and must be
    // acknowledged with WONT 2c, unlike a refusal of the first offer. The speed request still
    // waiting for its answer ends as refused.
    client.Receive(Hex("ff fe 2c"), &reply);
    QCOMPARE(reply.toHex(' '), Hex("ff fc 2c").toHex(' '));
    QVERIFY(client.SpeedRefused());
    QVERIFY(!client.ComPortAccepted());
}

void TestTelnetClient::hostileServerStaysBounded() {
    TTelnetClient client = Greeted();
    QByteArray flood;
    // Twelve bytes a round: two options to refuse, then binary switched off and on again so that
    // the state keeps changing. Each three-byte command may draw at most three bytes back, which
    // keeps the reply within the size of the flood.
    for (int i = 0; i < 10000; ++i)
        flood += Hex("ff fb 01 ff fd 05 ff fe 00 ff fd 00");
    QByteArray reply;
    QVERIFY(client.Receive(flood, &reply).isEmpty());
    QVERIFY(reply.size() <= flood.size());
    reply.clear();
    // A mebibyte without an end mark yields no data, and the client is still inside the
    // subnegotiation when the next call brings ff f0; the 48 after it comes out as "H".
    QVERIFY(client.Receive(Hex("ff fa 2c") + QByteArray(1 << 20, '\x01'), &reply).isEmpty());
    QCOMPARE(client.Receive(Hex("ff f0 48"), &reply), QByteArray("H"));
}

// What the server says to what the client asked, and what the client answers: an answer to our
// own request needs none (RFC 1143), an option the server asks for later is answered.
void TestTelnetClient::negotiation_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("binary");
    QTest::newRow("binary refused both ways: no answer")
        << Hex("ff fe 00 ff fc 00") << QByteArray() << false;
    QTest::newRow("binary refused one way: no answer")
        << Hex("ff fd 00 ff fc 00") << QByteArray() << false;
    QTest::newRow("binary agreed both ways") << Hex("ff fb 00 ff fd 00") << QByteArray() << true;
    QTest::newRow("binary refused, then asked for: agreed")
        << Hex("ff fe 00 ff fc 00 ff fd 00 ff fb 00") << Hex("ff fb 00 ff fd 00") << true;
    QTest::newRow("binary agreed, then taken back: acknowledged")
        << Hex("ff fb 00 ff fd 00 ff fc 00") << Hex("ff fe 00") << false;
}

void TestTelnetClient::negotiation() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, reply);
    QFETCH(bool, binary);
    TTelnetClient client = Asked();
    QByteArray answered;
    client.Receive(in, &answered);
    QCOMPARE(answered.toHex(' '), reply.toHex(' '));
    QCOMPARE(client.Binary(), binary);
}

// Until the server agrees to binary, the line is telnet's text mode both ways (RFC 856): a CR
// goes out as CR NUL, and a CR NUL that comes in is a CR.
void TestTelnetClient::textModeUntilBinaryIsAgreed() {
    TTelnetClient client = Asked();
    QCOMPARE(client.Encode(Hex("41 0d 42")).toHex(' '), Hex("41 0d 00 42").toHex(' '));
    QByteArray reply;
    QCOMPARE(client.Receive(Hex("0d 00 43"), &reply).toHex(' '), Hex("0d 43").toHex(' '));
    client.Receive(Hex("ff fd 00 ff fb 00"), &reply);
    QCOMPARE(client.Encode(Hex("41 0d 42")).toHex(' '), Hex("41 0d 42").toHex(' '));
    QCOMPARE(client.Receive(Hex("0d 00 43"), &reply).toHex(' '), Hex("0d 00 43").toHex(' '));
}

// Two speeds asked for within one round trip (an update started and stopped at once): each
// answer belongs to its own request, in order.
void TestTelnetClient::speedAnswersMatchedInOrder() {
    TTelnetClient client = Greeted();
    QByteArray reply;
    client.Receive(Hex("ff fd 2c"), &reply);
    QVERIFY(!client.RequestSpeed(19200).isEmpty());
    QVERIFY(!client.RequestSpeed(57600).isEmpty());
    client.Receive(Hex("ff fa 2c 65 00 00 4b 00 ff f0"), &reply);
    QVERIFY(!client.SpeedRefused());
    QVERIFY(client.SpeedPending());
    QCOMPARE(client.ConfirmedBaud(), 19200);
    client.Receive(Hex("ff fa 2c 65 00 00 e1 00 ff f0"), &reply);
    QVERIFY(!client.SpeedRefused());
    QVERIFY(!client.SpeedPending());
    QCOMPARE(client.ConfirmedBaud(), 57600);
    QVERIFY(client.Refusal().isEmpty());
}

// The server's answers to the framing say what it set: anything but the device's framing
// makes the line unusable, and the reason says which.
void TestTelnetClient::framingAnswers_data() {
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QString>("refusal"); // empty: none
    QTest::newRow("as asked") << Hex("ff fa 2c 66 08 ff f0 ff fa 2c 67 01 ff f0"
                                     "ff fa 2c 68 01 ff f0 ff fa 2c 69 01 ff f0")
                              << "";
    QTest::newRow("7 data bits") << Hex("ff fa 2c 66 07 ff f0") << "8 data bits";
    QTest::newRow("even parity") << Hex("ff fa 2c 66 08 ff f0 ff fa 2c 67 03 ff f0") << "no parity";
    QTest::newRow("hardware flow control") << Hex("ff fa 2c 69 03 ff f0") << "no flow control";
    QTest::newRow("unasked notice") << Hex("ff fa 2c 66 08 ff f0 ff fa 2c 66 07 ff f0") << "";
}

void TestTelnetClient::framingAnswers() {
    QFETCH(QByteArray, answers);
    QFETCH(QString, refusal);
    TTelnetClient client = Greeted();
    QByteArray reply;
    client.Receive(Hex("ff fd 2c"), &reply);
    client.Receive(answers, &reply);
    if (refusal.isEmpty())
        QVERIFY2(client.Refusal().isEmpty(), qPrintable(client.Refusal()));
    else
        QVERIFY2(client.Refusal().contains(refusal), qPrintable(client.Refusal()));
}

// FLOWCONTROL-SUSPEND from the server stops our sending until FLOWCONTROL-RESUME.
void TestTelnetClient::flowControlSuspendAndResume() {
    TTelnetClient client = Greeted();
    QByteArray reply;
    client.Receive(Hex("ff fd 2c"), &reply);
    QVERIFY(!client.Suspended());
    QCOMPARE(client.Receive(Hex("41 ff fa 2c 6c ff f0 42"), &reply), QByteArray("AB"));
    QVERIFY(client.Suspended());
    client.Receive(Hex("ff fa 2c 6d ff f0"), &reply);
    QVERIFY(!client.Suspended());
}

void TestTelnetClient::portNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // TNetPortName::TKind; nkNone: refused
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("rfc2217 IPv4") << "rfc2217://127.0.0.1:2000" << int(TNetPortName::nkRfc2217)
                                  << "127.0.0.1" << 2000;
    QTest::newRow("tcp name") << "tcp://station.example.org:4001" << int(TNetPortName::nkRawTcp)
                              << "station.example.org" << 4001;
    QTest::newRow("IPv6 in brackets")
        << "rfc2217://[::1]:7000" << int(TNetPortName::nkRfc2217) << "::1" << 7000;
    QTest::newRow("scheme in capitals")
        << "RFC2217://host:1" << int(TNetPortName::nkRfc2217) << "host" << 1;
    QTest::newRow("no port") << "rfc2217://host" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("port 0") << "tcp://host:0" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("port too large") << "tcp://host:70000" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("IPv6 without brackets")
        << "tcp://::1:2000" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("a path") << "rfc2217://host:2000/dev/ttyS0" << int(TNetPortName::nkNone) << ""
                            << 0;
    QTest::newRow("user") << "rfc2217://me@host:2000" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("no host") << "tcp://:2000" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("device path") << "/dev/ttyUSB0" << int(TNetPortName::nkNone) << "" << 0;
    QTest::newRow("IPv6 and port")
        << "tcp://[fe80::1]:4001" << int(TNetPortName::nkRawTcp) << "fe80::1" << 4001;
}

void TestTelnetClient::portNames() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    TNetPortName parsed;
    QString error;
    QCOMPARE(NetPortName::Parse(name, &parsed, &error), kind != TNetPortName::nkNone);
    if (kind == TNetPortName::nkNone) {
        QVERIFY(error.contains(name));
        QCOMPARE(NetPortName::IsNetPortName(name), name.contains(QLatin1String("://")));
        return;
    }
    QCOMPARE(int(parsed.Kind), kind);
    QCOMPARE(parsed.Host, host);
    QCOMPARE(int(parsed.Port), port);
}

// The one check of a port name: local, network, or malformed and why, for every program.
void TestTelnetClient::portKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("why"); // a part of the reason; empty: none
    const int local = int(TPortKind::Local), network = int(TPortKind::Network),
              malformed = int(TPortKind::Malformed);
    QTest::newRow("device") << "/dev/ttyUSB0" << local << "";
    QTest::newRow("a link in a folder") << "dev/zt3" << local << "";
    QTest::newRow("rfc2217") << "rfc2217://127.0.0.1:7000" << network << "";
    QTest::newRow("tcp IPv6") << "tcp://[::1]:7000" << network << "";
    QTest::newRow("port too large")
        << "tcp://host:99999" << malformed << "99999 is no port number from 1 to 65535";
    QTest::newRow("port not a number") << "tcp://host:70a" << malformed << "70a is no port";
    QTest::newRow("no port") << "rfc2217://host" << malformed << "no port number";
    QTest::newRow("no host") << "tcp://:2000" << malformed << "no host";
    QTest::newRow("blank at the end")
        << "rfc2217://127.0.0.1:7000 " << malformed << "a blank at the end";
    QTest::newRow("blank at the start")
        << " rfc2217://127.0.0.1:7000" << malformed << "a blank at the start";
    QTest::newRow("blank inside") << "rfc2217://127.0.0.1: 7000" << malformed << "a blank";
    QTest::newRow("another scheme")
        << "ssh://station:22" << malformed << "ssh:// is not a kind of port";
    QTest::newRow("empty") << "" << malformed << "no port named";
}

void TestTelnetClient::portKinds() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, why);
    QString reason;
    QCOMPARE(int(PortKind::Of(name, &reason)), kind);
    if (why.isEmpty()) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        return;
    }
    QVERIFY2(reason.contains(why), qPrintable(reason));
    if (!name.trimmed().isEmpty())
        QVERIFY2(reason.contains(name.trimmed()), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestTelnetClient)
#include "tst_telnetclient.moc"
