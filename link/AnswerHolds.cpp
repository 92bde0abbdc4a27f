#include "AnswerHolds.h"

#include <algorithm>

namespace {

qint64 LineUs(qsizetype bytes, int baud) {
    // 10 bits a byte: start, eight data bits, stop.
    return bytes * 10 * 1000000LL / std::max(baud, 300);
}

} // namespace

void TAnswerHolds::Restart() {
    m_askedAtNs = 0;
    m_pieces = 0;
    m_firstHoldsUs.clear();
    m_restHoldsUs.clear();
}

void TAnswerHolds::Asked(qsizetype bytes, qint64 nowNs) {
    if (bytes == 0) // a flush, not a request
        return;
    m_pieces = 0;
    if (m_askedAtNs == 0 && m_firstHoldsUs.size() < kTimedAnswers) {
        m_askedAtNs = nowNs;
        m_askedBytes = bytes;
    }
}

TAnswerHolds::THold TAnswerHolds::Arrived(qsizetype bytes, qint64 nowNs, int lineBaud,
                                          qint64 roundTripUs) {
    if (m_said)
        return {};
    ++m_pieces;
    if (m_askedAtNs != 0) {
        // The first bytes: their wait, less the network's round trip and the line's time for
        // the request and for what came.
        const qint64 waitedUs = (nowNs - m_askedAtNs) / 1000;
        m_askedAtNs = 0;
        m_firstHoldsUs << waitedUs - LineUs(m_askedBytes + bytes, lineBaud) -
                              std::max<qint64>(0, roundTripUs);
        m_pieceAtNs = nowNs;
        return Judge(m_firstHoldsUs, kFirstWorthSayingUs, false);
    }
    if (m_pieces == 1) {
        m_pieceAtNs = nowNs;
        return {};
    }
    if (m_pieces != 2)
        return {};
    // The rest of an answer after its first piece: the device sends it at once, so any wait
    // beyond the line's time for it was the server's (or the system's on its behalf). The
    // round trip stays in: a held rest waits for our acknowledgement to reach the server.
    m_restHoldsUs << (nowNs - m_pieceAtNs) / 1000 - LineUs(bytes, lineBaud);
    if (m_restHoldsUs.size() > kTimedAnswers)
        m_restHoldsUs.removeFirst();
    return Judge(m_restHoldsUs, kRestWorthSayingUs, true);
}

TAnswerHolds::THold TAnswerHolds::Judge(const QList<qint64>& holdsUs, qint64 worthSayingUs,
                                        bool rest) {
    if (holdsUs.size() < kTimedAnswers)
        return {};
    QList<qint64> sorted = holdsUs;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = sorted.at(sorted.size() / 2);
    if (median < worthSayingUs)
        return {};
    m_said = true;
    return {std::max<qint64>(1, (median + 500) / 1000), rest};
}
