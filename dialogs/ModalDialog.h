// What all seven dialogs share: fixed size and colour, buttons that close with a modal result,
// Enter for the default button (or for the button the user has tabbed to), Escape for the cancel
// button, the title-bar close as Cancel, and opening centred over the main window.
#pragma once

#include <QDialog>
#include <QHash>

class QColor;
class QLabel;
class QPushButton;

class TModalDialog : public QDialog {
    Q_OBJECT

public:
    // Where a window of ownSize goes so that it sits centred over mainFrame (both frame
    // geometries); each half is an integer division by 2.
    static QPoint CentredPosition(const QRect& mainFrame, const QSize& ownSize);

protected:
    TModalDialog(QWidget* mainWindow, const QString& caption, int clientWidth, int clientHeight,
                 const QColor& background);

    // A button that closes the dialog with result when clicked.
    QPushButton* AddButton(const QString& name, const QString& caption, int result);
    void SetDefaultButton(QPushButton* button);
    void SetCancelButton(QPushButton* button) { FCancelButton = button; }

    // Moves the dialog's frame to the centre of the main window's frame.
    void CentreOverMainWindow();

    // The label that shows the text Execute is given. ShowText sets it and makes sure that all
    // of it shows: a text that fits on one line keeps the dialog as designed; a longer one
    // wraps, and the dialog grows to hold it, the controls below the label moving down (and,
    // for a word wider than the label, to the right, so that they stay centred).
    void SetTextLabel(QLabel* label) { FTextLabel = label; }
    void ShowText(const QString& text);

    // Shows the dialog modally and returns its result; timer ticks and serial-port events go on
    // meanwhile. A dialog already showing (asked for again from a handler nested inside its
    // own modal loop) must stay as it is: each Execute returns mrCancel for such a nested
    // request before touching any text, and ShowModal does the same as a last guard.
    // focus, when given, gets the input focus as the dialog opens (an edit with its text
    // selected, so that typing replaces it); otherwise the focus stays where it was left.
    int ShowModal(QWidget* focus);
    // For an edit given as the focus: false leaves its text unselected with the caret at its
    // end, for a text that is to be continued rather than replaced.
    bool SelectTextOnShow = true;

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    // Everything that closes the dialog without a button of its own (title-bar close,
    // window-manager close) counts as Cancel.
    void reject() override;

private:
    void RestoreDesignedLayout();

    QPushButton* FCancelButton = nullptr;
    QWidget* FFocus = nullptr;
    QLabel* FTextLabel = nullptr;
    // The layout as built, which every text starts from.
    QSize FDesignedSize;
    QHash<QWidget*, QRect> FDesignedGeometry;
};
