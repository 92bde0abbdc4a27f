// The announcer: a notification shown anew for each outcome.
#include "Announcer.h"

#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Lines closer together than this make one announcement; none waits longer than the limit.
constexpr int kGatherMs = 150;
constexpr int kLimitMs = 1000;

class TAnnouncerAccessible : public QAccessibleWidget {
public:
    explicit TAnnouncerAccessible(TAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<TAnnouncer*>(widget())->Spoken();
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

TAnnouncer::TAnnouncer(QWidget* parent) : QWidget(parent) {
    InstallAccessibleControls();
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One pixel in a corner that draws nothing: shown and hidden without a mark on screen.
    setGeometry(0, 0, 1, 1);
    hide();
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    m_limit.setSingleShot(true);
    m_limit.setInterval(kLimitMs);
    connect(&m_gather, &QTimer::timeout, this, &TAnnouncer::Flush);
    connect(&m_limit, &QTimer::timeout, this, &TAnnouncer::Flush);
}

QAccessibleInterface* TAnnouncer::CreateAccessible() {
    return new TAnnouncerAccessible(this);
}

void TAnnouncer::Say(const QString& text) {
    const QString line = text.trimmed();
    if (line.isEmpty())
        return;
    // A line said again at the start of a fuller one (a failure's message, then the log's
    // line that explains it) is said once.
    const auto opens = [](const QString& fuller, const QString& start) {
        return fuller == start || fuller.startsWith(start + QLatin1Char('.')) ||
               fuller.startsWith(start + QLatin1Char(':'));
    };
    if (!m_pending.isEmpty() && opens(line, m_pending.last()))
        m_pending.last() = line;
    else if (m_pending.isEmpty() || !opens(m_pending.last(), line))
        m_pending << line;
    if (!m_limit.isActive())
        m_limit.start();
    m_gather.start();
}

void TAnnouncer::Flush() {
    m_gather.stop();
    m_limit.stop();
    if (m_pending.isEmpty())
        return;
    QStringList sentences = m_pending;
    m_pending.clear();
    // One full stop between sentences: none added after one that has its own end.
    m_spoken.clear();
    for (const QString& sentence : sentences) {
        if (!m_spoken.isEmpty())
            m_spoken += QStringLiteral(" ");
        m_spoken += sentence;
        if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!')) &&
            !sentence.endsWith(QLatin1Char('?')) && !sentence.endsWith(QLatin1Char(':')) &&
            &sentence != &sentences.last())
            m_spoken += QLatin1Char('.');
    }
    // A screen reader speaks the notification when it becomes visible; it must be hidden
    // first for a second announcement to be a new showing.
    hide();
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    show();
    emit Announced(m_spoken);
}
