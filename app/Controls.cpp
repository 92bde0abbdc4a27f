// Clickable fields and panel buttons.
#include "Controls.h"

#include <QGuiApplication>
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

void OnListChoice(QListWidget* list, QObject* context, const std::function<void()>& choose) {
    QObject::connect(list, &QListWidget::itemClicked, context, [choose] { choose(); });
    QObject::connect(list, &QListWidget::itemActivated, context, [choose] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            choose();
    });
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
