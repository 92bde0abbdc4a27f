// Fitting the fixed-size window to a small screen.
#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

TScreenFit FitClientArea(const QSize& design, const QSize& room, int scrollBarExtent) {
    if (design.width() <= room.width() && design.height() <= room.height())
        return {design, false};
    bool across = design.width() > room.width(); // a horizontal scroll bar
    bool down = design.height() > room.height(); // a vertical one
    // Each bar takes room from the other direction, which may then need its own bar.
    for (int pass = 0; pass < 2; ++pass) {
        if (across && design.height() + scrollBarExtent > room.height())
            down = true;
        if (down && design.width() + scrollBarExtent > room.width())
            across = true;
    }
    const QSize wanted(design.width() + (down ? scrollBarExtent : 0),
                       design.height() + (across ? scrollBarExtent : 0));
    return {wanted.boundedTo(room), true};
}

TScreenFitter::TScreenFitter(QWidget* window, QWidget* content, QWidget* bar, QWidget* footer)
    : QObject(window), m_window(window), m_content(content), m_bar(bar), m_footer(footer),
      m_footerDesign(footer ? footer->geometry() : QRect()), m_design(content->size()) {
    m_content->setAutoFillBackground(true); // the window's own colour, from its palette
    // A control that takes the focus out of sight (Tab, a click, a page switched by a
    // shortcut) is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!m_scroll || !now || !m_content->isAncestorOf(now))
            return;
        // All of the control where it fits, not only its caret as the scroll area's own
        // ensureWidgetVisible() would show of a text; a little of what lies beside it too.
        constexpr int kMargin = 8;
        const QRect shown(now->mapTo(m_content, QPoint(0, 0)), now->size());
        m_scroll->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + kMargin,
                                shown.height() / 2 + kMargin);
    });
    window->installEventFilter(this);
}

bool TScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Move && m_window->windowHandle() &&
        m_window->windowHandle()->frameMargins() != m_frame)
        Fit();
    return QObject::eventFilter(watched, event);
}

int TScreenFitter::BarHeight() const {
    return m_bar ? m_bar->height() : 0;
}

void TScreenFitter::Fit() {
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    // The frame is known once the window manager has framed the window; until then none.
    const QWindow* handle = m_window->windowHandle();
    m_frame = handle ? handle->frameMargins() : QMargins();
    const int bar = BarHeight();
    const QSize room = screen->availableGeometry().size().shrunkBy(m_frame) - QSize(0, bar);
    const int extent = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Too narrow for the design: laid out anew to the width there is, so that nothing needs
    // scrolling sideways; only down. Where the design fits across, it is the design.
    QSize design = m_design;
    if (Reflow) {
        design = Reflow(m_design.width() > room.width() ? room.width() - extent : 0);
        m_content->setFixedSize(design);
    }
    const TScreenFit fit = FitClientArea(design, room, extent);
    if (fit.Scrolls)
        Wrap();
    else
        Unwrap();
    m_window->setFixedSize(fit.Client + QSize(0, bar));
    if (m_bar)
        m_bar->setGeometry(0, 0, fit.Client.width(), bar);
    if (!m_scroll) {
        UnpinFooter();
        m_content->move(0, bar);
        return;
    }
    // The footer leaves the bottom of content for the bottom of the window.
    int footer = 0;
    if (m_footer) {
        m_content->setFixedSize(m_content->width(), design.height() - m_footerDesign.height());
        footer = m_footerDesign.height();
        PinFooter(QRect(0, bar + fit.Client.height() - footer, fit.Client.width(), footer));
        if (FooterHeight) {
            footer = std::clamp(FooterHeight(fit.Client.width()), m_footerDesign.height(),
                                fit.Client.height() / 2);
            PinFooter(QRect(0, bar + fit.Client.height() - footer, fit.Client.width(), footer));
        }
    }
    m_scroll->setGeometry(QRect(QPoint(0, bar), fit.Client - QSize(0, footer)));
}

void TScreenFitter::PinFooter(const QRect& where) {
    if (m_footer->parentWidget() != m_window) {
        const bool hidden = m_footer->isHidden();
        m_footer->setParent(m_window);
        m_footer->setVisible(!hidden);
    }
    m_footer->setGeometry(where);
}

void TScreenFitter::UnpinFooter() {
    if (!m_footer || m_footer->parentWidget() == m_content)
        return;
    const bool hidden = m_footer->isHidden();
    m_footer->setParent(m_content);
    m_footer->setVisible(!hidden);
    // Where a reflow placed it for content, or as designed.
    if (!Reflow) {
        m_content->setFixedSize(m_design);
        m_footer->setGeometry(m_footerDesign);
    }
}

void TScreenFitter::Wrap() {
    if (m_scroll)
        return;
    QWidget* focus = m_window->focusWidget();
    m_scroll = new QScrollArea(m_window);
    m_scroll->setObjectName(QStringLiteral("WindowScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the area itself is no stop.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // A dark thumb on a light track: the fixed palette drew both in nearly the same grey.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollBar { background: rgb(224, 224, 224); border: 1px solid rgb(96, 96, 96); }"
        "QScrollBar:vertical { width: 14px; } QScrollBar:horizontal { height: 14px; }"
        "QScrollBar::handle { background: rgb(48, 48, 48); border-radius: 2px; }"
        "QScrollBar::handle:vertical { min-height: 24px; margin: 15px 1px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; margin: 1px 15px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { background: rgb(192, 192, 192); "
        "border: 1px solid rgb(96, 96, 96); }"
        "QScrollBar::add-line:vertical { height: 13px; subcontrol-position: bottom; "
        "subcontrol-origin: margin; }"
        "QScrollBar::sub-line:vertical { height: 13px; subcontrol-position: top; "
        "subcontrol-origin: margin; }"
        "QScrollBar::add-line:horizontal { width: 13px; subcontrol-position: right; "
        "subcontrol-origin: margin; }"
        "QScrollBar::sub-line:horizontal { width: 13px; subcontrol-position: left; "
        "subcontrol-origin: margin; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    m_scroll->setWidget(m_content);
    m_scroll->show();
    if (focus)
        focus->setFocus();
}

void TScreenFitter::Unwrap() {
    if (!m_scroll)
        return;
    QWidget* focus = m_window->focusWidget();
    m_scroll->takeWidget();
    m_content->setParent(m_window);
    m_content->show();
    delete m_scroll;
    m_scroll = nullptr;
    if (focus)
        focus->setFocus();
}
