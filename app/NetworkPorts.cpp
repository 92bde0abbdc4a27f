// Network ports in the Connection list: added and removed by the user from the list's context
// menu, kept in the settings file, and listed after the local ports as ports named with --port
// are. What a network port is, and how it is reached, is the serial port's business (link/).
#include "MainForm.h"

#include "ErrorDlg.h"
#include "IniFile.h"
#include "Input.h"
#include "ModalResult.h"
#include "PortKind.h"
#include "PortNames.h"
#include "SavedNetworkPorts.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>

#include <functional>

namespace {

// The menu key and Shift+F10 open the port list's menu on the current entry, wherever the
// platform would or would not turn them into a context-menu request of its own.
class TMenuKeys : public QObject {
public:
    TMenuKeys(QListWidget* list, std::function<void(const QPoint&)> show)
        : QObject(list), m_list(list), m_show(std::move(show)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10)
            return QObject::eventFilter(watched, event);
        const QListWidgetItem* item = m_list->currentItem();
        m_show(item ? m_list->visualItemRect(item).center() : QPoint(0, 0));
        return true;
    }

private:
    QListWidget* m_list;
    std::function<void(const QPoint&)> m_show;
};

} // namespace

void TfmMain::SetUpNetworkPorts() {
    LoadNetworkPorts();
    CommListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CommListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPortMenu(at); });
    CommListBox->installEventFilter(
        new TMenuKeys(CommListBox, [this](const QPoint& at) { ShowPortMenu(at); }));
    // A network line lost and found again says so; a local port has nothing to say here.
    connect(&Link.Serial, &TSerialPort::Note, this,
            [this](const QString& text) { AppendLog(text); });
    // And what its user can mend in the server's settings.
    connect(&Link.Serial, &TSerialPort::Advice, this,
            [this](const QString& text) { AppendLog(text); });
}

void TfmMain::LoadNetworkPorts() {
    m_networkPorts = SavedNetworkPorts::Read(IniFileName);
}

bool TfmMain::SaveNetworkPorts() {
    QString error;
    if (SavedNetworkPorts::Write(IniFileName, m_networkPorts, &error))
        return true;
    AppendLog(error);
    return false;
}

QMenu* TfmMain::PortMenu(const QListWidgetItem* item) {
    auto* menu = new QMenu(CommListBox);
    menu->setObjectName(QStringLiteral("PortMenu"));
    menu->addAction(QStringLiteral("Add network port..."), this, [this] { AddNetworkPort(); });
    const QString port = item ? item->text() : QString();
    QAction* remove = menu->addAction(QStringLiteral("Remove network port"), this,
                                      [this, port] { RemoveNetworkPort(port); });
    remove->setEnabled(m_networkPorts.contains(port));
    return menu;
}

void TfmMain::ShowPortMenu(const QPoint& at) {
    const QListWidgetItem* item = CommListBox->itemAt(at);
    if (!item)
        item = CommListBox->currentItem();
    QMenu* menu = PortMenu(item);
    menu->exec(CommListBox->viewport()->mapToGlobal(at));
    menu->deleteLater();
}

void TfmMain::AddNetworkPort() {
    // The caret after the scheme, so that the host is typed on; a name refused comes back in
    // the dialog as it was typed, to be mended.
    QString text = QStringLiteral("rfc2217://");
    QString port;
    for (;;) {
        if (fmInput->Execute(QStringLiteral("Network port (rfc2217://HOST:PORT)"), text, false) !=
            ModalResult::mrOk)
            return;
        text = fmInput->GetText();
        port = text.trimmed();
        QString error;
        if (PortKind::Of(port, &error) == TPortKind::Network)
            break;
        if (error.isEmpty())
            error = QStringLiteral("%1 is not a network port (rfc2217://HOST:PORT or "
                                   "tcp://HOST:PORT)")
                        .arg(port);
        fmError->Execute(error);
    }
    if (!m_networkPorts.contains(port)) {
        m_networkPorts << port;
        SaveNetworkPorts();
    }
    ReplacePortEntries();
    // Added to be used: opened at once, as a port named with --port is at start.
    const QList<QListWidgetItem*> added = CommListBox->findItems(port, Qt::MatchExactly);
    if (added.isEmpty())
        return;
    CommListBox->setCurrentItem(added.first());
    CommListBoxClick();
}

void TfmMain::RemoveNetworkPort(const QString& port) {
    if (!m_networkPorts.removeAll(port))
        return;
    SaveNetworkPorts();
    m_commandLinePorts.removeAll(port);
    // The port being opened is as good as in use: left listed nowhere, it would stay the
    // window's port once its open ends.
    if (port == m_portInUse || port == m_portOpening) {
        // As if "Disable" had been picked.
        CommListBox->setCurrentRow(0);
        CommListBoxClick();
    }
    ReplacePortEntries();
}
