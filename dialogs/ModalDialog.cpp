// Shared behaviour of the modal dialogs.
#include "ModalDialog.h"

#include "AccessibleEventSieve.h"
#include "ModalResult.h"

#include <QColor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

TModalDialog::TModalDialog(QWidget* mainWindow, const QString& caption, int clientWidth,
                           int clientHeight, const QColor& background)
    : QDialog(mainWindow) {
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setAutoFillBackground(true);
    setModal(true);
}

QPushButton* TModalDialog::AddButton(const QString& name, const QString& caption, int result) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    // Enter presses the default button, unless the user has tabbed to another button: Enter on a
    // focused "No" must never answer "Yes".
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, result]() { done(result); });
    return button;
}

void TModalDialog::SetDefaultButton(QPushButton* button) {
    button->setDefault(true);
}

QPoint TModalDialog::CentredPosition(const QRect& mainFrame, const QSize& ownSize) {
    return QPoint(mainFrame.left() + mainFrame.width() / 2 - ownSize.width() / 2,
                  mainFrame.top() + mainFrame.height() / 2 - ownSize.height() / 2);
}

void TModalDialog::CentreOverMainWindow() {
    const QWidget* mainWindow = parentWidget();
    if (!mainWindow)
        return;
    // move() places the frame of a window, so the frame sizes are what count on both sides.
    move(CentredPosition(mainWindow->window()->frameGeometry(), frameGeometry().size()));
}

void TModalDialog::RestoreDesignedLayout() {
    if (FDesignedGeometry.isEmpty()) {
        FDesignedSize = size();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            FDesignedGeometry.insert(child, child->geometry());
        return;
    }
    setFixedSize(FDesignedSize);
    for (auto it = FDesignedGeometry.cbegin(); it != FDesignedGeometry.cend(); ++it)
        it.key()->setGeometry(it.value());
}

void TModalDialog::ShowText(const QString& text) {
    FTextLabel->setText(text);
    RestoreDesignedLayout();
    FTextLabel->setWordWrap(false);
    const QRect designed = FDesignedGeometry.value(FTextLabel);
    const QFontMetrics metrics(FTextLabel->font());
    if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= designed.width())
        return;

    FTextLabel->setWordWrap(true);
    // A word is never broken, so the longest one sets the least width; the screen the most.
    int longestWord = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
        longestWord = std::max(longestWord, metrics.horizontalAdvance(word));
    const QScreen* shown = screen();
    const int roomOnScreen =
        shown ? shown->availableGeometry().width() - FDesignedSize.width() - 40 : 0;
    const int wider = std::clamp(longestWord - designed.width(), 0, std::max(roomOnScreen, 0));
    const int labelWidth = designed.width() + wider;
    const int taller = std::max(FTextLabel->heightForWidth(labelWidth) - designed.height(), 0);

    for (auto it = FDesignedGeometry.cbegin(); it != FDesignedGeometry.cend(); ++it) {
        if (it.key() == FTextLabel)
            continue;
        QRect place = it.value().translated(wider / 2, 0);
        if (place.top() >= designed.bottom())
            place.translate(0, taller);
        it.key()->setGeometry(place);
    }
    FTextLabel->setGeometry(designed.adjusted(0, 0, wider, taller));
    setFixedSize(FDesignedSize + QSize(wider, taller));
}

int TModalDialog::ShowModal(QWidget* focus) {
    if (isVisible())
        return ModalResult::mrCancel;
    FFocus = focus;
    const QPointer<TModalDialog> alive(this);
    const int result = exec();
    // The dialog goes with the main window, which may close while the modal loop runs.
    if (!alive)
        return ModalResult::mrCancel;
    FFocus = nullptr;
    return result;
}

void TModalDialog::showEvent(QShowEvent* event) {
    CentreOverMainWindow();
    QDialog::showEvent(event);
    if (FFocus)
        FFocus->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(FFocus)) {
        const auto show = [edit, select = SelectTextOnShow] {
            // The selection (or the caret at the end) made as the dialog comes up is told to a
            // screen reader with the focus, which arrives after it; told on its own as well,
            // the starting value was heard twice ("2000 selected", then "Frequency (KHz) text.
            // 2000 selected").
            const TAccessibleEventSieve quiet(TAccessibleEventSieve::CaretAndSelectionOf(edit));
            if (select)
                edit->selectAll();
            else
                edit->end(false);
        };
        show();
        // The edit's own focus handling, queued while the dialog comes up, changes what is
        // made now; make it again once that has run.
        QMetaObject::invokeMethod(edit, show, Qt::QueuedConnection);
    }
}

void TModalDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses the cancel button; a dialog without one ignores it.
        if (FCancelButton)
            FCancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TModalDialog::reject() {
    done(ModalResult::mrCancel);
}
