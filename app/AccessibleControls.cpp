// The accessibility interfaces of the window's own controls.
#include "AccessibleControls.h"

#include "AccessibleLog.h"
#include "Announcer.h"
#include "Controls.h"
#include "OneLineText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// An action that opens a dialog runs it from the event loop, after the action has returned: a
// screen reader waits for the answer to its call, and a dialog waits for the user.
template <typename W, typename Open> void OpenLater(W* widget, Open open) {
    QMetaObject::invokeMethod(
        widget, [widget, open] { open(widget); }, Qt::QueuedConnection);
}

// A panel reads as its caption (with its number) and, where it acts as a button, offers the
// press that a click gives. Nothing fixed is stored: the name is read from the panel each
// time, and QLabel announces every change of the caption.
class TPanelButtonAccessible : public QAccessibleWidget {
public:
    explicit TPanelButtonAccessible(TPanelButton* panel)
        : QAccessibleWidget(panel, panel->focusPolicy() == Qt::NoFocus ? QAccessible::StaticText
                                                                       : QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Panel()->SpokenName();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Panel()->IsCheckable()) {
            state.checkable = true;
            state.checked = Panel()->IsChecked();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (role() != QAccessible::Button || !widget()->isEnabled())
            return names;
        if (Panel()->IsRenamable())
            names.prepend(TPanelButton::RenameAction());
        names.prepend(pressAction());
        return names;
    }

    QString localizedActionDescription(const QString& action) const override {
        if (action == TPanelButton::RenameAction())
            return QStringLiteral("Open the dialog that renames the relay");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override {
        if (role() != QAccessible::Button || !widget()->isEnabled())
            return QAccessibleWidget::doAction(action);
        if (action == pressAction())
            Panel()->PressAndRelease();
        else if (action == TPanelButton::RenameAction())
            OpenLater(Panel(), [](TPanelButton* panel) { panel->AskRename(); });
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TPanelButton* Panel() const { return static_cast<TPanelButton*>(widget()); }
};

// A control whose value is one line of text, read through the text interface: the one piece
// of the interface that every such control of the window shares. The value is read from the
// control each time.
class TOneLineAccessible : public QAccessibleWidget, public TOneLineTextInterface {
public:
    TOneLineAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return Value();
        return QAccessibleWidget::text(kind);
    }

    // QAccessibleTextInterface: the value's characters.
    QString text(int startOffset, int endOffset) const override {
        return Value().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Value().size()); }
    QRect characterRect(int) const override { return QRect(); }

protected:
    virtual QString Value() const = 0;
};

// A line edit's text, with the caret Qt keeps in it.
class TLineTextAccessible : public TOneLineAccessible {
public:
    explicit TLineTextAccessible(QLineEdit* edit)
        : TOneLineAccessible(edit, QAccessible::EditableText) {}

    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    int offsetAtPoint(const QPoint& point) const override {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }

protected:
    QString Value() const override { return Edit()->text(); }
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

// A field that opens an editor: its text reads as a read-only text whose description says
// that Enter edits it, and its first action opens the editor. Qt's own line-edit interface
// cannot be extended, so the text interface is given here, read-only.
class TClickableEditAccessible : public TLineTextAccessible {
public:
    explicit TClickableEditAccessible(TClickableEdit* edit) : TLineTextAccessible(edit) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Not "read only": Enter edits the value, through its editor. The text interface
        // below still takes no typing.
        state.readOnly = false;
        state.editable = true;
        state.selectableText = true;
        return state;
    }

    // The field's own name says what it holds in full ("Upper limit for 160 m (kHz)"); a
    // screen reader that finds a label beside it reads the label instead ("160:").
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> related =
            QAccessibleWidget::relations(match);
        related.removeIf([](const QPair<QAccessibleInterface*, QAccessible::Relation>& pair) {
            return pair.second & QAccessible::Label;
        });
        return related;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(TClickableEdit::EditAction());
        return names;
    }

    QString localizedActionDescription(const QString& action) const override {
        if (action == TClickableEdit::EditAction())
            return QStringLiteral("Open the editor of this field");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override {
        if (action == TClickableEdit::EditAction() && widget()->isEnabled())
            OpenLater(Field(), [](TClickableEdit* edit) { emit edit->Clicked(); });
        else
            QAccessibleWidget::doAction(action);
    }

    // QAccessibleTextInterface: read-only, without a selection of its own.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}

private:
    TClickableEdit* Field() const { return static_cast<TClickableEdit*>(widget()); }
};

// An ordinary line edit (the dialogs' fields, the file dialog's name): Qt's own reading,
// with one change that Qt's interface cannot take: the attributes of the text span the whole
// line, so that a screen reader reading the value (or its selection) run by run keeps its last
// character. The line edit itself still sends every change of its text, caret and selection.
class TLineEditAccessible : public TLineTextAccessible, public QAccessibleEditableTextInterface {
public:
    explicit TLineEditAccessible(QLineEdit* edit) : TLineTextAccessible(edit) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return TLineTextAccessible::interface_cast(type);
    }

    using TLineTextAccessible::text;
    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value)
            return QAccessibleWidget::setText(kind, text);
        Edit()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = Edit()->isReadOnly();
        state.editable = !Edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || !Edit()->hasSelectedText())
            return;
        *startOffset = Edit()->selectionStart();
        *endOffset = Edit()->selectionEnd();
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0)
            Edit()->deselect();
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0)
            Edit()->setSelection(startOffset, endOffset - startOffset);
    }
    void scrollToSubstring(int startIndex, int) override { Edit()->setCursorPosition(startIndex); }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        Edit()->setSelection(startOffset, endOffset - startOffset);
        Edit()->del();
    }
    void insertText(int offset, const QString& text) override {
        Edit()->setCursorPosition(offset);
        Edit()->insert(text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Edit()->setSelection(startOffset, endOffset - startOffset);
        Edit()->insert(text);
    }
};

// A combo box that reads with its label ("Baud", "160 m band") before its value. Qt's own
// interface names a combo box by its current entry on Linux, leaving the label to a relation
// that screen readers do not get from Qt 6.4. The popup list stays its only child, as there.
// The shown entry is its text: what a screen reader reads as the value when the list of
// entries (hidden) has no selection of its own.
class TComboAccessible : public TOneLineAccessible {
public:
    explicit TComboAccessible(QComboBox* combo) : TOneLineAccessible(combo, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("activated(int)"));
    }
    // The entry is shown whole and chosen whole: it reads as selected, which is also what
    // makes a screen reader speak a new entry (see SpeakComboChanges).
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = index == 0 ? characterCount() : 0;
    }
    int selectionCount() const override { return characterCount() > 0 ? 1 : 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

    using TOneLineAccessible::text;
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(kind); // own name, else the label's
            return name.isEmpty() ? Combo()->currentText() : name;
        }
        return TOneLineAccessible::text(kind);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Combo()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = Combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (Combo()->view()->isVisible())
                Combo()->hidePopup();
            else
                Combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

protected:
    QString Value() const override { return Combo()->currentText(); }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// The stack of a tab widget's pages.
bool IsPageStack(QObject* object) {
    auto* stack = qobject_cast<QStackedWidget*>(object);
    return stack && qobject_cast<QTabWidget*>(stack->parentWidget());
}

QAccessibleInterface* ControlAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TPanelButton"))
        return new TPanelButtonAccessible(static_cast<TPanelButton*>(object));
    if (className == QLatin1String("TClickableEdit"))
        return new TClickableEditAccessible(static_cast<TClickableEdit*>(object));
    // Frames that say nothing the tab and the group titles inside do not: the pages' stack (a
    // layered pane to Qt), and the firmware page's two frames (which Qt would read as windows
    // of their own, taking every focus inside for an inactive window's). A screen reader
    // passes over a plain section, as over the pages themselves (fillers to Qt), and names the
    // control and its titled group, not the frames around them.
    if (className == QLatin1String("TfrmUploader") || className == QLatin1String("TBevelPanel") ||
        IsPageStack(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Section);
    if (className == QLatin1String("QWidget") && object->property(kReadAsGroupProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    if (className == QLatin1String("QPlainTextEdit") &&
        object->property(kEntryPerLineProperty).toBool())
        return CreateLogAccessible(static_cast<QPlainTextEdit*>(object));
    if (className == QLatin1String("TAnnouncer"))
        return static_cast<TAnnouncer*>(object)->CreateAccessible();
    // A plain line edit that shows its text (a password's stays with Qt).
    if (className == QLatin1String("QLineEdit")) {
        auto* edit = static_cast<QLineEdit*>(object);
        if (edit->echoMode() == QLineEdit::Normal)
            return new TLineEditAccessible(edit);
    }
    // Only the window's fixed lists; an editable combo box (a file dialog's) keeps Qt's.
    if (className == QLatin1String("QComboBox")) {
        auto* combo = static_cast<QComboBox*>(object);
        if (!combo->isEditable() && combo->property("LabelledCombo").toBool())
            return new TComboAccessible(combo);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void SpeakComboChanges(QComboBox* combo) {
    // Qt 6.4 tells a screen reader of a new entry by a change of name, which a screen reader
    // ignores on a combo box, and by a selection of entries that it cannot read. What a screen
    // reader speaks of a control with the focus is selected text put in: the new entry comes
    // as such (only the insertion: "the selection was deleted" would come before it otherwise).
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] {
        // With the list open, the screen reader follows the highlighted entry itself.
        if (!combo->hasFocus() || combo->view()->isVisible() || combo->currentText().isEmpty())
            return;
        QAccessibleTextInsertEvent inserted(combo, 0, combo->currentText());
        QAccessible::updateAccessibility(&inserted);
    });
}
