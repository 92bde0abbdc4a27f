// An in-process stand-in for the port and the device's boot loader. Replies come back as
// queued events, as received chunks do from the real port, and only while the upload is
// running (otherwise the main window would hand them to the packet link). Ticks come from a
// zero-interval timer: one per pass of the event loop, so limits are counted, not timed.
#pragma once

#include "BootLoader.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TFakeDisplay : public TUploadDisplay {
public:
    QString MessageText;
    TUploadColour MessageColour = ucYellow;
    bool MessageShown = false;
    QString Caption;
    bool ProgressShown = false;
    int BarMaximum = 0;
    int BarValue = 0;
    TUploadColour BarColour = ucYellow;
    bool FirmwareEnabled = true;
    QStringList Messages; // every text the message line showed, in order

    void SetMessageText(const QString& text) override {
        MessageText = text;
        if (Messages.isEmpty() || Messages.last() != text)
            Messages << text;
    }
    void SetMessageColour(TUploadColour colour) override { MessageColour = colour; }
    void SetMessageShown(bool shown) override { MessageShown = shown; }
    void SetProgressCaption(const QString& caption) override { Caption = caption; }
    void SetProgressShown(bool shown) override { ProgressShown = shown; }
    void SetBarMaximum(int maximum) override { BarMaximum = maximum; }
    void SetBarValue(int value) override { BarValue = value; }
    void SetBarColour(TUploadColour colour) override { BarColour = colour; }
    void SetFirmwareEnabled(bool enabled) override { FirmwareEnabled = enabled; }
};

class TTicker {
public:
    explicit TTicker(std::function<void()> tick) : Tick(std::move(tick)) {
        Timer.setInterval(0);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            Tick();
            ++Count;
            if (OnTick)
                OnTick(Count);
        });
    }
    void Start() { Timer.start(); }
    int Count = 0;
    std::function<void(int count)> OnTick;

private:
    std::function<void()> Tick;
    QTimer Timer;
};

class TFakeBootDevice : public QObject, public TUploadHost {
public:
    // Where received chunks go while uploading, and whether they go there.
    std::function<void(const QByteArray&)> Deliver;
    std::function<bool()> Uploading;
    const int* Ticks = nullptr; // the ticker's count, noted at every write

    // Behaviour.
    bool Open = true;
    bool Announces = true;
    QByteArray Announcement = QByteArray(1, '\x40');
    int FailWriteAt = -1;   // index of the write that raises an error
    int SilentAt = -1;      // index of the command that gets no reply
    int ShortReadAt = -1;   // index of the command ("R") answered with one byte
    int CorruptOffset = -1; // read-back of this flash offset comes back inverted
    int VanishAt = -1;      // index of the command after which the adapter is unplugged
    bool Lost = false;      // the adapter has gone: every write fails

    // What happened.
    QList<bool> ProgramModeCalls;
    QList<QByteArray> Writes; // every write, including refused ones
    QList<int> WriteTicks;
    QByteArray Written; // bytes that reached the device
    QByteArray Dropped; // replies that arrived after the upload
    QList<int> PagesProgrammed;
    bool Exited = false;
    QByteArray Flash = QByteArray(0x10000, '\xFF');

    void SetProgramMode(bool on) override {
        ProgramModeCalls << on;
        if (on && Announces)
            AnnounceWhenWaiting();
    }
    bool PortIsOpen() override { return Open; }
    bool PortFailed() override { return Lost; }
    TWriteResult WritePortString(const QByteArray& bytes) override {
        const int index = int(Writes.size());
        Writes << bytes;
        WriteTicks << (Ticks ? *Ticks : 0);
        if (index == FailWriteAt || Lost)
            return wrFailed;
        if (!Open)
            return wrNotOpen;
        Written += bytes;
        for (char c : bytes)
            Feed(quint8(c));
        return wrWritten;
    }

    int TicksSinceLastWrite() const {
        return Ticks && !WriteTicks.isEmpty() ? *Ticks - WriteTicks.last() : -1;
    }
    int CountOf(char letter) const {
        int n = 0;
        for (const QByteArray& w : Writes)
            n += w.startsWith(letter) ? 1 : 0;
        return n;
    }

private:
    void Reply(const QByteArray& bytes) {
        QMetaObject::invokeMethod(
            this,
            [this, bytes] {
                if (Uploading())
                    Deliver(bytes);
                else
                    Dropped += bytes;
            },
            Qt::QueuedConnection);
    }

    // The user presses the Program button once the tool is listening.
    void AnnounceWhenWaiting() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (Uploading())
                    Deliver(Announcement);
                else
                    AnnounceWhenWaiting();
            },
            Qt::QueuedConnection);
    }

    void Feed(quint8 b) {
        Pending.append(char(b));
        const char letter = Pending[0];
        const int length = letter == 'A' ? 3 : (letter == 'c' || letter == 'C') ? 2 : 1;
        if (Pending.size() < length)
            return;
        const QByteArray command = Pending;
        Pending.clear();
        Execute(command);
    }

    void Execute(const QByteArray& command) {
        const int index = Commands++;
        QByteArray reply("\r");
        switch (command[0]) {
        case 'e':
            Flash.fill('\xFF');
            break;
        case 'A':
            Address = quint16((quint8(command[1]) << 8) | quint8(command[2]));
            break;
        case 'c':
            PageBuffer[(Address * 2) & 0xFF] = command[1];
            break;
        case 'C':
            PageBuffer[(Address * 2 + 1) & 0xFF] = command[1];
            ++Address;
            break;
        case 'm': {
            const int base = (Address * 2) & 0xFF00;
            Flash.replace(base, 256, PageBuffer);
            PagesProgrammed << base;
            break;
        }
        case 'R': {
            const int offset = (Address * 2) & 0xFFFF;
            QByteArray word;
            word.append(Flash[offset + 1]);
            word.append(Flash[offset]);
            if (CorruptOffset == offset + 1)
                word[0] = char(~word[0]);
            if (CorruptOffset == offset)
                word[1] = char(~word[1]);
            reply = index == ShortReadAt ? word.left(1) : word;
            ++Address;
            break;
        }
        case 'E':
            Exited = true;
            reply.clear();
            break;
        default:
            break;
        }
        if (index == SilentAt)
            reply.clear();
        if (index == VanishAt) {
            // The command was taken but the adapter goes before its answer reaches the tool.
            reply.clear();
            QMetaObject::invokeMethod(
                this, [this] { Lost = true; }, Qt::QueuedConnection);
        }
        if (!reply.isEmpty())
            Reply(reply);
    }

    QByteArray Pending;
    QByteArray PageBuffer = QByteArray(256, '\xFF');
    quint16 Address = 0;
    int Commands = 0;
};
