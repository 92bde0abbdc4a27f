// A read-only log read one entry a line: its text, caret and selection are the log's own;
// a line or paragraph is the entry at the offset, however the log wraps it.
#include "AccessibleLog.h"

#include "AccessibleEventSieve.h"
#include "OneLineText.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Answers a screen reader's questions about the log from its plain text, where an offset is also a
// caret position in the document. The three queries by offset meet in Piece, which cuts the text
// at its newlines and not where the log wraps. Changes of caret and selection go through a copy of
// the log's cursor, which has to be set back to take effect. No text or offset is kept between
// calls. The key filter further down moves the caret by text blocks, the same entries, so keyboard
// and screen reader stay in step.
class TLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLogAccessible(QPlainTextEdit* log)
        : QAccessibleWidget(log, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Log()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Log()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface
    void selection(int index, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = Log()->textCursor();
        *startOffset = *endOffset = 0;
        if (index == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return Log()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index != 0)
            return;
        // textCursor() returns a copy: without the setTextCursor below, the log would keep its
        // selection. The caret stays where it was.
        QTextCursor cursor = Log()->textCursor();
        cursor.clearSelection();
        Log()->setTextCursor(cursor);
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0)
            return;
        QTextCursor cursor = Log()->textCursor();
        // The first call puts both anchor and caret at the start, the second moves the caret
        // alone. Both offsets are bounded because QTextCursor refuses a position outside the
        // document and would stay where it was.
        cursor.setPosition(Bounded(startOffset));
        cursor.setPosition(Bounded(endOffset), QTextCursor::KeepAnchor);
        Log()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return Log()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = Log()->textCursor();
        cursor.setPosition(Bounded(position));
        Log()->setTextCursor(cursor);
    }
    QString text(int startOffset, int endOffset) const override {
        return Whole().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Whole().size()); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(Log()->document());
        cursor.setPosition(Bounded(offset));
        // cursorRect answers in viewport coordinates, while the accessibility interface works in
        // screen coordinates; offsetAtPoint maps the other way.
        QRect rect = Log()->cursorRect(cursor);
        rect.moveTopLeft(Log()->viewport()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Log()->cursorForPosition(Log()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int startIndex, int) override {
        QTextCursor cursor = Log()->textCursor();
        cursor.setPosition(Bounded(startIndex));
        Log()->setTextCursor(cursor);
        Log()->ensureCursorVisible();
    }
    // One run covers the whole log, so a reader going run by run gets it in one step. The offset
    // just past the last character is accepted too, since the caret can stand there; beyond it
    // both ends are -1.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        if (offset < 0 || offset > characterCount()) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return Piece(offset, boundary, 0, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return Piece(offset, boundary, -1, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return Piece(offset, boundary, 1, startOffset, endOffset);
    }

private:
    QPlainTextEdit* Log() const { return static_cast<QPlainTextEdit*>(widget()); }
    QString Whole() const { return Log()->toPlainText(); }
    // The upper bound is the length itself, not the last character: the caret may stand after the
    // text.
    int Bounded(int offset) const { return std::clamp(offset, 0, characterCount()); }

    // The piece step away from the one at offset. A line is an entry with its line end; the
    // smaller pieces are found within the entry alone, however long the log.
    QString Piece(int offset, QAccessible::TextBoundaryType boundary, int step, int* startOffset,
                  int* endOffset) const {
        const QString whole = Whole();
        // Set before any early return, so a query without an answer leaves an empty range at the
        // bounded offset: offset 12 in 8 characters gives 8 and 8.
        const int length = int(whole.size());
        *startOffset = *endOffset = std::clamp(offset, 0, length);
        if (offset < 0 || offset > length || length == 0)
            return QString();
        if (boundary == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = length;
            // The whole text has no neighbour, so a step before or after it finds nothing.
            return step == 0 ? whole : QString();
        }
        // The entry at offset; at the very end, the last one.
        const auto entryStart = [&whole](int at) {
            // The search starts one before the offset, so a newline belongs to the entry it ends.
            // In "ab\ncd\nef", offset 5 (the second newline) gives 3. The test for 0 is needed
            // because lastIndexOf takes -1 as the last character and would search from the end.
            return at <= 0 ? 0 : int(whole.lastIndexOf(QLatin1Char('\n'), at - 1)) + 1;
        };
        const auto entryEnd = [&whole, length](int at) {
            const int newline = int(whole.indexOf(QLatin1Char('\n'), at));
            return newline < 0 ? length : newline + 1;
        };
        int start = entryStart(offset == length ? length : offset);
        // A text that ends in a newline has nothing after it, so the end reads as the entry
        // before: in "ab\n", offset 3 first gives 3, then 0.
        if (offset == length && start == length && length > 0)
            start = entryStart(length - 1);
        if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
            for (int i = 0; i < std::abs(step); ++i) {
                if (step < 0) {
                    if (start == 0)
                        return QString();
                    // One before the start is the newline of the previous entry, which leads to
                    // that entry's start.
                    start = entryStart(start - 1);
                } else {
                    // The end of an entry is the start of the next, unless the text ends there. In
                    // "ab\ncd\nef", a step of 1 from offset 4 goes from start 3 to 6 and returns
                    // "ef", 6 to 8.
                    const int next = entryEnd(start);
                    if (next >= length)
                        return QString();
                    start = next;
                }
            }
            *startOffset = start;
            *endOffset = entryEnd(start);
            return whole.mid(*startOffset, *endOffset - *startOffset);
        }
        const int end = entryEnd(start);
        const QString entry = whole.mid(start, end - start);
        const QList<int> starts = OneLineText::PieceStarts(entry, boundary);
        const int within = offset - start;
        // The last start not above the offset. With starts 0, 4, 7 and an offset of 5 within the
        // entry, upper_bound stops at index 2, so the piece is 1, from 4 to 7.
        int piece =
            int(std::upper_bound(starts.begin(), starts.end(), within) - starts.begin()) - 1;
        // True only at the very end of the text. There upper_bound passes the closing bound too,
        // so the piece is set back to the last real one. For characters it is left alone: none
        // stands at the caret, and a step of -1 gives the last one.
        if (within == int(entry.size()) && boundary != QAccessible::CharBoundary)
            piece = int(starts.size()) - 2;
        piece += step;
        // Each piece needs a following start as its end. A step past either side of the entry
        // finds nothing and does not run on into the next entry.
        if (piece < 0 || piece + 1 >= starts.size())
            return QString();
        *startOffset = start + starts[piece];
        *endOffset = start + starts[piece + 1];
        return whole.mid(*startOffset, *endOffset - *startOffset);
    }
};

// Sees the log's keys and focus before the log does.
class TLogKeys : public QObject {
public:
    // The log is the parent, so the filter is deleted with it and m_log stays valid while events
    // arrive.
    explicit TLogKeys(QPlainTextEdit* log) : QObject(log), m_log(log) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_log)
            return false;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Only Tab and Shift+Tab move the caret; a click or a focus set by code leaves it
            // where it is. The event still goes on to the log, which has to take the focus itself.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                ToLastEntry();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys of the keypad carry KeypadModifier, so it is ignored. With Shift, Ctrl or
        // another modifier the key stays with the log, which keeps its own ways of selecting.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
            (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down))
            return false;
        // The entry above or below, from its start; none beyond the first or the last.
        const QTextBlock here = m_log->textCursor().block();
        const QTextBlock there = key->key() == Qt::Key_Up ? here.previous() : here.next();
        if (there.isValid()) {
            QTextCursor cursor = m_log->textCursor();
            cursor.setPosition(there.position());
            m_log->setTextCursor(cursor);
        }
        // Swallowed at the first and last entry too; otherwise the log would move the caret by a
        // drawn line, into the middle of a wrapped entry.
        return true;
    }

private:
    // The caret at the start of the last entry before the focus is told: a screen reader
    // reads the entry at the caret with the focus. Its move alone would be taken for the
    // focus arriving, and the focus itself then said nothing.
    void ToLastEntry() {
        // Has to be declared before the caret moves; it lasts to the end of the function, so
        // setTextCursor runs under it.
        const TAccessibleEventSieve quiet(TAccessibleEventSieve::CaretAndSelectionOf(m_log));
        QTextCursor cursor = m_log->textCursor();
        cursor.setPosition(m_log->document()->lastBlock().position());
        m_log->setTextCursor(cursor);
    }

    QPlainTextEdit* m_log;
};

} // namespace

// Called from the accessibility factory for a log marked with kEntryPerLineProperty. Qt keeps the
// interface it gets for an object, so the mark has to be set before the log is first asked for
// one.
QAccessibleInterface* CreateLogAccessible(QPlainTextEdit* log) {
    return new TLogAccessible(log);
}

void MoveThroughLogByEntry(QPlainTextEdit* log) {
    // Keyboard selection gives the log a caret; without the editable flag it stays read-only,
    // which state() reports.
    log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Each call adds another filter, so a log needs this once.
    log->installEventFilter(new TLogKeys(log));
}
