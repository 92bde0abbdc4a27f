// Receive path of the packet link: the 16 KiB ring buffer and the line being assembled.
#pragma once

#include <QByteArray>

#include <functional>

// The ring that every received chunk passes through. Positions wrap with the mask 0x3FFF.
struct TRxBuffer {
    static constexpr int kSize = 16384;
    static constexpr quint16 kMask = 0x3FFF;
    quint16 Head = 0;
    quint16 Tail = 0;
    quint16 Count = 0;
    char Data[kSize] = {};
};

// Cuts the byte stream into lines at carriage returns and hands each line to OnLine. OnLine may
// wait for further events; a chunk that arrives meanwhile re-enters Receive, is drained at once
// (after the bytes of the outer chunk that were still waiting) and its lines are decoded in
// arrival order, nested inside the outer call. No byte is ever overwritten or reordered,
// whatever the sizes of the chunks.
class TRxAssembler {
public:
    // Longer than any line the device sends by far; a longer run without a carriage return is
    // noise, and the line it belongs to is dropped whole at the next carriage return.
    static constexpr qsizetype kLongestLine = 16384;

    std::function<void(const QByteArray& line)> OnLine;

    void Receive(const QByteArray& chunk);

    const QByteArray& RxLine() const { return m_rxLine; }
    const TRxBuffer& Buffer() const { return m_buffer; }

private:
    void Store(const char* bytes, qsizetype count);
    // Moves waiting bytes into the ring as far as it has room; false when none moved.
    bool Refill();
    void Drain();

    TRxBuffer m_buffer;
    // Received bytes not yet in the ring, from m_backlogRead on, in arrival order.
    QByteArray m_backlog;
    qsizetype m_backlogRead = 0;
    QByteArray m_rxLine;
    bool m_lineOverlong = false;
};
