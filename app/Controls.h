// Small controls the window needs beyond Qt's own: read-only edits that open an editor when
// clicked, and coloured panels that act as buttons and indicators.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

#include <functional>
#include <type_traits>

class QColor;
class QPalette;

// A read-only field whose click (or Enter / Space from the keyboard) opens its edit dialog.
// A screen reader hears that Enter edits it, and can open the editor through the field's
// "Edit" action.
class TClickableEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TClickableEdit(QWidget* parent = nullptr);

    static const QString& EditAction();

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A panel with a centred caption and a background colour. As a button it reports the press
// and, when the button is released over it, the click; Space works from the keyboard, and a
// frame shows where the keyboard focus is. A panel that can be renamed asks for it at once on
// F2, Shift+F10, the context-menu key (or a right click) and its accessibility action "Rename".
class TPanelButton : public QLabel {
    Q_OBJECT
public:
    explicit TPanelButton(QWidget* parent = nullptr, bool focusable = true);

    void SetColour(const QColor& colour);

    // What a screen reader says for the panel: its caption and, for one of a row of panels,
    // its number (numberLabel, e.g. "relay 5"), so that two panels with the same caption stay
    // apart. It follows every change of the caption.
    void SetNumberLabel(const QString& numberLabel);
    QString SpokenName() const;

    // A press and a release at once, as assistive technology asks for a click.
    void PressAndRelease();

    // A panel that shows an on/off state (a relay in or out of the mask) reads as checked or
    // not; the colour says it to the eye.
    void SetChecked(bool checked);
    bool IsCheckable() const { return m_checkable; }
    bool IsChecked() const { return m_checked; }

    // The caption does not fit the panel and is drawn cut, with an ellipsis.
    bool IsElided() const;

    void SetRenamable(bool renamable) { m_renamable = renamable; }
    bool IsRenamable() const { return m_renamable; }
    static const QString& RenameAction();
    void AskRename();

signals:
    void Pressed();
    void Clicked();
    void RenameRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_numberLabel;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_renamable = false;
};

namespace Look {
// Draws the frame that marks the control with the keyboard focus along the inside of rect.
void DrawFocusFrame(QPainter& painter, const QRect& rect);
} // namespace Look

// A list or text area (Area: a QAbstractScrollArea) that shows the keyboard focus with the
// relay panels' frame, along the edge of its visible area: the window's style draws none on
// these, so Tab into the port list or the message log would leave no mark.
template <typename Area> class TFocusFramed : public Area {
public:
    using Area::Area;

protected:
    void paintEvent(QPaintEvent* event) override {
        Area::paintEvent(event);
        if (!this->hasFocus())
            return;
        QPainter painter(this->viewport());
        Look::DrawFocusFrame(painter, this->viewport()->rect());
    }
    void focusInEvent(QFocusEvent* event) override {
        Area::focusInEvent(event);
        this->viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        Area::focusOutEvent(event);
        this->viewport()->update();
    }
};

// The status bar's panel: its light text stands on a dark plate of its own, as wide as the
// text, so that it reads on the silver bar.
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // The part of the panel that the plate covers; empty while there is no text.
    QRect PlateRect() const;

    // A text of any length: wrapped at its words onto the lines the panel's height has room
    // for; where one line is all there is and the text is longer, its middle is left out (the
    // start and the end say most). The whole text stays in the tool tip and for a screen
    // reader, and asks for no more width than a few letters, so that it never crowds the
    // other panels of its bar.
    void SetWrappedText(const QString& text);
    bool Wrapped() const { return m_wrapped; }
    // The height that shows the whole text, wrapped, at the panel's width.
    int HeightForWholeText() const;
    // The text as drawn, one entry a line.
    QStringList DrawnLines() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRoom() const;

    bool m_wrapped = false;
};

class QTabWidget;

// Runs choose when the user picks an entry of list: a left click on an entry, or Return /
// Enter from the keyboard on the current entry. The mouse and the keyboard are told apart by
// the events themselves, never by the item view's activation (which some desktops raise on
// every single click) nor by the global mouse-button state: a double click, or a click under a
// style that activates on a single click, counts once. The arrow keys only move the highlight.
void OnListChoice(QListWidget* list, QObject* context, const std::function<void()>& choose);

// When list takes the keyboard focus, a screen reader hears of its current entry too, as if
// the arrow keys had just moved there: otherwise it says the list's name and size alone.
void TellCurrentEntryOnArrival(QListWidget* list);

// A line edit left with its text selected loses the selection as the focus goes; a screen
// reader heard that as "text unselected" on the way to the next control. One reached by the
// keyboard selects its text before the focus comes, and a screen reader heard the value twice
// ("1850 selected", then "End text. 1850 selected"). From now on both selections are made
// without a word of their own: the focus arriving tells the one that stays.
void SelectInLineEditsQuietly(QObject* owner);

// A list whose highlighted entry is always the one chosen: every change of the highlight that
// the user makes (a click, a press released elsewhere, a right click, the arrow, Home, End and
// page keys, typing a name, assistive technology) runs OnChoice once, when the change is
// complete (a mouse gesture on its release). A left click on the highlighted entry, and Return
// or Enter, choose it again. Changes made by the program through SetEntries and
// SetHighlightedRow run nothing.
class TChoiceList : public QListWidget {
    Q_OBJECT
public:
    explicit TChoiceList(QWidget* parent = nullptr);

    std::function<void()> OnChoice;

    // The highlighted (selected) entry, -1 for none.
    int HighlightedRow() const;
    void SetEntries(const QStringList& entries, int highlighted);
    void SetHighlightedRow(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the choice if the highlight is not the one last chosen, or if again is true.
    void Settle(bool again);

    int m_chosenRow = -1;
    bool m_programChange = false;
    bool m_inUserEvent = false;
    bool m_buttonHeld = false;
    bool m_clicked = false;
};

namespace Look {

inline const QColor Grey(128, 128, 128);
inline const QColor Silver(192, 192, 192);
// The grey of the Save buttons: the window's own grey looked pressed or disabled on a button.
inline const QColor ButtonGrey(184, 184, 184);
inline const QColor LightGreen(144, 238, 144);
inline const QColor Red(255, 0, 0);
inline const QColor Green(0, 255, 0);
inline const QColor LightYellow(240, 240, 144);
inline const QColor Cream(255, 251, 240);
// Under the status bar's cream text: 8.8:1 against it.
inline const QColor StatusPlate(72, 72, 72);
// Text of a disabled control: at least 3:1 apart from the black of an enabled one, so that it
// looks disabled at a glance, and still at least 3:1 against silver and the light grounds.
inline const QColor DisabledText(96, 96, 96);
// The field of a disabled edit or list: greyed, apart from the white of an enabled one.
inline const QColor DisabledField(216, 216, 216);
// Disabled text on the grey Save buttons, where dark grey would vanish.
inline const QColor DisabledTextOnGrey(232, 232, 232);
// The frame that marks the relay panel with the keyboard focus.
inline const QColor FocusFrame(0, 0, 160);

// A light palette with black text, whatever the desktop's theme: the window's colours are
// fixed, and a dark theme's light text would vanish on them.
QPalette FixedPalette();

void SetBackground(QWidget* widget, const QColor& colour);
void SetPixelFont(QWidget* widget, int pixels);
// Makes every tab caption of pages show in full on one row within the pages' width: tabs as
// narrow as their captions allow, and where the desktop's font is wider than that still
// leaves room for, a smaller font on the tabs alone.
void FitTabCaptions(QTabWidget* pages);
// A push button is drawn from its Button colour, not from its Window colour.
void SetButtonColour(QWidget* button, const QColor& colour);

// The control's name as the rest of the program knows it, and the name a screen reader says.
// A button is called by its caption, as a user who sees it calls it; the longer name, where it
// differs, becomes its description ("Save": "Save relay assignment").
// A combo box of the window reads with its name (its label) before its value, and leaves an
// Alt or Ctrl letter to the window instead of picking an entry with it.
void PrepareCombo(QComboBox* combo);

template <typename W>
W* Named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    if constexpr (std::is_base_of_v<QComboBox, W>)
        PrepareCombo(widget);
    if constexpr (std::is_base_of_v<QAbstractButton, W>) {
        const QString caption = widget->text().remove(QLatin1Char('&'));
        if (!caption.isEmpty() && caption != accessibleName) {
            widget->setAccessibleDescription(accessibleName);
            return widget;
        }
    }
    widget->setAccessibleName(accessibleName);
    return widget;
}

// A control whose text changes while the program runs: a screen reader reads that text itself
// (no fixed name hides it), and hears what the control is from its description.
template <typename W> W* Shown(W* widget, const QString& objectName, const QString& description) {
    widget->setObjectName(objectName);
    widget->setAccessibleDescription(description);
    return widget;
}

} // namespace Look
