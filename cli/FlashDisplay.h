// The Firmware page's display on a terminal: one progress line with the phase, the bytes and
// the time left, redrawn in place; plain lines, one per phase and message, when standard output
// is not a terminal.
#pragma once

#include "BootLoader.h"

#include <QElapsedTimer>
#include <QString>

class TFlashDisplay : public TUploadDisplay {
public:
    explicit TFlashDisplay(bool terminal) : m_terminal(terminal) {}
    // The image being written, for the byte counts.
    void SetImage(const THexImage* image) { m_image = image; }
    bool Terminal() const { return m_terminal; }

    // The message line as the update left it, and whether it ended red.
    QString Message() const { return m_message; }
    bool Failed() const { return m_colour == ucRed; }
    // Ends the progress line before other output.
    void Finish();

    void SetMessageText(const QString& text) override;
    void SetMessageColour(TUploadColour colour) override;
    void SetMessageShown(bool) override {}
    void SetProgressCaption(const QString& caption) override;
    void SetProgressShown(bool shown) override;
    void SetBarMaximum(int maximum) override;
    void SetBarValue(int value) override;
    void SetBarColour(TUploadColour) override {}
    void SetFirmwareEnabled(bool) override {}
    void ShowStartError(const QString& text) override;
    void ShowFileNotFound(const QString& path) override;

private:
    void Draw();
    QString Amount() const;
    QString TimeLeft() const;
    static bool IsPageMessage(const QString& text);

    const THexImage* m_image = nullptr;
    bool m_terminal = false;
    bool m_lineOpen = false;
    bool m_shown = false;
    QString m_caption;
    QString m_message;
    TUploadColour m_colour = ucYellow;
    int m_maximum = 100;
    int m_value = 0;
    QElapsedTimer m_phase;
    qint64 m_drawnAt = -1;
};
