// Small controls the window needs beyond Qt's own: read-only edits that open an editor when
// clicked, and coloured panels that act as buttons and indicators.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include <functional>

class QColor;

// A read-only field whose click (or Enter / Space from the keyboard) opens its edit dialog.
class TClickableEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TClickableEdit(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A panel with a centred caption and a background colour. As a button it reports the press
// and, when the button is released over it, the click; Space works from the keyboard.
class TPanelButton : public QLabel {
    Q_OBJECT
public:
    explicit TPanelButton(QWidget* parent = nullptr, bool focusable = true);

    void SetColour(const QColor& colour);

signals:
    void Pressed();
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

class QListWidget;

// Runs choose when the user picks an entry of list: a click, or Enter from the keyboard. A
// double-click counts once, not as a click and an activation.
void OnListChoice(QListWidget* list, QObject* context, const std::function<void()>& choose);

namespace Look {

inline const QColor Grey(128, 128, 128);
inline const QColor Silver(192, 192, 192);
inline const QColor LightGreen(144, 238, 144);
inline const QColor Red(255, 0, 0);
inline const QColor Green(0, 255, 0);
inline const QColor LightYellow(240, 240, 144);
inline const QColor Cream(255, 251, 240);

void SetBackground(QWidget* widget, const QColor& colour);
void SetPixelFont(QWidget* widget, int pixels);
// A push button is drawn from its Button colour, not from its Window colour.
void SetButtonColour(QWidget* button, const QColor& colour);

// The control's name as the rest of the program knows it, and the name a screen reader says.
template <typename W>
W* Named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

} // namespace Look
