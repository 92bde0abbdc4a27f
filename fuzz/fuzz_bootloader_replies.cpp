// Fuzz target: what the boot-loader dialogue makes of received bytes, from any state. Input:
// the state, the read position, the acknowledgement flag, up to three bytes already held,
// whether the answer to "b" is still owed and the size of a block read, then chunks (a length
// byte, then the bytes). Received bytes may only move the state from "start programming" to
// "programming" (on 0x40), from "read" to "read back" (on the second byte of a reply), from
// "block support" to "programming" (the answer to "b" complete) and from "block read" to "read
// back" (the block's last byte), set the acknowledgement on a carriage return (but never on
// one inside a late answer to "b"), and write the read-back image at the offsets of each
// completed read; the image to program never changes.
#include "BootLoader.h"
#include "FuzzCheck.h"

#include <QByteArray>

namespace {

class TNoHost : public TUploadHost {
public:
    void SetProgramMode(bool) override {}
    bool PortIsOpen() override { return true; }
    TWriteResult WritePortString(const QByteArray&) override { return wrWritten; }
};

class TNoDisplay : public TUploadDisplay {
public:
    void SetMessageText(const QString&) override {}
    void SetMessageColour(TUploadColour) override {}
    void SetMessageShown(bool) override {}
    void SetProgressCaption(const QString&) override {}
    void SetProgressShown(bool) override {}
    void SetBarMaximum(int) override {}
    void SetBarValue(int) override {}
    void SetBarColour(TUploadColour) override {}
    void SetFirmwareEnabled(bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    static TNoHost host;
    static TNoDisplay display;
    static TBootLoader loader(host, display);

    loader.CommandState = TCommandType(data[0] % (ctBlockRead + 1));
    loader.ReadIndex = quint16(data[1] << 8 | data[2]);
    loader.AckReceived = (data[3] & 1) != 0;
    const size_t held = std::min<size_t>((data[3] >> 1) & 3, size - 4);
    loader.RxText = QByteArray(reinterpret_cast<const char*>(data + 4), qsizetype(held));
    loader.LateBlockAnswer = (data[3] & 8) != 0;
    loader.BlockAnswer.clear();
    loader.BlockReadSize = 1 + (data[3] >> 4);
    loader.ReadBackImage.fill(0xA5);
    loader.Image.FlashImage.fill(0x5A);
    // The read-back image as it must be: changed only where a read completed.
    static TFlashBytes expected;
    expected.fill(0xA5);

    for (size_t i = 4 + held; i < size;) {
        const size_t wanted = data[i++];
        const size_t length = std::min(wanted, size - i);
        const QByteArray chunk(reinterpret_cast<const char*>(data + i), qsizetype(length));
        i += length;

        const TCommandType state = loader.CommandState;
        const quint16 readIndex = loader.ReadIndex;
        const bool ackBefore = loader.AckReceived;
        const bool lateBefore = loader.LateBlockAnswer;
        loader.ReceiveBytes(chunk);

        const TCommandType now = loader.CommandState;
        FUZZ_CHECK(
            now == state ||
            (state == ctStartProgramming && now == ctProgramming && chunk.contains('\x40')) ||
            (state == ctRead && now == ctReadBack) ||
            (state == ctBlockSupport && now == ctProgramming) ||
            (state == ctBlockRead && now == ctReadBack));
        if (lateBefore)
            FUZZ_CHECK(!loader.AckReceived || ackBefore || chunk.contains('\r'));
        else
            FUZZ_CHECK(loader.AckReceived == (ackBefore || chunk.contains('\r')));
        FUZZ_CHECK(!loader.LateBlockAnswer || lateBefore);
        if (state == ctRead && now == ctReadBack) {
            FUZZ_CHECK(loader.ReadIndex == quint16(readIndex + 2));
            expected[readIndex] = loader.ReadBackImage[readIndex];
            expected[quint16(readIndex + 1)] = loader.ReadBackImage[quint16(readIndex + 1)];
        } else if (state == ctBlockRead && now == ctReadBack) {
            FUZZ_CHECK(loader.ReadIndex == quint16(readIndex + loader.BlockReadSize));
            for (int k = 0; k < loader.BlockReadSize; ++k)
                expected[quint16(readIndex + k)] = loader.ReadBackImage[quint16(readIndex + k)];
        } else {
            FUZZ_CHECK(loader.ReadIndex == readIndex);
        }
    }
    FUZZ_CHECK(loader.ReadBackImage == expected);
    static const TFlashBytes imageBefore = [] {
        TFlashBytes bytes;
        bytes.fill(0x5A);
        return bytes;
    }();
    FUZZ_CHECK(loader.Image.FlashImage == imageBefore);
    return 0;
}
