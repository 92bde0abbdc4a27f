// Line timing; see Wire.h.
#include "Wire.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

// Models the timing of a serial line in both directions with absolute nanosecond times. Outgoing
// chunks wait in Out until Pump finds them due, then leave whole or, when paced, byte by byte;
// WriteOut passes them to the descriptor, or through Hold and ReleaseHeld when a latency is set.
// Received stamps incoming bytes with an arrival time, and TakeArrived hands them over once it has
// passed. NextDeadline gives the time of the next work. Attach must come before Queue, which drops
// data while there is no descriptor.
int64_t Wire::ByteNs(int baud) {
    if (baud <= 0)
        baud = 57600;
    // A byte takes ten bit times: start bit, eight data bits and stop bit. At 19200 baud that is
    // 520833 ns.
    return 10LL * 1000000000LL / baud;
}

void Wire::Attach(int fd) {
    Fd = fd;
    WriteBlocked = false;
}

void Wire::Detach() {
    Fd = -1;
    Out.clear();
    In.clear();
    NextTxNs = Never;
    WriteBlocked = false;
    Held.clear();
    HeldWritten = 0;
}

void Wire::Queue(Bytes bytes, int64_t dueNs, std::string record, int64_t gapNs) {
    if (Fd < 0 || bytes.empty())
        return;
    Out.push_back({std::move(bytes), 0, dueNs, std::move(record), gapNs});
}

int64_t Wire::DueOf(const Chunk& chunk) const {
    if (chunk.GapNs == 0)
        return chunk.DueNs;
    // The gap runs from the moment the previous chunk was finished, so a delay there pushes this
    // one back too.
    return std::max(chunk.DueNs, LastDoneNs + chunk.GapNs);
}

bool Wire::WriteOut(Chunk& chunk, size_t count, int64_t nowNs) {
    if (LatencyNs > 0 && count > 0) {
        if (!Hold(chunk.Data.data() + chunk.Written, count, nowNs))
            return false;
        // Held bytes count as written, so the loop below is skipped and the chunk is recorded now,
        // not when the batch is released.
        chunk.Written += count;
        count = 0;
    }
    while (count > 0) {
        ssize_t n = write(Fd, chunk.Data.data() + chunk.Written, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN: the tool does not read; wait until the line drains.
            WriteBlocked = errno == EAGAIN;
            if (!WriteBlocked) {
                // The other side is gone for good; what is queued is lost.
                chunk.Written = chunk.Data.size();
            }
            break;
        }
        WriteBlocked = false;
        chunk.Written += static_cast<size_t>(n);
        count -= static_cast<size_t>(n);
    }
    // An unfinished chunk stays at the front of Out, and Written marks where the next attempt
    // resumes.
    if (chunk.Written < chunk.Data.size())
        return false;
    LastDoneNs = nowNs;
    if (Sent && !chunk.Record.empty())
        Sent(nowNs, chunk.Record);
    return true;
}

bool Wire::Hold(const uint8_t* data, size_t count, int64_t nowNs) {
    // A full buffer goes at once; the bytes beyond it start the next batch.
    ReleaseHeld(nowNs);
    // Tested before any byte is copied, so a refused call can be repeated without duplicating
    // data.
    if (Held.size() - HeldWritten + count > AdapterBuffer * 4)
        return false; // the tool does not read: wait like a full pseudo-terminal
    for (size_t i = 0; i < count; ++i) {
        // The first byte of a batch starts the timer; later ones do not extend it.
        if (Held.empty())
            HeldSinceNs = nowNs;
        Held.push_back(data[i]);
        if (Held.size() - HeldWritten >= AdapterBuffer)
            ReleaseHeld(nowNs, true);
    }
    return true;
}

int64_t Wire::HeldDueNs() const {
    return Held.empty() ? Never : HeldSinceNs + LatencyNs;
}

void Wire::ReleaseHeld(int64_t nowNs, bool full) {
    if (Fd < 0 || Held.empty() || (!full && nowNs < HeldDueNs()))
        return;
    while (HeldWritten < Held.size()) {
        ssize_t n = write(Fd, Held.data() + HeldWritten, Held.size() - HeldWritten);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            WriteBlocked = errno == EAGAIN;
            // After any error but EAGAIN the batch is given up, so that it cannot block the line
            // forever.
            if (!WriteBlocked)
                HeldWritten = Held.size();
            break;
        }
        WriteBlocked = false;
        HeldWritten += static_cast<size_t>(n);
    }
    // HeldSinceNs is left alone after a partial write, so the rest is already due at the next
    // call.
    if (HeldWritten < Held.size())
        return;
    Held.clear();
    HeldWritten = 0;
}

void Wire::Pump(int64_t nowNs, int baud) {
    ReleaseHeld(nowNs);
    while (Fd >= 0 && !Out.empty()) {
        Chunk& chunk = Out.front();
        int64_t dueNs = DueOf(chunk);
        // Only the front chunk is looked at, so a later one never overtakes it, even with an
        // earlier due time.
        if (dueNs > nowNs)
            return;
        size_t count = chunk.Data.size() - chunk.Written;
        if (Pace) {
            // Bytes leave one after another; several may be due at once after a late
            // wake-up, and go out in one write while keeping the modelled times.
            int64_t byteNs = ByteNs(baud);
            count = 0;
            while (chunk.Written + count < chunk.Data.size()) {
                // NextTxNs is when the next byte has fully left. With a start at 0, 520833 ns per
                // byte and a wake-up at 1100000, the bytes ending at 520833 and 1041666 go out,
                // and 1562499 is kept for the next call.
                if (NextTxNs == Never)
                    NextTxNs = std::max(dueNs, TxFreeNs) + byteNs;
                if (NextTxNs > nowNs)
                    break;
                TxFreeNs = NextTxNs;
                NextTxNs = Never;
                ++count;
            }
            if (count == 0)
                return;
        }
        bool done = WriteOut(chunk, count, nowNs);
        if (!done)
            return;
        Out.pop_front();
    }
}

void Wire::Received(const uint8_t* data, size_t size, int64_t nowNs, int baud) {
    int64_t byteNs = Pace ? ByteNs(baud) : 0;
    for (size_t i = 0; i < size; ++i) {
        // Each byte starts when the one before it ends: three bytes read together at 57600 baud
        // arrive 173611, 347222 and 520833 ns later.
        RxFreeNs = Pace ? std::max(RxFreeNs, nowNs) + byteNs : nowNs;
        In.push_back({RxFreeNs, data[i]});
    }
}

void Wire::TakeArrived(int64_t nowNs, Bytes& out, std::vector<int64_t>& atNs) {
    // Arrival times never decrease along the queue, so the first future byte ends the search.
    while (!In.empty() && In.front().AtNs <= nowNs) {
        out.push_back(In.front().Byte);
        atNs.push_back(In.front().AtNs);
        In.pop_front();
    }
}

int64_t Wire::NextDeadline() const {
    int64_t next = Never;
    if (!In.empty())
        next = In.front().AtNs;
    // A blocked line contributes no output deadline; one already past would keep the main loop
    // spinning without a wait.
    if (Fd >= 0 && !Out.empty() && !WriteBlocked) {
        const Chunk& chunk = Out.front();
        next = std::min(next, NextTxNs != Never ? NextTxNs : DueOf(chunk));
    }
    if (Fd >= 0 && !WriteBlocked)
        next = std::min(next, HeldDueNs());
    return next;
}
