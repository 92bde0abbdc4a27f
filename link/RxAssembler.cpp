// Line assembly of the packet link.
#include "RxAssembler.h"

void TRxAssembler::Receive(const QByteArray& chunk) {
    // Bytes wait in the backlog until the ring has room, so that nothing is overwritten before
    // it has been read. A nested delivery queues behind what is still waiting of the outer
    // one: the nested drain then decodes the outer bytes first, and arrival order holds
    // whatever the sizes.
    m_backlog.append(chunk);
    Drain();
}

bool TRxAssembler::Refill() {
    const qsizetype waiting = m_backlog.size() - m_backlogRead;
    const qsizetype room = TRxBuffer::kSize - m_buffer.Count;
    if (waiting == 0 || room == 0)
        return false;
    const qsizetype piece = qMin(waiting, room);
    Store(m_backlog.constData() + m_backlogRead, piece);
    m_backlogRead += piece;
    if (m_backlogRead == m_backlog.size()) {
        m_backlog.clear();
        m_backlogRead = 0;
    }
    return true;
}

void TRxAssembler::Store(const char* bytes, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        m_buffer.Data[m_buffer.Head] = bytes[i];
        m_buffer.Head = (m_buffer.Head + 1) & TRxBuffer::kMask;
        ++m_buffer.Count;
    }
}

void TRxAssembler::Drain() {
    while (m_buffer.Count > 0 || Refill()) {
        const quint8 c = quint8(m_buffer.Data[m_buffer.Tail]);
        m_buffer.Tail = (m_buffer.Tail + 1) & TRxBuffer::kMask;
        --m_buffer.Count;
        if (c == 0x0D) {
            // The line is taken out before it is handed on: a handler that waits sees further
            // lines assembled from scratch, and a partial line that arrives during its wait
            // stays here to be completed.
            QByteArray line;
            line.swap(m_rxLine);
            const bool overlong = m_lineOverlong;
            m_lineOverlong = false;
            if (!overlong && OnLine)
                OnLine(line);
        } else if (c >= 0x1F && c <= 0x7F) {
            if (m_rxLine.size() < kLongestLine)
                m_rxLine.append(char(c));
            else
                m_lineOverlong = true;
        }
        // Line feeds, other control bytes and bytes from 0x80 up are dropped.
    }
}
