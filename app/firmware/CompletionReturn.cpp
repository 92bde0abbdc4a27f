#include "CompletionReturn.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Sits on the list itself: while the list is up, the keyboard's keys go to it, and it hands
// them on to the field past any filter on the field.
class TReturnFilter : public QObject {
public:
    explicit TReturnFilter(QCompleter* completer) : QObject(completer), Completer(completer) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        QAbstractItemView* list = Completer->popup();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !list->isVisible())
            return QObject::eventFilter(watched, event);
        const QModelIndex highlighted = list->currentIndex();
        list->hide();
        auto* field = qobject_cast<QLineEdit*>(Completer->widget());
        auto* shown = qobject_cast<QAbstractProxyModel*>(Completer->completionModel());
        if (field && shown && highlighted.isValid())
            field->setText(Completer->pathFromIndex(shown->mapToSource(highlighted)));
        return true;
    }

private:
    QCompleter* Completer;
};

} // namespace

void ReturnTakesCompletion(QCompleter* completer) {
    // popup() makes the list, and with it the completer's own filter, when there is none yet;
    // a filter put on later sees the keys first.
    completer->popup()->installEventFilter(new TReturnFilter(completer));
}
