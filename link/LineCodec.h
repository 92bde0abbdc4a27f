// The middle layer of a network line: what travels on the TCP stream for the device's bytes.
// Raw TCP carries them as they are; telnet (TTelnetClient) wraps them and negotiates the line's
// settings with the server.
#pragma once

#include <QByteArray>
#include <QString>

class TLineCodec {
public:
    virtual ~TLineCodec() = default;

    // What goes to the server once connected, for a line at baud; empty when nothing does.
    virtual QByteArray Start(int baud) = 0;
    // Bytes from the server: returns the device's data; what to answer is appended to reply.
    virtual QByteArray Receive(const QByteArray& bytes, QByteArray* reply) = 0;
    // The device's data as it goes to the server.
    virtual QByteArray Encode(const QByteArray& data) const = 0;

    // Whether the server sets the line's speed (and must confirm it before the line is ready).
    virtual bool ControlsSpeed() const = 0;
    // The request for a new speed, sent once the bytes before it have left the server's port.
    virtual QByteArray RequestSpeed(int baud) = 0;
    // The speed asked for last is not yet confirmed or refused.
    virtual bool SpeedPending() const = 0;
    // Why the server's answers make the line unusable (a speed or framing refused); empty
    // while they do not.
    virtual QString Refusal() const = 0;
    // Every byte value travels unchanged both ways.
    virtual bool Binary() const = 0;
    // The server asked us to stop sending for now.
    virtual bool Suspended() const = 0;
};

class TRawCodec : public TLineCodec {
public:
    QByteArray Start(int) override { return {}; }
    QByteArray Receive(const QByteArray& bytes, QByteArray*) override { return bytes; }
    QByteArray Encode(const QByteArray& data) const override { return data; }
    bool ControlsSpeed() const override { return false; }
    QByteArray RequestSpeed(int) override { return {}; }
    bool SpeedPending() const override { return false; }
    QString Refusal() const override { return {}; }
    bool Binary() const override { return true; }
    bool Suspended() const override { return false; }
};
