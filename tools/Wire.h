// Timing of the serial line between the adapter and the device. Without pacing, bytes
// pass as fast as the pseudo-terminal carries them. With pacing, the line runs at its
// real speed (10 bit times a byte at the baud rate the tool has set): a received byte
// counts only once it would have finished arriving, and each sent byte is handed to the
// pseudo-terminal only when it would have finished arriving at the tool.
//
// With a latency timer the line ends in a USB serial adapter that holds what the device sends,
// as FTDI chips do: the bytes wait in the adapter until its latency timer, started by the first
// byte of the batch, expires (or its buffer of 62 bytes is full), and then reach the tool
// together.
#pragma once

#include "Hex.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class Wire {
public:
    static constexpr int64_t Never = INT64_MAX;
    static constexpr size_t AdapterBuffer = 62; // an FTDI chip's payload per USB packet

    // Called with the record text of a chunk once its last byte has been written.
    using SentHandler = std::function<void(int64_t nowNs, const std::string& record)>;

    void Attach(int fd);
    void Detach(); // drops everything still queued in either direction
    void SetPace(bool pace) { Pace = pace; }
    bool Paced() const { return Pace; }
    void SetLatencyMs(int ms) { LatencyNs = int64_t(ms) * 1000000; }
    int LatencyMs() const { return int(LatencyNs / 1000000); }
    void OnSent(SentHandler handler) { Sent = std::move(handler); }

    // Output. A chunk is written no earlier than dueNs, after every chunk queued before
    // it, and no earlier than gapNs after the previous chunk was written out.
    void Queue(Bytes bytes, int64_t dueNs, std::string record = {}, int64_t gapNs = 0);
    void Pump(int64_t nowNs, int baud);
    bool Blocked() const { return WriteBlocked; }
    bool Idle() const { return Out.empty() && Held.empty(); }
    int64_t LastWriteNs() const { return LastDoneNs; }

    // Input, as read from the pseudo-terminal at nowNs.
    void Received(const uint8_t* data, size_t size, int64_t nowNs, int baud);
    // Moves the bytes that have finished arriving by nowNs into out, and the moment each
    // finished arriving into atNs.
    void TakeArrived(int64_t nowNs, Bytes& out, std::vector<int64_t>& atNs);

    // The earliest moment at which Pump or TakeArrived has work, or Never.
    int64_t NextDeadline() const;

private:
    struct Chunk {
        Bytes Data;
        size_t Written = 0;
        int64_t DueNs = 0;
        std::string Record;
        int64_t GapNs = 0;
    };
    struct Arrival {
        int64_t AtNs;
        uint8_t Byte;
    };

    static int64_t ByteNs(int baud);
    int64_t DueOf(const Chunk& chunk) const;
    bool WriteOut(Chunk& chunk, size_t count, int64_t nowNs);
    // The adapter's buffer: takes the bytes that left the device (false: no room while the
    // tool does not read), and hands them to the pseudo-terminal when the timer has expired
    // or the buffer is full.
    bool Hold(const uint8_t* data, size_t count, int64_t nowNs);
    void ReleaseHeld(int64_t nowNs, bool full = false);
    int64_t HeldDueNs() const;

    int Fd = -1;
    bool Pace = false;
    bool WriteBlocked = false;
    SentHandler Sent;
    std::deque<Chunk> Out;
    int64_t LastDoneNs = 0;   // when the previous chunk was written out
    int64_t TxFreeNs = 0;     // when the last paced byte finished arriving at the tool
    int64_t NextTxNs = Never; // finishing time of the next paced byte of the head chunk
    int64_t LatencyNs = 0;    // 0: no adapter buffer, bytes reach the tool as they leave
    Bytes Held;               // in the adapter, not yet handed to the tool
    size_t HeldWritten = 0;   // of Held, already handed over (the tool did not read the rest)
    int64_t HeldSinceNs = 0;
    std::deque<Arrival> In;
    int64_t RxFreeNs = 0; // when the last received byte finished arriving
};
