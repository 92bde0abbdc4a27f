// Nested deliveries over a real pseudo-terminal: a line handler that waits receives the next
// chunk inside it while the ring still holds most of the outer one. Together they exceed the
// ring; every line must still arrive whole and in order.
#include "DeviceLink.h"
#include "PtyPair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtTest>

namespace {

// Lines "0000000000" ... of 11 bytes each, numbered from first on.
QByteArray NumberedLines(int first, int count) {
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += QByteArray::number(i).rightJustified(10, '0') + '\r';
    return bytes;
}

// Writes all of bytes; where the pseudo-terminal is full, lets the link read meanwhile.
void WriteAll(TPtyPair& pty, QByteArray bytes) {
    QDeadlineTimer guard(10000);
    while (!bytes.isEmpty() && !guard.hasExpired()) {
        bytes.remove(0, pty.WriteSome(bytes));
        if (!bytes.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

} // namespace

class TestNestedDelivery : public QObject {
    Q_OBJECT
private slots:
    void linesKeepOrderAcrossNestedDeliveries();
};

void TestNestedDelivery::linesKeepOrderAcrossNestedDeliveries() {
    // 900 lines are 9,900 bytes: each batch fits the pseudo-terminal's buffer and is read in
    // one delivery; two of them together overrun the 16 KiB ring.
    constexpr int batch = 900;
    TPtyPair pty;
    TDeviceLink link;
    link.Serial.SetDevice(pty.SlavePath());
    QString error;
    QVERIFY2(link.Serial.Open(&error), qPrintable(error));

    QList<QByteArray> got;
    bool nested = false;
    link.OnLine = [&](const QByteArray& line) {
        got << line;
        if (nested)
            return;
        nested = true;
        // The first line's handler waits, as the connect sequence does, while the next batch
        // arrives.
        WriteAll(pty, NumberedLines(batch, batch));
        QDeadlineTimer guard(10000);
        while (got.size() < 2 * batch && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    WriteAll(pty, NumberedLines(0, batch));
    QDeadlineTimer guard(10000);
    while (got.size() < 2 * batch && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    QCOMPARE(got.size(), 2 * batch);
    for (int i = 0; i < 2 * batch; ++i)
        QCOMPARE(got[i], QByteArray::number(i).rightJustified(10, '0'));
    QCOMPARE(link.Receiver().RxLine(), QByteArray());
}

QTEST_GUILESS_MAIN(TestNestedDelivery)
#include "tst_nesteddelivery.moc"
