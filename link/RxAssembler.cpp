// Line assembly of the packet link.
#include "RxAssembler.h"

void TRxAssembler::Receive(const QByteArray& chunk) {
    // A delivery larger than the ring is stored and drained in ring-sized pieces, so that no
    // byte is overwritten before it has been read.
    for (qsizetype offset = 0; offset < chunk.size(); offset += TRxBuffer::kSize) {
        const qsizetype piece = qMin<qsizetype>(TRxBuffer::kSize, chunk.size() - offset);
        Store(chunk.constData() + offset, piece);
        Drain();
    }
}

void TRxAssembler::Store(const char* bytes, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        m_buffer.Data[m_buffer.Head] = bytes[i];
        m_buffer.Head = (m_buffer.Head + 1) & TRxBuffer::kMask;
        ++m_buffer.Count;
    }
}

void TRxAssembler::Drain() {
    while (m_buffer.Count > 0) {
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
