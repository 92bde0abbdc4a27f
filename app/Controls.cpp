// Clickable fields and panel buttons.
#include "Controls.h"

#include "AccessibleControls.h"
#include "AccessibleEventSieve.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

TClickableEdit::TClickableEdit(QWidget* parent) : QLineEdit(parent) {
    InstallAccessibleControls();
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QStringLiteral("Enter edits"));
}

const QString& TClickableEdit::EditAction() {
    static const QString name = QStringLiteral("Edit");
    return name;
}

void TClickableEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TClickableEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit Clicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TPanelButton::TPanelButton(QWidget* parent, bool focusable) : QLabel(parent) {
    InstallAccessibleControls();
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    // The panel's own colour tells its state; its caption stays black when the panel is off.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    setPalette(palette);
    if (focusable) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void TPanelButton::SetColour(const QColor& colour) {
    Look::SetBackground(this, colour);
}

void TPanelButton::SetNumberLabel(const QString& numberLabel) {
    m_numberLabel = numberLabel;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QString TPanelButton::SpokenName() const {
    const QString caption = text();
    if (caption.trimmed().isEmpty())
        return m_numberLabel;
    if (m_numberLabel.isEmpty() || caption.compare(m_numberLabel, Qt::CaseInsensitive) == 0)
        return caption;
    return caption + QStringLiteral(", ") + m_numberLabel;
}

void TPanelButton::PressAndRelease() {
    emit Pressed();
    emit Clicked();
}

void TPanelButton::SetChecked(bool checked) {
    const bool changed = !m_checkable || m_checked != checked;
    m_checkable = true;
    m_checked = checked;
    if (!changed)
        return;
    QAccessible::State state;
    state.checked = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

const QString& TPanelButton::RenameAction() {
    static const QString name = QStringLiteral("Rename");
    return name;
}

void TPanelButton::AskRename() {
    if (m_renamable && isEnabled())
        emit RenameRequested();
}

void TPanelButton::contextMenuEvent(QContextMenuEvent* event) {
    // The context-menu key and a right click: the panel has one thing to offer, its name.
    if (!m_renamable) {
        QLabel::contextMenuEvent(event);
        return;
    }
    event->accept();
    AskRename();
}

bool TPanelButton::IsElided() const {
    return !text().contains(QLatin1Char('\n')) &&
           fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 4;
}

void TPanelButton::paintEvent(QPaintEvent* event) {
    if (IsElided()) {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        const QRect room = contentsRect().adjusted(2, 0, -2, 0);
        painter.drawText(room, int(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    } else {
        QLabel::paintEvent(event);
    }
    if (!hasFocus())
        return;
    // The panels have no focus look of their own; a frame inside the border shows which one
    // Space, F2 and the context-menu key work on.
    QPainter painter(this);
    Look::DrawFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
}

void TPanelButton::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    update();
}

void TPanelButton::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void TPanelButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFrameShadow(QFrame::Sunken);
        emit Pressed();
    }
}

void TPanelButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFrameShadow(QFrame::Raised);
    if (rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TPanelButton::keyPressEvent(QKeyEvent* event) {
    // F2, and Shift+F10 as the context-menu key's stand-in on a keyboard without one.
    const bool renameKey = (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) ||
                           (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (m_renamable && renameKey) {
        AskRename();
        return;
    }
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && focusPolicy() != Qt::NoFocus) {
        setFrameShadow(QFrame::Sunken);
        emit Pressed();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TPanelButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && focusPolicy() != Qt::NoFocus) {
        setFrameShadow(QFrame::Raised);
        emit Clicked();
        return;
    }
    QLabel::keyReleaseEvent(event);
}

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Look::Cream);
    palette.setColor(QPalette::Window, Look::StatusPlate);
    setPalette(palette);
}

QRect TStatusPanel::PlateRect() const {
    if (text().isEmpty())
        return QRect();
    constexpr int kPadding = 6;
    const QRect inside = contentsRect();
    const int width =
        std::min(inside.width(), fontMetrics().horizontalAdvance(text()) + 2 * kPadding);
    QRect plate(0, inside.top(), width, inside.height());
    plate.moveCenter(QPoint(inside.center().x(), inside.center().y()));
    return plate;
}

namespace {

constexpr int kPlatePadding = 6;

} // namespace

void TStatusPanel::SetWrappedText(const QString& text) {
    m_wrapped = true;
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QRect TStatusPanel::TextRoom() const {
    return contentsRect().adjusted(kPlatePadding, 0, -kPlatePadding, 0);
}

namespace {

// The pieces of a word too long for a line, each as long as fits: cut after a path's '/' or a
// name's '-' or '_' where one is near enough, else between letters.
QStringList CutWord(const QString& word, const QFontMetrics& metrics, int width) {
    QStringList pieces;
    QString rest = word;
    while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
        int fits = 1;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        int cut = fits;
        for (int at = fits; at > fits / 2; --at)
            if (QStringLiteral("/-_").contains(rest.at(at - 1))) {
                cut = at;
                break;
            }
        pieces << rest.left(cut);
        rest = rest.mid(cut);
    }
    pieces << rest;
    return pieces;
}

// text on lines no wider than width: whole words as far as they go, a word longer than a line
// cut into pieces that fit.
QStringList WrapWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        const QStringList pieces = CutWord(word, metrics, width);
        lines << pieces.mid(0, pieces.size() - 1);
        line = pieces.last();
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

QStringList TStatusPanel::DrawnLines() const {
    const QString whole = text();
    if (whole.isEmpty())
        return {};
    if (!m_wrapped)
        return {whole};
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(1, TextRoom().width());
    QStringList lines = WrapWords(whole, metrics, width);
    const int room = std::max(1, contentsRect().height() / std::max(1, metrics.lineSpacing()));
    if (lines.size() <= room)
        return lines;
    // More than the panel has room for: one line cut in the middle, or the last that fits cut
    // at its end.
    if (room == 1)
        return {metrics.elidedText(whole, Qt::ElideMiddle, width)};
    lines = lines.mid(0, room);
    lines.last() = metrics.elidedText(lines.last() + QStringLiteral(" ..."), Qt::ElideRight, width);
    return lines;
}

int TStatusPanel::HeightForWholeText() const {
    if (text().isEmpty())
        return 0;
    // As many lines as the text takes at this width, however high the panel is now.
    const QFontMetrics metrics = fontMetrics();
    const auto lines = WrapWords(text(), metrics, std::max(1, TextRoom().width())).size();
    return static_cast<int>(lines) * metrics.lineSpacing() + (height() - contentsRect().height());
}

QSize TStatusPanel::minimumSizeHint() const {
    if (!m_wrapped)
        return QLabel::minimumSizeHint();
    return QSize(fontMetrics().averageCharWidth() * 4 + 2 * kPlatePadding, fontMetrics().height());
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
    if (m_wrapped) {
        const QStringList lines = DrawnLines();
        if (lines.isEmpty())
            return;
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QRect inside = contentsRect();
        const int high = static_cast<int>(lines.size()) * metrics.lineSpacing();
        QRect plate(0, 0, std::min(inside.width(), widest + 2 * kPlatePadding),
                    std::min(inside.height(), high + 2));
        plate.moveCenter(inside.center());
        painter.fillRect(plate, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        int top = plate.center().y() - high / 2;
        for (const QString& line : lines) {
            painter.drawText(QRect(inside.left(), top, inside.width(), metrics.lineSpacing()),
                             Qt::AlignHCenter | Qt::AlignVCenter, line);
            top += metrics.lineSpacing();
        }
        return;
    }
    if (const QRect plate = PlateRect(); !plate.isEmpty()) {
        QPainter painter(this);
        painter.fillRect(plate, palette().color(QPalette::Window));
    }
    QLabel::paintEvent(event);
}

namespace {

class TArrivalTeller : public QObject {
public:
    explicit TArrivalTeller(QListWidget* list) : QObject(list), m_list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::FocusIn)
            return false;
        // After the list's own focus event, and after whatever sets the current entry then.
        QTimer::singleShot(0, m_list, [list = m_list] {
            const int row = list->currentRow();
            if (!list->hasFocus() || row < 0)
                return;
            QAccessibleEvent focused(list, QAccessible::Focus);
            focused.setChild(row);
            QAccessible::updateAccessibility(&focused);
        });
        return false;
    }

private:
    QListWidget* m_list;
};

class TQuietDeselect : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusOut)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || !edit->hasSelectedText())
            return false;
        const TAccessibleEventSieve sieve([edit](QAccessibleEvent* told) {
            return told->object() == edit && (told->type() == QAccessible::TextSelectionChanged ||
                                              told->type() == QAccessible::TextCaretMoved);
        });
        edit->deselect();
        return false;
    }
};

bool IsActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Sees the list's key presses before the list does; the list still handles them as before.
class TActivationKeys : public QObject {
public:
    TActivationKeys(QListWidget* list, std::function<void()> choose)
        : QObject(list), m_list(list), m_choose(std::move(choose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_list && event->type() == QEvent::KeyPress &&
            IsActivationKey(static_cast<QKeyEvent*>(event)) && m_list->currentItem())
            m_choose();
        return false;
    }

private:
    QListWidget* m_list;
    std::function<void()> m_choose;
};

} // namespace

void OnListChoice(QListWidget* list, QObject* context, const std::function<void()>& choose) {
    QObject::connect(list, &QListWidget::itemClicked, context, [choose] { choose(); });
    list->installEventFilter(new TActivationKeys(list, choose));
}

TChoiceList::TChoiceList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own notion of a click: left button pressed and released on the same entry, not the
    // release that ends a double click.
    connect(this, &QAbstractItemView::clicked, this, [this] { m_clicked = true; });
    // A change that came through no input event of the list (assistive technology, for one)
    // is settled once the change is complete.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_programChange || m_inUserEvent || m_buttonHeld)
            return;
        QMetaObject::invokeMethod(
            this, [this] { Settle(false); }, Qt::QueuedConnection);
    });
}

int TChoiceList::HighlightedRow() const {
    const QList<QListWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.first());
}

void TChoiceList::SetEntries(const QStringList& entries, int highlighted) {
    m_programChange = true;
    clear();
    addItems(entries);
    setCurrentRow(highlighted);
    m_programChange = false;
    m_chosenRow = HighlightedRow();
}

void TChoiceList::SetHighlightedRow(int row) {
    m_programChange = true;
    setCurrentRow(row);
    m_programChange = false;
    m_chosenRow = HighlightedRow();
}

void TChoiceList::mousePressEvent(QMouseEvent* event) {
    // The highlight follows the pointer while a button is held; the choice waits for the
    // release, so that a question it asks never interrupts the gesture.
    m_buttonHeld = true;
    QListWidget::mousePressEvent(event);
}

void TChoiceList::mouseDoubleClickEvent(QMouseEvent* event) {
    m_buttonHeld = true;
    QListWidget::mouseDoubleClickEvent(event);
}

void TChoiceList::mouseReleaseEvent(QMouseEvent* event) {
    m_clicked = false;
    m_inUserEvent = true;
    QListWidget::mouseReleaseEvent(event);
    m_inUserEvent = false;
    m_buttonHeld = false;
    Settle(m_clicked);
}

void TChoiceList::keyPressEvent(QKeyEvent* event) {
    m_inUserEvent = true;
    QListWidget::keyPressEvent(event);
    m_inUserEvent = false;
    Settle(IsActivationKey(event) && HighlightedRow() >= 0);
}

void TChoiceList::Settle(bool again) {
    const int row = HighlightedRow();
    if (row == m_chosenRow && !again)
        return;
    // Noted before the choice runs: whatever happens while it waits (a question, replies) is
    // measured against this highlight.
    m_chosenRow = row;
    if (OnChoice)
        OnChoice();
}

namespace Look {
namespace {

// The application's style with little room beside a tab's caption.
class TNarrowTabStyle : public QProxyStyle {
public:
    // A proxy without a base would take the desktop's style, not the one the window uses.
    TNarrowTabStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace)
            return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

QPalette FixedPalette() {
    const QColor window(239, 239, 239);
    QPalette palette(Qt::black, window, Qt::white, QColor(160, 160, 160), QColor(184, 184, 184),
                     Qt::black, Qt::white, Qt::white, window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, QColor(96, 96, 96));
    }
    palette.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0, 0, 200));
    palette.setColor(QPalette::Shadow, QColor(118, 118, 118));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, DisabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, DisabledField);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    return palette;
}

void DrawFocusFrame(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setPen(QPen(FocusFrame, 2));
    painter.setBrush(Qt::NoBrush);
    // A pen of 2 centred on the edge of rect less one pixel covers the two pixels inside it.
    painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    painter.restore();
}

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void FitTabCaptions(QTabWidget* pages) {
    QTabBar* bar = pages->tabBar();
    bar->setElideMode(Qt::ElideNone);
    bar->setUsesScrollButtons(false);
    bar->setExpanding(false);
    // Narrow tabs come from a proxy of the application's style for the bar alone: a style
    // sheet would do it too, but would take the pages' palette from the desktop again.
    // The pages own the style: their children go in the order made, the bar first.
    auto* narrow = new TNarrowTabStyle;
    narrow->setParent(pages);
    bar->setStyle(narrow);
    // Without scroll buttons the bar asks for the width of all its tabs.
    const auto needed = [bar] { return bar->sizeHint().width(); };
    // The bar starts a little way into the page control and must end inside it.
    const int room = pages->width() - 2 * bar->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap);
    QFont font = bar->font();
    if (font.pixelSize() <= 0)
        font.setPixelSize(QFontInfo(font).pixelSize());
    while (needed() > room && font.pixelSize() > 8) {
        font.setPixelSize(font.pixelSize() - 1);
        bar->setFont(font);
    }
}

void SetButtonColour(QWidget* button, const QColor& colour) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, colour);
    // Dark grey disabled text would vanish on a grey button; a light one stays readable there.
    if (qGray(colour.rgb()) < 160)
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledTextOnGrey);
    button->setPalette(palette);
}

namespace {

// Keeps a modified letter from reaching a combo box, which would take it as the start of an
// entry to pick: with Alt, Ctrl or Meta held, a letter is a shortcut, not a search.
class TComboLetterGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool modified =
            key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
        const bool letter = !key->text().isEmpty() && key->text().at(0).isPrint();
        if (modified && letter) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void PrepareCombo(QComboBox* combo) {
    InstallAccessibleControls();
    combo->setProperty("LabelledCombo", true);
    SpeakComboChanges(combo);
    combo->installEventFilter(new TComboLetterGuard(combo));
}

void SetPixelFont(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace Look

void TellCurrentEntryOnArrival(QListWidget* list) {
    list->installEventFilter(new TArrivalTeller(list));
}

void LeaveLineEditsQuietly(QObject* owner) {
    static QPointer<TQuietDeselect> installed;
    if (installed)
        return;
    installed = new TQuietDeselect(owner);
    qApp->installEventFilter(installed);
}
