// The sieve over Qt's accessibility events: one handler for all sieves alive, in the order
// they were made.
#include "AccessibleEventSieve.h"

#include <QAccessible>
#include <QWidget>

#include <vector>

namespace {

std::vector<const TAccessibleEventSieve*> g_sieves;
// The handler in place before the first sieve: a test's recorder, or none (Qt's own delivery).
QAccessible::UpdateHandler g_previous = nullptr;

} // namespace

TAccessibleEventSieve::TAccessibleEventSieve(TDrop drop) : Drop(std::move(drop)) {
    if (g_sieves.empty())
        g_previous = QAccessible::installUpdateHandler(&TAccessibleEventSieve::Sift);
    g_sieves.push_back(this);
}

TAccessibleEventSieve::~TAccessibleEventSieve() {
    // Sieves live in scopes, so the last one made goes first.
    g_sieves.pop_back();
    if (g_sieves.empty())
        QAccessible::installUpdateHandler(g_previous);
}

bool TAccessibleEventSieve::HiddenStateChange(QAccessibleEvent* event) {
    if (event->type() != QAccessible::StateChanged)
        return false;
    const QWidget* widget = qobject_cast<QWidget*>(event->object());
    return widget && !widget->isVisible();
}

TAccessibleEventSieve::TDrop TAccessibleEventSieve::CaretAndSelectionOf(const QObject* control) {
    return [control](QAccessibleEvent* event) {
        return event->object() == control && (event->type() == QAccessible::TextCaretMoved ||
                                              event->type() == QAccessible::TextSelectionChanged);
    };
}

void TAccessibleEventSieve::Sift(QAccessibleEvent* event) {
    for (const TAccessibleEventSieve* sieve : g_sieves)
        if (sieve->Drop(event))
            return;
    if (g_previous) {
        g_previous(event);
        return;
    }
    // Qt delivers an event itself only while no handler is installed. (No sieve lives across
    // a change of an item view's model, whose events Qt also applies before delivering them.)
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&TAccessibleEventSieve::Sift);
}
