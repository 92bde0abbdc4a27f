// How long a serial server holds the device's answers before passing them on, from the times
// at which they arrive. A server holds an answer in one of two ways: it waits for more
// characters before it sends the first ones (ser2net's chardelay), or it sends the first bytes
// at once and leaves the rest to the system, which holds a small segment until the first is
// acknowledged (Nagle), and our acknowledgement is itself delayed. The first is timed on the
// first answers of a connection. The second shows only while answers follow each other
// closely (the system acknowledges at once when they do not), as in a firmware update after
// the settings were loaded: it is timed on the latest answers, all along. The median of
// either, when long enough to slow an update, is reported once.
#pragma once

#include <QList>
#include <QtGlobal>

class TAnswerHolds {
public:
    // A hold worth a word: how long, and whether it was the rest of each answer.
    struct THold {
        qint64 Ms = 0;
        bool Rest = false;
    };

    // A new connection: nothing timed yet.
    void Restart();
    // Bytes were written at nowNs; an answer to them is awaited.
    void Asked(qsizetype bytes, qint64 nowNs);
    // Bytes of an answer arrived at nowNs over a line of lineBaud, on a network whose round
    // trip is roundTripUs (negative: unknown). Returns a hold with Ms > 0 once, when the
    // timed answers show one worth saying.
    THold Arrived(qsizetype bytes, qint64 nowNs, int lineBaud, qint64 roundTripUs);

    // Answers timed of each kind, and the median holds beyond which they are said: the
    // README's settings pass an answer on within a few tens of microseconds, ser2net's
    // chardelay holds it some 3 ms, and a held rest waits for the delayed acknowledgement,
    // 40 ms or more (a busy machine's pauses between two pieces stay well below that).
    static constexpr int kTimedAnswers = 8;
    static constexpr qint64 kFirstWorthSayingUs = 2000;
    static constexpr qint64 kRestWorthSayingUs = 20000;

private:
    THold Judge(const QList<qint64>& holdsUs, qint64 worthSayingUs, bool rest);

    qint64 m_askedAtNs = 0; // a write whose first answer bytes are awaited; 0: none
    qsizetype m_askedBytes = 0;
    qint64 m_pieceAtNs = 0; // when the first piece of the current answer arrived
    int m_pieces = 0;       // pieces of data since the last write
    QList<qint64> m_firstHoldsUs;
    QList<qint64> m_restHoldsUs; // the latest answers' only
    bool m_said = false;
};
