// Clickable fields and panel buttons.
#include "Controls.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

TClickableEdit::TClickableEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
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
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    if (focusable) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void TPanelButton::SetColour(const QColor& colour) {
    Look::SetBackground(this, colour);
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

namespace {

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

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetButtonColour(QWidget* button, const QColor& colour) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, colour);
    button->setPalette(palette);
}

void SetPixelFont(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace Look
