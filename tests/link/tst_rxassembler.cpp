// Line assembly: chunks in, lines out, in order, whatever the chunks look like.
#include "RxAssembler.h"

#include <QtTest>

class TestRxAssembler : public QObject {
    Q_OBJECT
private slots:
    void assembly_data();
    void assembly();
    void oversizedDelivery();
    void nestedDeliveryKeepsOrderAndPartialLine();
    void nestedDeliveriesKeepEveryByteInOrder_data();
    void nestedDeliveriesKeepEveryByteInOrder();
    void endlessLineIsDroppedWhole();
};

using Chunks = QList<QByteArray>;

void TestRxAssembler::assembly_data() {
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("pending");
    QTest::newRow("two whole and a beginning")
        << Chunks{"AB\rCD\rEF"} << QList<QByteArray>{"AB", "CD"} << QByteArray("EF");
    QTest::newRow("across deliveries") << Chunks{"[T87R", "0029H00", "M02]\r"}
                                       << QList<QByteArray>{"[T87R0029H00M02]"} << QByteArray();
    QTest::newRow("CR LF") << Chunks{"AB\r\nCD\r\n"} << QList<QByteArray>{"AB", "CD"}
                           << QByteArray();
    QTest::newRow("empty line") << Chunks{"\r"} << QList<QByteArray>{""} << QByteArray();
    QTest::newRow("0x1F and 0x7F kept, 0x1E and 0x80 dropped")
        << Chunks{QByteArray("a\x1f\x1e\x7f\x80z\r")} << QList<QByteArray>{QByteArray("a\x1f\x7fz")}
        << QByteArray();
    QTest::newRow("control and high bytes dropped")
        << Chunks{QByteArray("\x00\x01X\xff\xfe\x0a\r", 7)} << QList<QByteArray>{"X"}
        << QByteArray();
}

void TestRxAssembler::assembly() {
    QFETCH(Chunks, chunks);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, pending);
    TRxAssembler rx;
    QList<QByteArray> got;
    rx.OnLine = [&](const QByteArray& line) { got << line; };
    for (const QByteArray& chunk : chunks)
        rx.Receive(chunk);
    QCOMPARE(got, lines);
    QCOMPARE(rx.RxLine(), pending);
    QCOMPARE(int(rx.Buffer().Count), 0);
}

void TestRxAssembler::oversizedDelivery() {
    // 3000 numbered lines of 11 bytes: twice the ring in one delivery.
    QByteArray chunk;
    for (int i = 0; i < 3000; ++i)
        chunk += QByteArray::number(i).rightJustified(10, '0') + '\r';
    QVERIFY(chunk.size() > 2 * TRxBuffer::kSize);
    TRxAssembler rx;
    QList<QByteArray> got;
    rx.OnLine = [&](const QByteArray& line) { got << line; };
    rx.Receive(chunk);
    QCOMPARE(got.size(), 3000);
    for (int i = 0; i < 3000; ++i)
        QCOMPARE(got[i].toInt(), i);
}

void TestRxAssembler::nestedDeliveryKeepsOrderAndPartialLine() {
    // The handler of the first line receives more data while it runs, as a handler that waits
    // does; that data is decoded at once, and a partial line it brings is kept for later.
    TRxAssembler rx;
    QList<QByteArray> got;
    rx.OnLine = [&](const QByteArray& line) {
        got << line;
        if (line == "FIRST")
            rx.Receive("NESTED\rPART");
        got << "end of " + line;
    };
    rx.Receive("FIRST\rSECOND\r");
    // Arrival order holds: SECOND was in the ring before the nested chunk came.
    QCOMPARE(got, (QList<QByteArray>{"FIRST", "SECOND", "end of SECOND", "NESTED", "end of NESTED",
                                     "end of FIRST"}));
    QCOMPARE(rx.RxLine(), QByteArray("PART"));
    rx.Receive("TAIL\r");
    QCOMPARE(got.last(), QByteArray("end of PARTTAIL"));
}

namespace {

// Lines "0000000000" ... of 11 bytes each, numbered from first on.
QByteArray NumberedLines(int first, int count) {
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += QByteArray::number(i).rightJustified(10, '0') + '\r';
    return bytes;
}

} // namespace

void TestRxAssembler::nestedDeliveriesKeepEveryByteInOrder_data() {
    // Lines are 11 bytes: 1500 lines fill the 16 KiB ring.
    QTest::addColumn<int>("outerLines");
    QTest::addColumn<int>("nestAt");      // the handler of this outer line receives more
    QTest::addColumn<int>("nestedLines"); // delivered inside that handler
    QTest::addColumn<int>("innerLines");  // delivered inside the first nested line's handler
    QTest::newRow("both together past the ring") << 1000 << 0 << 1000 << 0;
    QTest::newRow("outer past the ring, nested early") << 3000 << 10 << 200 << 0;
    QTest::newRow("outer past the ring, nested in its second piece") << 3000 << 1600 << 200 << 0;
    QTest::newRow("nested past the ring") << 100 << 50 << 3000 << 0;
    QTest::newRow("a delivery inside a nested one") << 1000 << 3 << 1000 << 1000;
    QTest::newRow("small, as usual") << 3 << 0 << 2 << 1;
}

void TestRxAssembler::nestedDeliveriesKeepEveryByteInOrder() {
    QFETCH(int, outerLines);
    QFETCH(int, nestAt);
    QFETCH(int, nestedLines);
    QFETCH(int, innerLines);
    TRxAssembler rx;
    QList<int> got;
    QList<QByteArray> spoilt;
    rx.OnLine = [&](const QByteArray& line) {
        bool number = false;
        got << line.toInt(&number);
        if (!number || line.size() != 10)
            spoilt << line;
        if (got.last() == nestAt)
            rx.Receive(NumberedLines(outerLines, nestedLines));
        if (got.last() == outerLines && innerLines > 0)
            rx.Receive(NumberedLines(outerLines + nestedLines, innerLines));
    };
    rx.Receive(NumberedLines(0, outerLines));

    QCOMPARE(spoilt, QList<QByteArray>());
    const int total = outerLines + nestedLines + innerLines;
    QCOMPARE(got.size(), total);
    // Every line in the order its bytes arrived: the rest of the outer chunk before the nested
    // one, the nested one before the delivery inside it.
    for (int i = 0; i < total; ++i)
        QCOMPARE(got[i], i);
    QCOMPARE(int(rx.Buffer().Count), 0);
    QCOMPARE(rx.RxLine(), QByteArray());
}

void TestRxAssembler::endlessLineIsDroppedWhole() {
    TRxAssembler rx;
    QList<QByteArray> got;
    rx.OnLine = [&](const QByteArray& line) { got << line; };
    const QByteArray noise(TRxAssembler::kLongestLine + 5000, 'x');
    rx.Receive(noise);
    QVERIFY(rx.RxLine().size() <= TRxAssembler::kLongestLine);
    rx.Receive("\rGOOD\r");
    QCOMPARE(got, QList<QByteArray>{"GOOD"});
}

QTEST_APPLESS_MAIN(TestRxAssembler)
#include "tst_rxassembler.moc"
