// Progress of a firmware update in text.
#include "FlashDisplay.h"

#include "Console.h"

#include <cstdio>

namespace {

QString Kib(qint64 bytes) {
    return QString::number(bytes / 1024.0, 'f', 1);
}

QString Clock(qint64 seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

bool TFlashDisplay::IsPageMessage(const QString& text) {
    return text.startsWith(QLatin1String("Writing page ")) ||
           text.startsWith(QLatin1String("Reading page "));
}

void TFlashDisplay::SetMessageText(const QString& text) {
    if (text == m_message)
        return;
    m_message = text;
    if (m_terminal) {
        Draw();
        return;
    }
    // Plain lines: the page-by-page counter only with -v.
    if (IsPageMessage(text))
        Console::Detail(text);
    else
        Console::Note(text);
}

void TFlashDisplay::SetMessageColour(TUploadColour colour) {
    m_colour = colour;
}

void TFlashDisplay::SetProgressCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_phase.start();
    if (m_terminal)
        Draw();
    else
        Console::Detail(QStringLiteral("phase: ") + caption);
}

void TFlashDisplay::SetProgressShown(bool shown) {
    m_shown = shown;
    if (!shown)
        Finish();
}

void TFlashDisplay::SetBarMaximum(int maximum) {
    m_maximum = qMax(1, maximum);
}

void TFlashDisplay::SetBarValue(int value) {
    m_value = value;
    if (!m_terminal)
        return;
    // A redraw now and then is enough for an eye; the verification sets the bar per byte.
    if (m_drawnAt >= 0 && m_phase.isValid() && m_phase.elapsed() - m_drawnAt < 100 && value != 0 &&
        value < m_maximum)
        return;
    Draw();
}

void TFlashDisplay::ShowStartError(const QString& text) {
    Finish();
    Console::Error(text);
}

void TFlashDisplay::ShowFileNotFound(const QString& path) {
    Finish();
    Console::Error(QStringLiteral("File not found: ") + path);
}

QString TFlashDisplay::Amount() const {
    const qint64 length = m_image ? m_image->ImageLength : 0;
    if (m_caption == QLatin1String("Writing data") ||
        m_caption == QLatin1String("Reading back data"))
        return QStringLiteral("%1/%2 KiB")
            .arg(Kib(qMin<qint64>(qint64(m_value) * FlashPageSize, length)), Kib(length));
    if (m_caption == QLatin1String("Verifying data"))
        return QStringLiteral("%1/%2 KiB").arg(Kib(m_value), Kib(length));
    if (m_caption == QLatin1String("Waiting for button press"))
        return QStringLiteral("%1 s to go").arg((m_maximum - m_value) / 20);
    return QStringLiteral("%1/%2").arg(m_value).arg(m_maximum);
}

QString TFlashDisplay::TimeLeft() const {
    if (!m_phase.isValid() || m_value <= 0 ||
        m_caption == QLatin1String("Waiting for button press"))
        return QString();
    const qint64 elapsed = m_phase.elapsed();
    const qint64 left = elapsed * (m_maximum - m_value) / m_value / 1000;
    return Clock(left) + QStringLiteral(" left");
}

void TFlashDisplay::Draw() {
    if (!m_terminal || Console::Level() == Console::lvQuiet)
        return;
    m_drawnAt = m_phase.isValid() ? m_phase.elapsed() : 0;
    const int width = Console::TerminalWidth();
    const int barWidth = 24;
    const int filled = int(qint64(barWidth) * qBound(0, m_value, m_maximum) / m_maximum);
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(barWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") + m_caption;
    if (m_shown)
        line += QStringLiteral("  ") + Amount();
    const QString left = m_shown ? TimeLeft() : QString();
    if (!left.isEmpty())
        line += QStringLiteral("  ") + left;
    if (!m_message.isEmpty())
        line += QStringLiteral("  ") + m_message;
    line = line.left(width - 1);
    Console::Data(QStringLiteral("\r") + line + QStringLiteral("\033[K"));
    m_lineOpen = true;
}

void TFlashDisplay::Finish() {
    if (!m_lineOpen)
        return;
    m_lineOpen = false;
    Console::Data(QStringLiteral("\n"));
}
