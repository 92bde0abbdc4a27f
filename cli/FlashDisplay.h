// The Firmware page's display for kq6ctl flash, all of it on standard error (standard output
// carries data only). On a terminal: one progress line redrawn in place, a single bar over the
// whole update (write and read-back) with the time left for the whole, full when the update
// has succeeded. Elsewhere (a pipe, a file): one plain line per phase. The Program-button
// prompt is printed in every mode, -q included: the user must act on it. The outcome, red or
// green, is left to the command, which prints it once.
#pragma once

#include "BootLoader.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class TFlashDisplay : public TUploadDisplay {
public:
    explicit TFlashDisplay(bool terminal);
    // The image being written, for the page counts.
    void SetImage(const THexImage* image) { m_image = image; }
    // Only the read-back and the comparison run: they are the whole bar.
    void SetVerifyOnly(bool verifyOnly) { m_verifyOnly = verifyOnly; }
    bool Terminal() const { return m_terminal; }

    // The message line as the update left it, and whether it ended red.
    QString Message() const { return m_message; }
    bool Failed() const { return m_colour == ucRed; }
    // Ends the progress line before other output; succeeded draws the bar full first.
    void Finish(bool succeeded = false);

    // The share of the whole transfer done, 0..Units(), as the bar shows it. In byte mode a
    // page written counts twice a page read back: it takes two commands per word against one;
    // in block mode both take one command a page and the same bytes on the line.
    int Units() const;
    int UnitsDone() const;

    void SetMessageText(const QString& text) override;
    void SetMessageColour(TUploadColour colour) override;
    void SetMessageShown(bool) override {}
    void SetProgressCaption(const QString& caption) override;
    void SetProgressShown(bool shown) override { m_shown = shown; }
    void SetBarMaximum(int maximum) override;
    void SetBarValue(int value) override;
    void SetBarColour(TUploadColour) override {}
    void SetFirmwareEnabled(bool) override {}
    void PromptUser(const QString& text) override;
    void ShowStartError(const QString& text) override;
    void ShowFileNotFound(const QString& path) override;
    void ShowTransferMode(bool blocks, const QString& why) override;

private:
    void Draw(bool full = false);
    void EndLine();
    // A text stays pending until the event loop runs: a failure turns it red at once (and the
    // command prints it), a working message stays yellow and is shown then.
    void ShowPending();
    int Pages() const;
    // What a page written counts against a page read back.
    int WriteWeight() const;
    bool Transferring() const;
    QString TimeLeft() const;

    const THexImage* m_image = nullptr;
    bool m_terminal = false;
    bool m_verifyOnly = false;
    bool m_blocks = false; // a page written costs what a page read does
    bool m_lineOpen = false;
    bool m_shown = false;
    QString m_caption;
    QString m_message;
    QString m_pending;
    QString m_working;
    QString m_prompt;
    TUploadColour m_colour = ucYellow;
    int m_maximum = 100;
    int m_value = 0;
    mutable int m_doneShown = 0;
    QTimer m_pendingTimer;
    // From the first byte of the transfer: the time left is for the whole of it.
    QElapsedTimer m_whole;
    QElapsedTimer m_drawn;
};
