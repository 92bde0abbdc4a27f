// One serial line to the device, whatever carries it: a local device (TTermiosLine) or a line
// behind a network serial server (TNetLine). TSerialPort holds one and never asks which.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

enum class TPortWriteResult { Written, NotOpen, Failed };

class TLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TLine() override = default;

    // Opens the line at baud with the device's framing (8 data bits, no parity, 1 stop bit,
    // no flow control). On failure the line stays closed and error says why.
    virtual bool Open(int baud, QString* error) = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    // The line went away under an open port: it stays Active until closed, reads nothing and
    // its writes fail.
    virtual bool Lost() const = 0;
    // What was lost, as it completes "Link lost: ".
    virtual QString LostReason() const = 0;
    // Whether the reason of the last failed Open is news for the message log, beyond the tool
    // tip of the port's label: a port that another program holds, a server that cannot be had.
    virtual bool FailureIsNews() const = 0;

    virtual TPortWriteResult Write(const QByteArray& bytes) = 0;
    virtual QByteArray ReadAvailable() = 0;
    // Changes the speed; on an open line at once, keeping the other settings. Bytes written
    // after the change go out at the new speed.
    virtual bool SetBaudRate(int baud) = 0;
    // Why a firmware update cannot run over this line (its speed cannot be changed, or it does
    // not carry every byte value unchanged); empty when it can.
    virtual QString UpdateRefusal() const = 0;
    // What the other end sent by itself as the line opened, as text, when that says more than
    // the device would (a network server's greeting); empty otherwise.
    virtual QString OpeningText() const { return QString(); }

signals:
    void RxData();
    // The line lost, or back: a sentence for the message log.
    void Note(const QString& text);
    // Something about the line's set-up that the user can mend, said once for an open line:
    // a sentence for the message log and for kq6ctl's standard error.
    void Advice(const QString& text);
};
