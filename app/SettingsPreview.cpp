// The preview of a settings file's changes.
#include "SettingsPreview.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// After the dialog is up and its window active.
constexpr int kFirstChangeMs = 300;

} // namespace

TfmSettingsPreview::TfmSettingsPreview(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fmSettingsPreview"));
    auto* layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    lstChanges = new QListWidget(this);
    lstChanges->setObjectName(QStringLiteral("lstChanges"));
    lstChanges->setAccessibleName(QStringLiteral("Changes"));
    lblSummary->setBuddy(lstChanges);
    lblBackup = new QLabel(this);
    lblBackup->setObjectName(QStringLiteral("lblBackup"));
    lblBackup->setWordWrap(true);
    lblBackup->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnWrite = new QPushButton(QStringLiteral("&Write"), this);
    btnWrite->setObjectName(QStringLiteral("btnWrite"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnWrite, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnWrite);
    buttons->addWidget(btnCancel);
    layout->addWidget(lblSummary);
    layout->addWidget(lstChanges, 1);
    layout->addWidget(lblBackup);
    layout->addLayout(buttons);
}

int TfmSettingsPreview::Execute(const QString& fileName, const QStringList& changes,
                                const QString& backupPath) {
    const bool write = !backupPath.isEmpty() && !changes.isEmpty();
    setWindowTitle(backupPath.isEmpty() ? QStringLiteral("Compare with File")
                                        : QStringLiteral("Write Settings from File"));
    if (changes.isEmpty())
        lblSummary->setText(QStringLiteral("The device holds every value of %1.").arg(fileName));
    else
        lblSummary->setText(
            QStringLiteral("%1 changes %2 on the device:")
                .arg(fileName, changes.size() == 1
                                   ? QStringLiteral("1 setting")
                                   : QStringLiteral("%1 settings").arg(changes.size())));
    lstChanges->clear();
    lstChanges->addItems(changes);
    lstChanges->setVisible(!changes.isEmpty());
    lstChanges->setAccessibleDescription(lblSummary->text());
    // The first change is current and selected; once the dialog is up and the list has the
    // focus, a screen reader is told of it again: what it heard at the focus was the list
    // alone ("Changes, list with 1 item"), and it reads each change as the arrow keys reach it.
    if (!changes.isEmpty()) {
        lstChanges->setCurrentRow(0);
        QTimer::singleShot(kFirstChangeMs, lstChanges, [this] {
            if (!lstChanges->hasFocus() || lstChanges->currentRow() < 0)
                return;
            QAccessibleEvent focused(lstChanges, QAccessible::Focus);
            focused.setChild(lstChanges->currentRow());
            QAccessible::updateAccessibility(&focused);
        });
    }
    lblBackup->setText(QStringLiteral("Before anything is sent, the device's current settings "
                                      "are saved in %1; write that file to undo.")
                           .arg(backupPath));
    lblBackup->setVisible(write);
    btnWrite->setVisible(write);
    btnWrite->setDefault(write);
    btnCancel->setText(write ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
    btnCancel->setDefault(!write);
    // As high as the list needs, and no higher than the screen: the list scrolls.
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() * 3 / 4 : 600;
    lstChanges->setMinimumHeight(0);
    const int rows = lstChanges->sizeHintForRow(0) * int(std::min<qsizetype>(changes.size(), 12));
    resize(std::max(420, width()), std::min(room, rows + 160));
    (changes.isEmpty() ? static_cast<QWidget*>(btnCancel) : lstChanges)->setFocus();
    return exec();
}
