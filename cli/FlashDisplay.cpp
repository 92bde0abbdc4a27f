// Progress of a firmware update in text.
#include "FlashDisplay.h"

#include "Console.h"

namespace {

const QLatin1String kWriting("Writing data");
const QLatin1String kReading("Reading back data");
const QLatin1String kVerifying("Verifying data");
const QLatin1String kWaiting("Waiting for button press");

QString Clock(qint64 seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TFlashDisplay::TFlashDisplay(bool terminal) : m_terminal(terminal) {
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    QObject::connect(&m_pendingTimer, &QTimer::timeout, [this] { ShowPending(); });
}

void TFlashDisplay::SetMessageText(const QString& text) {
    m_message = text;
    if (m_colour != ucYellow || text == m_prompt)
        return;
    m_pending = text;
    m_pendingTimer.start();
}

void TFlashDisplay::SetMessageColour(TUploadColour colour) {
    m_colour = colour;
    if (colour == ucYellow)
        return;
    // The outcome: the command prints it once, after the progress line has ended.
    m_pending.clear();
    m_pendingTimer.stop();
}

void TFlashDisplay::ShowPending() {
    if (m_pending.isEmpty())
        return;
    m_working = m_pending;
    m_pending.clear();
    if (m_terminal) {
        Draw();
        return;
    }
    // Plain lines: the phases only; the steps and the page counter with -v.
    Console::Detail(m_working);
}

void TFlashDisplay::PromptUser(const QString& text) {
    m_prompt = text;
    if (m_pending == text)
        m_pending.clear();
    EndLine();
    Console::Prompt(text);
}

void TFlashDisplay::SetProgressCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_working.clear();
    m_value = 0;
    if (!m_whole.isValid() && (caption == kWriting || (m_verifyOnly && caption == kReading)))
        m_whole.start();
    if (m_terminal)
        Draw();
    else
        Console::Note(caption);
}

void TFlashDisplay::SetBarMaximum(int maximum) {
    m_maximum = qMax(1, maximum);
}

void TFlashDisplay::SetBarValue(int value) {
    m_value = value;
    if (!m_terminal)
        return;
    // A redraw now and then is enough for an eye; the verification sets the bar per byte.
    if (m_drawn.isValid() && m_drawn.elapsed() < 100 && value != 0 && value < m_maximum)
        return;
    Draw();
}

void TFlashDisplay::ShowStartError(const QString& text) {
    EndLine();
    Console::Error(text);
}

void TFlashDisplay::ShowFileNotFound(const QString&) {
    // The refusal that follows names the file and the reason, once.
    EndLine();
}

void TFlashDisplay::ShowTransferMode(bool blocks, const QString& why) {
    m_blocks = blocks;
    if (Console::Level() != Console::lvVerbose)
        return;
    EndLine();
    Console::Detail(why);
}

int TFlashDisplay::Pages() const {
    // The pages that go out, whole: the captions' PageCount runs one over for whole pages.
    return m_image ? (m_image->ImageLength + FlashPageSize - 1) / FlashPageSize : 0;
}

bool TFlashDisplay::Transferring() const {
    return m_caption == kWriting || m_caption == kReading || m_caption == kVerifying;
}

int TFlashDisplay::Units() const {
    const int pages = Pages();
    return m_verifyOnly ? pages : (WriteWeight() + 1) * pages;
}

int TFlashDisplay::WriteWeight() const {
    return m_blocks ? 1 : 2;
}

int TFlashDisplay::UnitsDone() const {
    const int pages = Pages();
    const int weight = WriteWeight();
    int done = 0;
    if (m_caption == kWriting)
        done = qBound(0, weight * m_value, weight * pages);
    else if (m_caption == kReading)
        done = (m_verifyOnly ? 0 : weight * pages) + qBound(0, m_value, pages);
    else if (m_caption == kVerifying)
        done = Units();
    // The bar is set back to 0 before each phase's caption changes; the whole never goes back.
    m_doneShown = qMax(m_doneShown, done);
    return m_doneShown;
}

QString TFlashDisplay::TimeLeft() const {
    const int done = UnitsDone();
    if (!m_whole.isValid() || done <= 0)
        return QString();
    const qint64 left = m_whole.elapsed() * (Units() - done) / done / 1000;
    return Clock(left) + QStringLiteral(" left");
}

void TFlashDisplay::Draw(bool full) {
    if (!m_terminal)
        return;
    m_drawn.start();
    constexpr int barWidth = 24;
    QString line;
    int filled = 0;
    if (Transferring() || full) {
        const int units = qMax(1, Units());
        const int done = full || Units() == 0 ? units : UnitsDone();
        filled = int(qint64(barWidth) * done / units);
        line = QStringLiteral("%1  %2%").arg(full ? QStringLiteral("Done") : m_caption,
                                             QString::number(qint64(100) * done / units));
        const QString left = full ? QString() : TimeLeft();
        if (!left.isEmpty())
            line += QStringLiteral("  ") + left;
    } else {
        // Before the transfer: the file's lines, then the time left for the button press.
        filled = int(qint64(barWidth) * qBound(0, m_value, m_maximum) / m_maximum);
        line = m_caption;
        if (m_shown && m_caption == kWaiting)
            line += QStringLiteral("  %1 s to go").arg(qMax(0, m_maximum - m_value) / 20);
    }
    if (!full && !m_working.isEmpty())
        line += QStringLiteral("  ") + m_working;
    line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(barWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") + line;
    line = line.left(Console::TerminalWidth() - 1);
    Console::StatusText(QStringLiteral("\r") + line + QStringLiteral("\033[K"));
    m_lineOpen = true;
}

void TFlashDisplay::EndLine() {
    if (!m_lineOpen)
        return;
    m_lineOpen = false;
    Console::StatusText(QStringLiteral("\n"));
}

void TFlashDisplay::Finish(bool succeeded) {
    ShowPending();
    if (succeeded && m_lineOpen)
        Draw(true);
    EndLine();
}
