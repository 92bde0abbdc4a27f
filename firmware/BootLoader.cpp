// AVR109 boot-loader sequence. No retries: every time-out and every mismatch ends the upload,
// and the device then stays in its boot loader for the next attempt.
#include "BootLoader.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace {

QByteArray Command(char letter) {
    return QByteArray(1, letter);
}

QByteArray Command(char letter, quint8 operand) {
    QByteArray bytes(1, letter);
    bytes.append(char(operand));
    return bytes;
}

QByteArray Command(char letter, quint8 high, quint8 low) {
    QByteArray bytes = Command(letter, high);
    bytes.append(char(low));
    return bytes;
}

} // namespace

TBootLoader::TBootLoader(TUploadHost& host, TUploadDisplay& display)
    : Host(host), Display(display) {
    ReadBackImage.fill(0xFF);
}

bool TBootLoader::TakeBlockAnswerByte(quint8 b) {
    BlockAnswer.append(char(b));
    // "Y" and the size, high byte first; any other answer is one byte.
    return BlockAnswer.size() == (BlockAnswer.startsWith('Y') ? 3 : 1);
}

void TBootLoader::ReceiveBytes(const QByteArray& chunk) {
    for (char c : chunk) {
        const quint8 b = quint8(c);
        if (LateBlockAnswer) {
            // A loader that never answers "b" leaves the next acknowledgement first.
            if (!(BlockAnswer.isEmpty() && b == 0x0D)) {
                if (TakeBlockAnswerByte(b))
                    LateBlockAnswer = false;
                continue;
            }
            LateBlockAnswer = false;
        }
        if (CommandState == ctBlockSupport) {
            if (b == 0x0D)
                AckReceived = true;
            if (TakeBlockAnswerByte(b))
                CommandState = ctProgramming;
            continue;
        }
        if (CommandState == ctStartProgramming && b == 0x40)
            CommandState = ctProgramming;
        if (b == 0x0D) {
            AckReceived = true;
            // While writing, a carriage return is only ever an acknowledgement.
            if (CommandState == ctProgramming)
                return;
        }
        RxText.append(c);
        if (CommandState == ctRead && RxText.size() == 2) {
            CommandState = ctReadBack;
            // The device sends the high byte first; the low byte belongs at the even offset.
            ReadBackImage[ReadIndex] = quint8(RxText[1]);
            ReadBackImage[quint16(ReadIndex + 1)] = quint8(RxText[0]);
            ReadIndex = quint16(ReadIndex + 2);
            RxText.clear();
        }
        if (CommandState == ctBlockRead && RxText.size() == BlockReadSize) {
            CommandState = ctReadBack;
            // "g" returns the bytes in address order.
            for (int k = 0; k < BlockReadSize; ++k)
                ReadBackImage[quint16(ReadIndex + k)] = quint8(RxText[k]);
            ReadIndex = quint16(ReadIndex + BlockReadSize);
            RxText.clear();
        }
    }
}

void TBootLoader::WaitForEvents() {
    // Blocks until the next chunk or tick arrives; never spins.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TBootLoader::LetEventsRun() {
    QCoreApplication::processEvents();
}

void TBootLoader::ShowWorking(const QString& text) {
    Display.SetMessageColour(ucYellow);
    Display.SetMessageShown(true);
    Display.SetMessageText(text);
}

void TBootLoader::Fail(const QString& text) {
    Display.SetMessageText(text);
    Display.SetMessageColour(ucRed);
    ResetUpload();
}

bool TBootLoader::Send(const QByteArray& bytes) {
    if (Host.WritePortString(bytes) == wrFailed) {
        Fail(SendFailureText);
        return false;
    }
    return true;
}

bool TBootLoader::PortGone() {
    // A device that vanishes while we wait has raised the same port error that the next
    // write would meet; report it now instead of after the whole time-out.
    if (!Host.PortFailed())
        return false;
    Fail(SendFailureText);
    return true;
}

bool TBootLoader::Stopping(TUploadStop at) {
    if (!ShouldStop || !ShouldStop())
        return false;
    StoppedAt = at;
    Fail(QStringLiteral("Update stopped"));
    return true;
}

QString TBootLoader::DeviceStateText() const {
    const QString waits =
        QStringLiteral("; the device waits in its boot loader. A new update brings it back.");
    const QString earlier =
        QStringLiteral("This update erased and wrote nothing, but an earlier one left the flash "
                       "erased") +
        waits;
    switch (Stage) {
    case dsUntouched:
        if (EarlierUpdateErased)
            return earlier;
        return QStringLiteral("Nothing was erased or written: the device keeps its firmware.");
    case dsInBootLoader:
        if (EarlierUpdateErased)
            return earlier;
        return QStringLiteral("Nothing was erased or written") + waits;
    case dsErasing:
        return QStringLiteral("The flash may be erased") + waits;
    case dsWriting:
        // The pages that go out, not the captions' count, which runs one over for an image of
        // whole pages.
        return QStringLiteral("The flash is erased and written up to page %1 of %2")
                   .arg(PagesWritten)
                   .arg(WrittenLength() / FlashPageSize) +
               waits;
    case dsWritten:
        return QStringLiteral("The whole image is written but not verified") + waits;
    case dsMismatch:
        return QStringLiteral("The flash does not hold the image") + waits;
    case dsVerified:
        return QStringLiteral("The image is written and verified, but the device did not get "
                              "the command to leave its boot loader. A new update brings it "
                              "back.");
    case dsBlank:
        return QStringLiteral("The flash reads back blank (all 0xFF), so the device stays in its "
                              "boot loader: it has no firmware to start. An update brings it "
                              "back.");
    case dsDone:
        break;
    }
    return QString();
}

QString TBootLoader::DeviceStateSummary() const {
    const QString back = QStringLiteral(" A new update brings it back.");
    switch (Stage) {
    case dsUntouched:
        if (EarlierUpdateErased)
            return QStringLiteral("Flash erased: the device waits in its boot loader.") + back;
        return QString();
    case dsInBootLoader:
    case dsVerified:
        if (EarlierUpdateErased)
            return QStringLiteral("Flash erased: the device waits in its boot loader.") + back;
        return QStringLiteral("The device waits in its boot loader.") + back;
    case dsErasing:
    case dsWriting:
    case dsWritten:
    case dsMismatch:
    case dsBlank:
        return QStringLiteral("Flash erased: the device waits in its boot loader.") + back;
    case dsDone:
        break;
    }
    return QString();
}

bool TBootLoader::SendAndAck(const QByteArray& bytes) {
    return Send(bytes) && WaitForAck();
}

bool TBootLoader::WaitForAck() {
    AckReceived = false;
    TickCount = 0;
    for (;;) {
        if (AckReceived)
            return true;
        WaitForEvents();
        // Tested before the flag: an acknowledgement that comes with the last tick is late.
        if (TickCount > AckTicks) {
            Fail(QStringLiteral("Upload failed"));
            return false;
        }
        if (PortGone())
            return false;
    }
}

bool TBootLoader::EnterProgrammingMode() {
    if (!Send(Command('P')))
        return false;
    ShowWorking(QStringLiteral("Initializing..."));
    return WaitForAck();
}

bool TBootLoader::ChipErase() {
    Stage = dsErasing;
    if (!Send(Command('e')))
        return false;
    ShowWorking(QStringLiteral("Erasing flash"));
    return WaitForAck();
}

bool TBootLoader::SetAddress(quint16 wordAddress) {
    return SendAndAck(Command('A', quint8(wordAddress >> 8), quint8(wordAddress)));
}

bool TBootLoader::WriteLowByte(quint8 data) {
    return SendAndAck(Command('c', data));
}

bool TBootLoader::WriteHighByte(quint8 data) {
    return SendAndAck(Command('C', data));
}

bool TBootLoader::WritePage() {
    return SendAndAck(Command('m'));
}

bool TBootLoader::LeaveProgrammingMode() {
    return SendAndAck(Command('L'));
}

bool TBootLoader::ReadWord() {
    CommandState = ctRead;
    TickCount = 0;
    if (!Send(Command('R')))
        return false;
    // Any two bytes are the reply; ReceiveBytes moves the state on when both are in.
    return AwaitReadReply(ctRead);
}

bool TBootLoader::AskBlockSupport() {
    RxText.clear();
    BlockAnswer.clear();
    CommandState = ctBlockSupport;
    TickCount = 0;
    if (!Send(Command('b')))
        return false;
    while (CommandState == ctBlockSupport) {
        WaitForEvents();
        if (TickCount > BlockAnswerTicks) {
            // No answer is an answer too: byte mode. One still to come is kept off the next.
            CommandState = ctProgramming;
            LateBlockAnswer = true;
            return true;
        }
        if (PortGone())
            return false;
    }
    return true;
}

bool TBootLoader::WriteBlock(quint32 offset, quint16 size) {
    QByteArray bytes = Command('B', quint8(size >> 8), quint8(size));
    bytes.append('F');
    bytes.append(reinterpret_cast<const char*>(Image.FlashImage.data() + offset), size);
    // One acknowledgement, once the loader has programmed the block.
    return SendAndAck(bytes);
}

bool TBootLoader::ReadBlock(quint16 size) {
    CommandState = ctBlockRead;
    BlockReadSize = size;
    TickCount = 0;
    QByteArray bytes = Command('g', quint8(size >> 8), quint8(size));
    bytes.append('F');
    if (!Send(bytes))
        return false;
    // ReceiveBytes moves the state on once all size bytes are in.
    return AwaitReadReply(ctBlockRead);
}

bool TBootLoader::AwaitReadReply(TCommandType reading) {
    while (CommandState == reading) {
        WaitForEvents();
        if (TickCount > ReadTicks) {
            Fail(QStringLiteral("Read failed"));
            return false;
        }
        if (PortGone())
            return false;
    }
    return true;
}

bool TBootLoader::SendExit() {
    // Nothing is awaited: the device leaves its boot loader and starts its firmware.
    return Host.WritePortString(Command('E')) != wrFailed;
}

bool TBootLoader::ExitBootLoader() {
    if (!SendExit()) {
        ResetUpload();
        return false;
    }
    return true;
}

bool TBootLoader::WaitForAnnouncement() {
    // An answer owed from an earlier update never stands for this one's announcement.
    LateBlockAnswer = false;
    // What the last update left the flash with, for the text of one that ends before erasing.
    if (Stage == dsDone)
        EarlierUpdateErased = false;
    else if (Stage == dsErasing || Stage == dsWriting || Stage == dsWritten ||
             Stage == dsMismatch || Stage == dsBlank)
        EarlierUpdateErased = true;
    Stage = dsUntouched;
    PagesWritten = 0;
    const QString prompt = VerifyOnly
                               ? QStringLiteral("Press Program button on ZT-3 to start the check")
                               : QStringLiteral("Press Program button on ZT-3 to start upload");
    Display.SetMessageColour(ucYellow);
    Display.SetMessageText(prompt);
    Display.SetMessageShown(true);
    Display.PromptUser(prompt);
    CommandState = ctStartProgramming;
    Display.SetBarMaximum(AnnouncementLimit);
    Display.SetProgressCaption(QStringLiteral("Waiting for button press"));
    Display.SetBarColour(ucRed);
    Display.SetProgressShown(true);
    TickCount = 0;
    // An adapter pulled now would otherwise only show when the time has run out.
    SendFailureText = QStringLiteral("Com Port closed");
    while (CommandState != ctProgramming) {
        WaitForEvents();
        Display.SetBarValue(TickCount);
        if (CommandState != ctProgramming && Stopping(usBeforeWrite))
            return false;
        if (TickCount > AnnouncementLimit) {
            Fail(QStringLiteral("Failed to enter program mode"));
            return false;
        }
        if (CommandState != ctProgramming && PortGone())
            return false;
    }
    Stage = dsInBootLoader;
    return true;
}

QString TBootLoader::TransferModeFromAnswer() {
    BlockSize = 0;
    if (LateBlockAnswer)
        return QStringLiteral("Byte mode: the boot loader did not answer the question for "
                              "block mode (b) within half a second");
    if (!BlockAnswer.startsWith('Y')) {
        const quint8 answer = quint8(BlockAnswer.at(0));
        const QString shown = answer > 0x20 && answer < 0x7F
                                  ? QStringLiteral("\"%1\"").arg(QChar(answer))
                                  : QStringLiteral("0x%1").arg(answer, 2, 16, QLatin1Char('0'));
        return answer == 'N'
                   ? QStringLiteral("Byte mode: the boot loader has no block mode (it answered "
                                    "\"N\" to b)")
                   : QStringLiteral("Byte mode: the boot loader does not know the question for "
                                    "block mode (it answered %1 to b)")
                         .arg(shown);
    }
    const int offered = (quint8(BlockAnswer.at(1)) << 8) | quint8(BlockAnswer.at(2));
    // Whole words, and never more than a page.
    const int used = std::min(offered, FlashPageSize) & ~1;
    if (used < 2)
        return QStringLiteral("Byte mode: the boot loader offers blocks of %1 bytes, too few "
                              "for a word")
            .arg(offered);
    BlockSize = quint16(used);
    if (used == offered)
        return QStringLiteral("Block mode: the boot loader takes blocks of %1 bytes").arg(used);
    return QStringLiteral("Block mode: the boot loader offers blocks of %1 bytes; %2 are used")
        .arg(offered)
        .arg(used);
}

bool TBootLoader::ChooseTransferMode() {
    BlockSize = 0;
    LateBlockAnswer = false;
    if (!BlockModeAllowed)
        return true;
    SendFailureText = QStringLiteral("Com Port closed");
    if (!AskBlockSupport())
        return false;
    const QString why = TransferModeFromAnswer();
    Display.ShowTransferMode(BlockSize != 0, why);
    return true;
}

bool TBootLoader::ReadPage() {
    if (BlockSize == 0) {
        for (int word = 0; word < FlashPageSize / 2; ++word)
            if (!ReadWord())
                return false;
        return true;
    }
    for (int at = 0; at < FlashPageSize; at += BlockSize)
        if (!ReadBlock(quint16(std::min(int(BlockSize), FlashPageSize - at))))
            return false;
    return true;
}

bool TBootLoader::ReadOldFlash() {
    OldFlashRead = false;
    if (!KeepOldFlash)
        return true;
    SendFailureText = QStringLiteral("Upload failed");
    ReadBackImage.fill(0xFF);
    CommandState = ctRead;
    if (!SetAddress(0))
        return false;
    constexpr int pages = FlashSize / FlashPageSize;
    Display.SetBarValue(0);
    Display.SetBarMaximum(pages);
    Display.SetBarColour(ucGreen);
    Display.SetProgressCaption(QStringLiteral("Reading the old firmware"));
    Display.SetMessageColour(ucYellow);
    Display.SetMessageShown(true);
    RxText.clear();
    ReadIndex = 0;
    for (int page = 0; page < pages; ++page) {
        if (Stopping(usBeforeWrite))
            return false;
        Display.SetBarValue(page);
        Display.SetMessageText(QStringLiteral("Reading page %1 of %2").arg(page).arg(pages));
        if (!ReadPage())
            return false;
    }
    Display.SetBarValue(pages);
    OldFlash = ReadBackImage;
    if (!KeepOldFlash(OldFlash)) {
        NotSaved = true;
        Fail(QStringLiteral("Old firmware not saved"));
        return false;
    }
    OldFlashRead = true;
    // Writing again: a carriage return is an acknowledgement and nothing else.
    CommandState = ctProgramming;
    RxText.clear();
    return true;
}

bool TBootLoader::WritePageByBytes(quint32& offset, quint16& page) {
    if (!SetAddress(0))
        return false;
    const quint16 pageWordAddress = quint16(offset / 2);
    Display.SetMessageText(QStringLiteral("Writing page %1 of %2").arg(page).arg(Image.PageCount));
    for (int word = 0; word < FlashPageSize / 2; ++word) {
        if (!WriteLowByte(Image.FlashImage[offset]))
            return false;
        ++offset;
        if (!WriteHighByte(Image.FlashImage[offset]))
            return false;
        ++offset;
    }
    ++page;
    Display.SetBarValue(page);
    return SetAddress(pageWordAddress) && WritePage();
}

bool TBootLoader::WritePageInBlocks(quint32& offset, quint16& page) {
    Display.SetMessageText(QStringLiteral("Writing page %1 of %2").arg(page).arg(Image.PageCount));
    for (int at = 0; at < FlashPageSize;) {
        const quint16 size = quint16(std::min(int(BlockSize), FlashPageSize - at));
        if (!WriteBlock(offset, size))
            return false;
        offset += size;
        at += size;
    }
    ++page;
    Display.SetBarValue(page);
    return true;
}

bool TBootLoader::ProgramDevice() {
    SendFailureText = QStringLiteral("Com Port closed");
    Display.SetBarValue(0);
    Display.SetBarMaximum(Image.PageCount);
    Display.SetBarColour(ucGreen);
    Display.SetProgressCaption(QStringLiteral("Writing data"));
    Display.SetProgressShown(true);

    if (!EnterProgrammingMode() || !ChipErase())
        return false;

    Display.SetBarValue(0);
    quint32 offset = 0;
    quint16 page = 0;
    PagesWritten = 0;
    Stage = dsWriting;
    // "B" moves the address on by itself: it is set once, where the image starts.
    if (BlockSize != 0 && Image.ImageLength > 0 && !SetAddress(0))
        return false;
    // Whole pages always: bytes past ImageLength go out as their fill value 0xFF.
    while (offset < Image.ImageLength) {
        if (Stopping(usWriting))
            return false;
        if (!(BlockSize == 0 ? WritePageByBytes(offset, page) : WritePageInBlocks(offset, page)))
            return false;
        PagesWritten = page;
    }
    if (!LeaveProgrammingMode())
        return false;
    Stage = dsWritten;
    return true;
}

bool TBootLoader::ReadBackAndVerify() {
    SendFailureText = QStringLiteral("Upload failed");
    // A check whose flash was read whole for keeping has nothing left to read: nothing was
    // written since.
    const bool readAlready = VerifyOnly && OldFlashRead;
    if (!readAlready) {
        ReadBackImage.fill(0xFF);
        CommandState = ctRead;
        if (!SetAddress(0))
            return false;

        Display.SetBarValue(0);
        Display.SetBarMaximum(Image.PageCount);
        Display.SetProgressCaption(QStringLiteral("Reading back data"));
        Display.SetMessageColour(ucYellow);
        Display.SetMessageShown(true);

        RxText.clear();
        ReadIndex = 0;
        quint16 page = 0;
        // Counted apart from the wrapping ReadIndex, so an image reaching 0xFFFF still ends.
        for (quint32 offset = 0; offset < WrittenLength(); offset += FlashPageSize) {
            if (Stopping(usReadingBack))
                return false;
            Display.SetBarValue(page);
            Display.SetMessageText(
                QStringLiteral("Reading page %1 of %2").arg(page).arg(Image.PageCount));
            if (!ReadPage())
                return false;
            ++page;
        }
        // A stop asked for during the last page is honoured too, before the device is let go.
        if (Stopping(usReadingBack))
            return false;
    } else {
        ReadBackImage = OldFlash;
    }

    Display.SetMessageText(QStringLiteral("Verifying data..."));
    LetEventsRun();
    // Every byte written is compared, the fill after the image's last byte included: a page
    // that the device programmed wrongly there is as broken as one wrong inside the image.
    const int verifyLength = int(WrittenLength());
    Display.SetBarValue(0);
    Display.SetBarMaximum(verifyLength);
    Display.SetProgressCaption(QStringLiteral("Verifying data"));
    for (int i = 0; i < verifyLength; ++i) {
        Display.SetBarValue(i);
        if ((i + 1) % 51 == 0)
            LetEventsRun();
        if (Image.FlashImage[i] != ReadBackImage[i]) {
            if (!VerifyOnly) {
                Stage = dsMismatch;
            } else {
                // Nothing was changed: the device goes back to its firmware, as after a check
                // that matched. A write that fails here leaves it waiting, as the stage says.
                Differs = true;
                if (ReadBackBlank())
                    Stage = dsBlank;
                else if (SendExit())
                    Stage = dsUntouched;
            }
            Fail(QStringLiteral("Verification failed at ") +
                 QString::number(i, 16).rightJustified(4, QLatin1Char('0')).toUpper());
            return false;
        }
    }

    if (!VerifyOnly)
        Stage = dsVerified;
    if (!ExitBootLoader())
        return false;
    Stage = dsDone;
    ResetUpload();
    Display.SetMessageColour(ucBrightGreen);
    Display.SetMessageText(VerifyOnly ? QStringLiteral("The flash holds the image")
                                      : QStringLiteral("Update complete"));
    return true;
}

TUpdateOutcome TBootLoader::StartUpdate(const QString& path, bool fileChosen) {
    StoppedAt = usNone;
    Differs = false;
    if (!Host.PortIsOpen()) {
        Display.ShowStartError(QStringLiteral("No COM port open"));
        return uoNotStarted;
    }
    // The port is held, but what it led to is gone: nothing would reach the device.
    if (Host.PortGone()) {
        Display.ShowStartError(QStringLiteral("No COM port open: the device's port is gone"));
        return uoNotStarted;
    }
    if (const QString fixed = Host.FixedSpeedReason(); !fixed.isEmpty()) {
        Display.ShowStartError(fixed);
        return uoNotStarted;
    }
    Display.SetMessageShown(false);
    if (!fileChosen) {
        Display.ShowStartError(QStringLiteral("No HEX file loaded"));
        return uoNotStarted;
    }
    // The whole file is read and judged before the port is taken over: a refused file changes
    // nothing, and a long file with a fault near its end never holds the line in program mode.
    // No events run meanwhile (the progress group is still hidden, and at most 4 MiB are read):
    // outside program mode the port list and the close button would be open to the user.
    Display.SetFirmwareEnabled(false);
    Display.SetProgressCaption(QStringLiteral("Processing file"));
    Display.SetBarValue(0);

    THexLoadFeedback feedback;
    feedback.SetLineCount = [this](int count) { Display.SetBarMaximum(std::max(count, 1)); };
    feedback.SetLineIndex = [this](int index) { Display.SetBarValue(index); };
    const THexLoadResult loaded = LoadHexFile(path, Image, feedback);
    switch (loaded.kind) {
    case THexLoadResult::Missing:
        Display.ShowFileNotFound(path);
        RefuseFile(QStringLiteral("File not found"));
        return uoRefused;
    case THexLoadResult::Refused:
        RefuseFile(loaded.reason);
        return uoRefused;
    case THexLoadResult::Loaded:
        break;
    }
    Host.SetProgramMode(true);
    NotSaved = false;
    if (RunUpload())
        return uoComplete;
    if (Differs)
        return uoDiffers;
    if (NotSaved)
        return uoNotSaved;
    return StoppedAt != usNone ? uoStopped : uoFailed;
}

quint32 TBootLoader::WrittenLength() const {
    return (quint32(Image.ImageLength) + FlashPageSize - 1) / FlashPageSize * FlashPageSize;
}

bool TBootLoader::ReadBackBlank() const {
    const quint32 length = WrittenLength();
    for (quint32 i = 0; i < length; ++i)
        if (ReadBackImage[quint16(i)] != 0xFF)
            return false;
    return true;
}

bool TBootLoader::RunUpload() {
    return WaitForAnnouncement() && ChooseTransferMode() && ReadOldFlash() &&
           (VerifyOnly || ProgramDevice()) && ReadBackAndVerify();
}

void TBootLoader::RefuseFile(const QString& reason) {
    // What ResetUpload shows, without touching the port.
    Display.SetMessageText(reason);
    Display.SetMessageColour(ucRed);
    Display.SetProgressShown(false);
    Display.SetBarValue(0);
    Display.SetMessageShown(true);
    Display.SetFirmwareEnabled(true);
}

void TBootLoader::ResetUpload() {
    CommandState = ctNone;
    Display.SetProgressShown(false);
    Display.SetBarValue(0);
    Display.SetMessageShown(true);
    Host.SetProgramMode(false);
    Display.SetFirmwareEnabled(true);
}
