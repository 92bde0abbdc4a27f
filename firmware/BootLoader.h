// The dialogue with the device's AVR109 boot loader: announcement wait, write, read-back and
// verification of the flash image, driven from the UI thread by received chunks and ticks.
#pragma once

#include "HexImage.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// Colours of the page, as 0xRRGGBB.
enum TUploadColour : quint32 {
    ucYellow = 0xFFFF00,      // working
    ucRed = 0xFF0000,         // failed; also the bar while waiting for the device
    ucGreen = 0x008000,       // the bar from the write phase on
    ucBrightGreen = 0x00FF00, // succeeded
};

enum TCommandType : qint32 {
    ctNone,
    ctAddress,
    ctLowDataByte,
    ctHighDataByte,
    ctSignature,
    ctLockBits,
    ctWriteDataMemory,
    ctWriteLockBits,
    ctSetDeviceType,
    ctRead,
    ctReadBack,
    ctStartProgramming,
    ctProgramming,
    // Block mode, which only kq6ctl asks for: the answer to "b" is awaited, then a "g" reply of
    // BlockReadSize bytes.
    ctBlockSupport,
    ctBlockRead,
};

enum TWriteResult { wrWritten, wrNotOpen, wrFailed };

// The main window's side: the port and the rest of the window during program mode.
class TUploadHost {
public:
    virtual ~TUploadHost() = default;
    // On: disable gbComm and ConfigPages, port to 19200 baud. Off: the reverse, 57600 baud.
    virtual void SetProgramMode(bool on) = 0;
    virtual bool PortIsOpen() = 0;
    // wrNotOpen writes nothing and is not an error here: the wait that follows times out.
    // wrFailed means the write raised an error.
    virtual TWriteResult WritePortString(const QByteArray& bytes) = 0;
    // True once the port has failed under the upload (the adapter was unplugged): a write
    // of nothing then fails as any write would, without a byte reaching the line.
    virtual bool PortFailed() { return WritePortString(QByteArray()) == wrFailed; }
    // Why the line cannot carry the boot loader's dialogue (its speed cannot be switched, or
    // it does not carry every byte value unchanged: the line decides, TSerialPort's
    // UpdateRefusal); empty when it can. An update is then refused before anything is sent.
    virtual QString FixedSpeedReason() { return QString(); }
    // True while the port is still held but its device has gone away (the adapter pulled out,
    // the server gone): an update is refused before anything begins.
    virtual bool PortGone() { return false; }
};

// The firmware page's display elements that the sequence drives.
class TUploadDisplay {
public:
    virtual ~TUploadDisplay() = default;
    virtual void SetMessageText(const QString& text) = 0;
    virtual void SetMessageColour(TUploadColour colour) = 0;
    virtual void SetMessageShown(bool shown) = 0;
    virtual void SetProgressCaption(const QString& caption) = 0;
    virtual void SetProgressShown(bool shown) = 0;
    virtual void SetBarMaximum(int maximum) = 0;
    virtual void SetBarValue(int value) = 0;
    virtual void SetBarColour(TUploadColour colour) = 0;
    virtual void SetFirmwareEnabled(bool enabled) = 0;
    // What the user must do now (press the Program button), shown besides the message line.
    virtual void PromptUser(const QString& text) { (void)text; }
    // A refusal before anything happens ("No COM port open", "No HEX file loaded").
    virtual void ShowStartError(const QString& text) { (void)text; }
    // The chosen file is not there (before the red "File not found").
    virtual void ShowFileNotFound(const QString& path) { (void)path; }
    // Which transfer the boot loader's answer chose (whole blocks or not), and why (block mode
    // asked for only).
    virtual void ShowTransferMode(bool blocks, const QString& why) {
        (void)blocks;
        (void)why;
    }
};

// How a firmware update ended.
enum TUpdateOutcome {
    uoNotStarted, // refused before the port was touched: no port, no file chosen
    uoRefused,    // the file cannot go to the device; nothing was sent
    uoFailed,     // the dialogue with the boot loader failed
    uoStopped,    // stopped on request at a safe point (see TUploadStop)
    uoDiffers,    // VerifyOnly: the flash was read whole and does not hold the image
    uoNotSaved,   // KeepOldFlash refused the old flash: nothing was erased or written
    uoComplete,   // "Update complete"
};

// How far the device has come in an update: what a failure or a stop leaves it with.
enum TDeviceStage {
    dsUntouched,    // no announcement: the device runs its firmware as before
    dsInBootLoader, // announced, nothing erased or written
    dsErasing,      // the erase was sent
    dsWriting,      // erased, whole pages written up to PagesWritten
    dsWritten,      // the whole image written, not yet verified
    dsMismatch,     // written, and the read-back differs
    dsVerified,     // written and verified; only the command to leave the boot loader is missing
    dsDone,         // "Update complete": the device runs its new firmware
    dsBlank,        // VerifyOnly: the flash reads back blank, and the boot loader keeps the device
};

// Where a stopped update left the device.
enum TUploadStop {
    usNone,
    usBeforeWrite, // no announcement yet: nothing was erased or written
    usWriting,     // erased and written up to a page boundary; still in the boot loader
    usReadingBack, // the whole image written, not verified; still in the boot loader
};

class TBootLoader {
public:
    TBootLoader(TUploadHost& host, TUploadDisplay& display);

    // The image to program; LoadHexFile fills it.
    THexImage Image;

    TCommandType CommandState = ctNone;
    QByteArray RxText;
    bool AckReceived = false;
    qint32 TickCount = 0;
    TFlashBytes ReadBackImage;
    quint16 ReadIndex = 0;

    // Called by the main window.
    bool IsUploading() const { return CommandState != ctNone; }
    void ReceiveBytes(const QByteArray& chunk);
    void TimerTick() { ++TickCount; }

    // The Start button: the refusals, the whole HEX file, then program mode and RunUpload.
    // fileChosen false is "No HEX file loaded".
    TUpdateOutcome StartUpdate(const QString& path, bool fileChosen = true);

    // Asked at the safe points of an upload (each tick of the announcement wait, each page
    // boundary); true stops the upload there, with "Update stopped" and StoppedAt set.
    std::function<bool()> ShouldStop;
    TUploadStop StoppedAt = usNone;
    // Pages written when the write phase stopped.
    quint16 PagesWritten = 0;
    TDeviceStage Stage = dsUntouched;
    // Where a failed or stopped update left the device, in a sentence or two (empty after
    // success): what kq6ctl prints and the window's message log shows. An update that ends
    // before it erases anything does not undo what an earlier one of this dialogue left.
    QString DeviceStateText() const;
    // The same in one short sentence for a status line, while the device waits in its boot
    // loader; empty otherwise.
    QString DeviceStateSummary() const;
    // An earlier update left the flash erased or not fully written, and none has completed
    // since.
    bool EarlierUpdateErased = false;

    // Only read the flash back and compare it with the image: no erase, no write. The check
    // changes nothing, so the device leaves its boot loader whatever it finds, except from a
    // blank flash (all 0xFF), where there is no firmware to start.
    bool VerifyOnly = false;
    // VerifyOnly: the flash was read whole and differs from the image.
    bool Differs = false;

    // Asks the boot loader, once it has announced itself, whether it takes blocks ("b"), and
    // writes and reads whole pages with "B" and "g" where it does. The window never asks: its
    // dialogue stays the byte-mode one.
    bool BlockModeAllowed = false;
    // The block size in use, at most a page; 0 in byte mode.
    quint16 BlockSize = 0;
    // Set, the whole flash is read before anything is erased and handed over; false from it
    // ends the update there ("Old firmware not saved"), with nothing erased.
    std::function<bool(const TFlashBytes& flash)> KeepOldFlash;
    // The flash as that read found it.
    TFlashBytes OldFlash;
    bool OldFlashRead = false;
    // KeepOldFlash refused it.
    bool NotSaved = false;

    // The whole upload, program mode already on and the image loaded: announcement wait,
    // ProgramDevice, ReadBackAndVerify. Every path ends in ResetUpload. True on
    // "Update complete".
    [[nodiscard]] bool RunUpload();
    // A file that must not reach the device, refused before program mode: the reason in red
    // and the page as ResetUpload leaves it; the port is never touched.
    void RefuseFile(const QString& reason);

    // The phases and the acknowledgement wait; each false has already shown its failure and
    // reset the upload, so the caller stops at once and sends nothing more.
    [[nodiscard]] bool WaitForAnnouncement();
    // Sets BlockSize from the boot loader's answer; false only when the update has ended.
    [[nodiscard]] bool ChooseTransferMode();
    [[nodiscard]] bool ReadOldFlash();
    [[nodiscard]] bool ProgramDevice();
    [[nodiscard]] bool ReadBackAndVerify();
    [[nodiscard]] bool WaitForAck();
    void ResetUpload();

    // Limits, in ticks of 50 ms.
    static constexpr int AnnouncementTicks = 200; // fails on the 201st tick
    // The wait for the Program button; kq6ctl flash --timeout sets it.
    int AnnouncementLimit = AnnouncementTicks;
    static constexpr int AckTicks = 75;   // fails on the 76th tick
    static constexpr int ReadTicks = 100; // fails on the 101st tick
    // The wait for the answer to "b"; without one by the 11th tick, byte mode.
    static constexpr int BlockAnswerTicks = 10;

    // The answer to "b" still owed after its wait ran out. Whenever it comes, it comes before
    // the answer to the next command: its bytes are not that answer.
    bool LateBlockAnswer = false;
    QByteArray BlockAnswer;
    // The bytes the "g" under way returns.
    int BlockReadSize = 0;

private:
    // One AVR109 command each: send, then await the carriage return (or the two-byte reply).
    bool EnterProgrammingMode();
    bool ChipErase();
    bool SetAddress(quint16 wordAddress);
    bool WriteLowByte(quint8 data);
    bool WriteHighByte(quint8 data);
    bool WritePage();
    bool LeaveProgrammingMode();
    bool ReadWord();
    // The exit command alone: false when it could not be written. Nothing is awaited.
    bool SendExit();
    // After a successful verification: the exit command, and the upload reset when it fails.
    bool ExitBootLoader();
    bool AskBlockSupport();
    bool WriteBlock(quint32 offset, quint16 size);
    bool ReadBlock(quint16 size);
    // Waits while a read's reply comes in ("R" or "g"); "Read failed" once ReadTicks pass.
    bool AwaitReadReply(TCommandType reading);

    // One page each, in the mode chosen; offset and page move on past it.
    bool WritePageByBytes(quint32& offset, quint16& page);
    bool WritePageInBlocks(quint32& offset, quint16& page);
    bool ReadPage();
    // A byte of the answer to "b": true once the answer is whole.
    bool TakeBlockAnswerByte(quint8 b);
    // The mode the answer chooses, with the sentence that says why.
    QString TransferModeFromAnswer();

    // Bytes that go to the device: the image's pages, whole.
    quint32 WrittenLength() const;
    // The flash as read back holds nothing but 0xFF.
    bool ReadBackBlank() const;

    bool Send(const QByteArray& bytes);
    bool SendAndAck(const QByteArray& bytes);
    bool PortGone();
    bool Stopping(TUploadStop at);
    void ShowWorking(const QString& text);
    void Fail(const QString& text);
    void WaitForEvents();
    void LetEventsRun();

    TUploadHost& Host;
    TUploadDisplay& Display;
    // What a failed write means depends on the phase.
    QString SendFailureText;
};
