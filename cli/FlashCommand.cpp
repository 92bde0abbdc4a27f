// kq6ctl flash: the Firmware page's update, through the same boot-loader dialogue, in whole
// blocks where the boot loader takes them (--byte-mode: never); with --verify-only its
// read-back and comparison alone; with --save-old the whole flash saved first.
#include "Commands.h"

#include "FirmwareSession.h"
#include "FlashDisplay.h"
#include "OldFirmware.h"
#include "StopSignal.h"
#include "Trace.h"

TExitStatus FlashCommand(const TCommonOptions& options) {
    // Before anything else: a file that cannot be saved must not cost an update.
    if (!options.SaveOld.isEmpty()) {
        if (const QString refusal = OldFirmware::Refusal(options.SaveOld); !refusal.isEmpty()) {
            Console::Error(QStringLiteral("%1: cannot be written (%2); nothing was sent")
                               .arg(options.SaveOld, refusal));
            return esLocalFile;
        }
    }
    TFlashDisplay display(Console::StderrIsTerminal());
    TFirmwareSession session(display);
    display.SetImage(&session.Loader.Image);
    display.SetVerifyOnly(options.VerifyOnly);
    session.Loader.VerifyOnly = options.VerifyOnly;
    session.Loader.BlockModeAllowed = !options.ByteMode;
    if (options.TimeoutGiven)
        session.Loader.AnnouncementLimit = options.AnswerTicks;
    TTrace trace;
    if (options.Trace) {
        QString error;
        if (!trace.Open(options.TracePath, &error)) {
            Console::Error(
                QStringLiteral("%1: cannot be written (%2)").arg(options.TracePath, error));
            return esLocalFile;
        }
        trace.Watch(session.Link);
        session.Host.OnWritten = [&trace](const QByteArray& bytes) { trace.SentRaw(bytes); };
    }

    QString error;
    // What the user can mend in the line's set-up, once: a server that holds every answer
    // slows the update.
    QObject::connect(&session.Link.Serial, &TSerialPort::Advice,
                     [](const QString& text) { Console::Note(text); });
    if (!session.Open(options.Port, &error)) {
        Console::Error(error); // it names the port, and the group that grants access
        return esDevice;
    }
    TStopSignal stop;
    session.Loader.ShouldStop = [&stop] { return stop.Requested(); };
    if (options.ByteMode)
        Console::Detail(QStringLiteral("Byte mode: --byte-mode asks for one byte a command"));
    // Said once the progress line has ended.
    QStringList saved;
    QString notSaved;
    if (!options.SaveOld.isEmpty())
        session.Loader.KeepOldFlash = [&](const TFlashBytes& flash) {
            notSaved = OldFirmware::Save(options.SaveOld, flash, &saved);
            return notSaved.isEmpty();
        };
    const TUpdateOutcome outcome = session.Update(options.File);
    display.Finish(outcome == uoComplete);
    for (const QString& note : saved)
        Console::Note(note);
    switch (outcome) {
    case uoComplete:
        Console::Note(display.Message());
        return esSuccess;
    case uoNotStarted:
        return esDevice;
    case uoRefused:
        Console::Error(QStringLiteral("%1 refused: %2; nothing was sent")
                           .arg(options.File, display.Message()));
        return esRefused;
    case uoDiffers:
        // A finding, not a failure of the device or the link: a status of its own.
        Console::Error(display.Message() + QStringLiteral(". ") + session.Loader.DeviceStateText());
        return esDiffers;
    case uoNotSaved:
        Console::Error(QStringLiteral("%1: cannot be written (%2). %3. %4")
                           .arg(options.SaveOld, notSaved, display.Message(),
                                session.Loader.DeviceStateText()));
        return esLocalFile;
    case uoStopped:
    case uoFailed:
        break;
    }
    // The message line's text, then where it left the device.
    Console::Error(display.Message() + QStringLiteral(". ") + session.Loader.DeviceStateText());
    if (outcome == uoFailed && session.Link.Serial.Lost())
        Console::Error(QStringLiteral("the device is gone: %1 was closed under the update "
                                      "(unplugged?)")
                           .arg(options.Port));
    return esDevice;
}
