// How long a serial server holds the device's answers, from the times at which they arrive:
// the boot loader's read-back of a word (one byte asked, two answered) at 19,200 baud, timed
// as each kind of server passes it on.
#include "AnswerHolds.h"

#include <QtTest>

namespace {

constexpr int kBaud = 19200;
constexpr qint64 kByteUs = 10 * 1000000LL / kBaud; // 520 us on the wire

} // namespace

class TestAnswerHolds : public QObject {
    Q_OBJECT
private slots:
    void answersTimed_data();
    void answersTimed();
};

void TestAnswerHolds::answersTimed_data() {
    QTest::addColumn<int>("before"); // answers passed on at once before the timed ones
    QTest::addColumn<int>("answers");
    QTest::addColumn<qint64>("roundTripUs");
    QTest::addColumn<qint64>("firstHoldUs"); // beyond the line's time and the round trip
    QTest::addColumn<bool>("inTwoPieces");
    QTest::addColumn<qint64>("restHoldUs"); // the second piece's, beyond its line time
    QTest::addColumn<bool>("flushBetween");
    QTest::addColumn<qint64>("saidMs"); // 0: nothing said
    QTest::addColumn<bool>("saidRest");

    QTest::newRow("both bytes at once")
        << 0 << 8 << 50LL << 40LL << false << 0LL << false << 0LL << false;
    QTest::newRow("each byte at once")
        << 0 << 8 << 50LL << 40LL << true << 60LL << false << 0LL << false;
    QTest::newRow("a long round trip is the network's")
        << 0 << 8 << 30000LL << 100LL << true << 80LL << false << 0LL << false;
    QTest::newRow("chardelay") << 0 << 8 << 50LL << 3000LL << false << 0LL << false << 3LL << false;
    QTest::newRow("Nagle holds the rest")
        << 0 << 8 << 50LL << 40LL << true << 42000LL << false << 42LL << true;
    QTest::newRow("a flush between the pieces")
        << 0 << 8 << 50LL << 40LL << true << 42000LL << true << 42LL << true;
    QTest::newRow("the rest held once answers follow closely")
        << 8 << 8 << 50LL << 40LL << true << 42000LL << false << 42LL << true;
    QTest::newRow("a busy machine's pauses")
        << 0 << 8 << 50LL << 40LL << true << 9000LL << false << 0LL << false;
    QTest::newRow("too few answers to tell")
        << 0 << 7 << 50LL << 3000LL << true << 42000LL << false << 0LL << false;
}

void TestAnswerHolds::answersTimed() {
    QFETCH(int, before);
    QFETCH(int, answers);
    QFETCH(qint64, roundTripUs);
    QFETCH(qint64, firstHoldUs);
    QFETCH(bool, inTwoPieces);
    QFETCH(qint64, restHoldUs);
    QFETCH(bool, flushBetween);
    QFETCH(qint64, saidMs);
    QFETCH(bool, saidRest);

    TAnswerHolds holds;
    holds.Restart();
    qint64 nowUs = 1000;
    QList<TAnswerHolds::THold> said;
    const auto arrived = [&](qsizetype bytes) {
        const TAnswerHolds::THold hold = holds.Arrived(bytes, nowUs * 1000, kBaud, roundTripUs);
        if (hold.Ms > 0)
            said << hold;
    };
    // Once enough answers are timed, as many again that are not held: what was said is said
    // once, and what was not is not said later.
    const int all = before + (answers < TAnswerHolds::kTimedAnswers ? answers : answers * 2);
    for (int i = 0; i < all; ++i) {
        const bool timed = i >= before && i < before + answers;
        holds.Asked(1, nowUs * 1000);
        const qsizetype firstBytes = inTwoPieces ? 1 : 2;
        nowUs += (1 + firstBytes) * kByteUs + roundTripUs + (timed ? firstHoldUs : 0);
        arrived(firstBytes);
        if (inTwoPieces) {
            if (flushBetween)
                holds.Asked(0, nowUs * 1000);
            nowUs += kByteUs + (timed ? restHoldUs : 0);
            arrived(1);
        }
        nowUs += 5000; // the program's turn before the next request
    }
    if (saidMs == 0) {
        QVERIFY2(said.isEmpty(), qPrintable(QString("said %1 ms").arg(said.value(0).Ms)));
        return;
    }
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.first().Ms, saidMs);
    QCOMPARE(said.first().Rest, saidRest);
}

QTEST_APPLESS_MAIN(TestAnswerHolds)
#include "tst_answerholds.moc"
