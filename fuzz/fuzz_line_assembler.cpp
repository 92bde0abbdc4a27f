// Fuzz target: line assembly of the packet link. The input is a plan of deliveries: each starts
// with a control byte (low 7 bits: chunk length; top bit: deliver the next chunk from inside the
// handler of the next line, as a handler that waits would), followed by the chunk's bytes. The
// lines handed on, in order, and the partial line left over must be those of a plain line
// splitter run over all chunks in the order they were delivered.
#include "FuzzCheck.h"
#include "RxAssembler.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace {

struct TDelivery {
    QByteArray chunk;
    bool nestNext = false;
};

// What the assembler must make of a byte stream: lines at carriage returns, printable bytes
// 0x1F to 0x7F kept, every other byte dropped, a line longer than the limit dropped whole.
struct TPlainSplitter {
    QList<QByteArray> lines;
    QByteArray current;
    bool overlong = false;

    void Feed(const QByteArray& bytes) {
        for (char ch : bytes) {
            const quint8 c = quint8(ch);
            if (c == 0x0D) {
                if (!overlong)
                    lines << current;
                current.clear();
                overlong = false;
            } else if (c >= 0x1F && c <= 0x7F) {
                if (current.size() < TRxAssembler::kLongestLine)
                    current.append(ch);
                else
                    overlong = true;
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TDelivery> plan;
    for (size_t i = 0; i < size;) {
        const quint8 control = data[i++];
        const size_t length = std::min<size_t>(control & 0x7F, size - i);
        plan.push_back({QByteArray(reinterpret_cast<const char*>(data + i), qsizetype(length)),
                        (control & 0x80) != 0});
        i += length;
    }

    TRxAssembler assembler;
    QList<QByteArray> received;
    TPlainSplitter expected;
    size_t next = 0;
    bool nestPending = false;
    int depth = 0;

    auto deliver = [&](size_t index) {
        expected.Feed(plan[index].chunk);
        nestPending = plan[index].nestNext;
        assembler.Receive(plan[index].chunk);
    };
    assembler.OnLine = [&](const QByteArray& line) {
        received << line;
        // A handler that waits lets the next chunk in before it returns.
        if (nestPending && next < plan.size() && depth < 8) {
            nestPending = false;
            ++depth;
            deliver(next++);
            --depth;
        }
    };
    while (next < plan.size())
        deliver(next++);

    FUZZ_CHECK(received == expected.lines);
    if (!expected.overlong)
        FUZZ_CHECK(assembler.RxLine() == expected.current);
    FUZZ_CHECK(assembler.Buffer().Count == 0);
    return 0;
}
