// Holds back, for as long as it lives, the accessibility events that a screen reader cannot use
// and that would bury the ones it must speak.
//
// A screen reader works through the window's events one by one and drops what comes while
// many wait (Orca ignores notifications while more than a hundred are queued). A firmware
// update sends such floods: the progress bar's value with every tick of the wait for the boot
// loader, and the locking and unlocking of every control on the pages not shown. The update's
// outcome, announced right after, would be lost in them. Others only repeat what the focus
// arriving tells: the selection made in a field as it is given the focus.
#pragma once

#include <functional>

class QAccessibleEvent;
class QObject;

class TAccessibleEventSieve {
public:
    using TDrop = std::function<bool(QAccessibleEvent* event)>;

    explicit TAccessibleEventSieve(TDrop drop);
    ~TAccessibleEventSieve();
    TAccessibleEventSieve(const TAccessibleEventSieve&) = delete;
    TAccessibleEventSieve& operator=(const TAccessibleEventSieve&) = delete;

    // A control that is not shown cannot be reached, and its state is read afresh when it is:
    // its state changes need not be sent.
    static bool HiddenStateChange(QAccessibleEvent* event);
    // The moves of the caret and the changes of the selection in control: what a screen reader
    // hears again, with the control's value, when the focus comes to it.
    static TDrop CaretAndSelectionOf(const QObject* control);

private:
    TDrop Drop;
    static void Sift(QAccessibleEvent* event);
};
