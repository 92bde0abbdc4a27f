// A window of fixed, designed size on a screen that may be too small for it (a large scale
// factor on a small screen): where the design fits, the window is exactly the design; where
// it does not, the window takes what room there is and its content scrolls.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>

class QScrollArea;
class QWidget;

// The client area for a design of size design in room (the screen's free area less the window
// frame), scroll bars scrollBarExtent thick: the design where it fits; otherwise as much as
// fits, with room for the scroll bar of each direction that needs one.
struct TScreenFit {
    QSize Client;
    bool Scrolls = false;
};
TScreenFit FitClientArea(const QSize& design, const QSize& room, int scrollBarExtent);

// Keeps window (a fixed-size top-level widget: bar, a menu bar across its top, and below it
// content, of the designed size, whose children are placed by hand) on its screen. Fit() sizes
// it for the screen it is on: the designed window unchanged where it fits; else content moved
// into a scroll area that fills the room below the bar. Run again (a new screen, a known frame)
// it moves content back when the design fits. footer, when given, is the strip across the
// bottom of content (a status bar): while content scrolls it stays on screen below the scroll
// area, as the bar stays above it, so that what it says is never scrolled away.
class TScreenFitter : public QObject {
public:
    TScreenFitter(QWidget* window, QWidget* content, QWidget* bar, QWidget* footer = nullptr);

    void Fit();
    bool Scrolls() const { return m_scroll != nullptr; }

    // Lays the content's children out anew for a screen narrower than the design: width is
    // the room across (the scroll bar beside already taken off), 0 for the design itself.
    // Returns the content's size for that layout. Unset, the design only scrolls.
    std::function<QSize(int width)> Reflow;
    // The footer's height at width while it stays on screen below the scroll area: what it
    // says may take more lines than in the design. Unset, its designed height.
    std::function<int(int width)> FooterHeight;

protected:
    // A move after the window manager framed the window: the frame is known now.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int BarHeight() const;
    void Wrap();
    void Unwrap();
    void PinFooter(const QRect& where);
    void UnpinFooter();

    QWidget* m_window;
    QWidget* m_content;
    QWidget* m_bar;
    QWidget* m_footer;
    QRect m_footerDesign; // its place in content, as designed
    QSize m_design;
    QScrollArea* m_scroll = nullptr;
    QMargins m_frame; // the frame the last fit allowed for
};
