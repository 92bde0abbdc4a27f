// The menu bar above the window's own controls: File (the device's settings in a file, the
// recent files, Quit) and Help (the manual, About). The window as designed lies below it,
// unchanged; the window is taller by the bar.
#include "MainForm.h"

#include "IniFile.h"
#include "SettingsExchange.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>

namespace {

// The section holds the keys File-1 to File-5; RecentSettingsFiles reads them and NoteRecentFile
// writes them, so both have to agree on this name, and a new name would lose the lists already
// saved.
const QString kRecentSection = QStringLiteral("RecentSettingsFiles");
// Bounds the reading and the writing alike. With a smaller number, the higher keys of an older
// list would stay in the file unread.
constexpr int kRecentCount = 5;

// Counts from 1, not 0: the newest file is under "File-1".
QString RecentKey(int n) {
    return QStringLiteral("File-%1").arg(n);
}

} // namespace

// Runs once the window has its designed size and its controls, since only children that exist by
// now are moved into WindowContent. IniFileName has to be set too, because the recent files are
// read at the end.
void TfmMain::BuildMenuBar() {
    // The designed window, with every control placed by hand, goes whole below the bar.
    WindowContent = new QWidget(this);
    WindowContent->setObjectName(QStringLiteral("WindowContent"));
    // Taken before the bar's height is added to the window below, so the content keeps the
    // designed size.
    WindowContent->setFixedSize(size());
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // WindowContent is itself among the children found and cannot become its own parent.
        // Children that are windows are left alone: setParent would turn them into plain controls
        // inside the content.
        if (child == WindowContent || child->isWindow())
            continue;
        // setParent hides a widget, so its state is noted first and put back afterwards. isHidden
        // tells a control hidden on purpose from one that is merely not on screen yet; isVisible
        // would be false for both while the window is not shown.
        const bool hidden = child->isHidden();
        child->setParent(WindowContent);
        child->setVisible(!hidden);
    }

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    mnuFile = MainMenu->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    actSaveSettings =
        mnuFile->addAction(QStringLiteral("&Save Device Settings As..."), this, [this] {
            const QString path = ChooseSettingsFile(true);
            if (!path.isEmpty())
                SaveDeviceSettings(path);
        });
    actSaveSettings->setObjectName(QStringLiteral("actSaveSettings"));
    actSaveSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actWriteSettings =
        mnuFile->addAction(QStringLiteral("&Write Settings from File..."), this, [this] {
            const QString path = ChooseSettingsFile(false);
            if (!path.isEmpty())
                PreviewSettingsFile(path, true);
        });
    actWriteSettings->setObjectName(QStringLiteral("actWriteSettings"));
    actWriteSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actCompareSettings = mnuFile->addAction(QStringLiteral("&Compare with File..."), this, [this] {
        const QString path = ChooseSettingsFile(false);
        if (!path.isEmpty())
            PreviewSettingsFile(path, false);
    });
    actCompareSettings->setObjectName(QStringLiteral("actCompareSettings"));
    mnuFile->addSeparator();
    mnuRecent = mnuFile->addMenu(QStringLiteral("&Recent Settings Files"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    mnuFile->addSeparator();
    actQuit = mnuFile->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    actQuit->setObjectName(QStringLiteral("actQuit"));
    actQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit is disabled during an update, as Close App is; the keys still get the window's word
    // on why it stays.
    m_quitRefused = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // Shares Ctrl+Q with actQuit. Were both enabled, Qt would find the key ambiguous and trigger
    // neither, so UpdateMenuEntries enables just one of them at a time.
    m_quitRefused->setEnabled(false);
    connect(m_quitRefused, &QShortcut::activated, this, &QWidget::close);

    mnuHelp = MainMenu->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    actManual = mnuHelp->addAction(QStringLiteral("&Manual"), this, &TfmMain::ShowManual);
    actManual->setObjectName(QStringLiteral("actManual"));
    actManual->setShortcut(QKeySequence(Qt::Key_F1));
    actAbout = mnuHelp->addAction(QStringLiteral("&About"), this, &TfmMain::ShowAbout);
    actAbout->setObjectName(QStringLiteral("actAbout"));

    // No layout places the bar, so its height is asked for and everything is moved by hand: with a
    // bar of 22 pixels, a window of 849 by 351 becomes 849 by 373 and its content starts at 22.
    const int bar = MainMenu->sizeHint().height();
    MainMenu->setGeometry(0, 0, width(), bar);
    WindowContent->move(0, bar);
    setFixedSize(width(), height() + bar);
    FillRecentMenu();
    UpdateMenuEntries();
}

// Computed afresh from the link, the program mode and the transfer. The menu does not follow by
// itself: after a change to one of them, UpdateMenuEntries has to run.
bool TfmMain::SettingsFilesUsable() const {
    return Supervisor.LinkState == lsConnected && !m_programMode && m_transfer == trNone;
}

void TfmMain::UpdateMenuEntries() {
    // Before BuildMenuBar has run, the actions used below are null as well.
    if (!MainMenu)
        return;
    const bool usable = SettingsFilesUsable();
    for (QAction* action : {actSaveSettings, actWriteSettings, actCompareSettings})
        action->setEnabled(usable);
    // An empty submenu stays disabled even with a device connected, so this has to run after the
    // submenu is filled.
    mnuRecent->setEnabled(usable && !mnuRecent->actions().isEmpty());
    // Only program mode blocks Quit here; a settings transfer leaves it enabled.
    actQuit->setEnabled(!m_programMode);
    m_quitRefused->setEnabled(m_programMode);
}

// --- Recent settings files -----------------------------------------------------------------

QStringList TfmMain::RecentSettingsFiles() const {
    const TIniSnapshot snapshot = TIniFile(IniFileName).ReadSection(kRecentSection);
    QStringList files;
    for (int n = 1; n <= kRecentCount; ++n) {
        // Gaps and repeats are skipped, keeping the first place of a path: the entries a, empty,
        // a, b give a, b. Whether the file still exists is not checked.
        const QString path = snapshot.ReadString(kRecentSection, RecentKey(n), QString());
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    return files;
}

// Moves path to the front, or adds it there: noting c in a, b, c gives c, a, b. When five others
// are listed already, the oldest becomes the sixth and is not written.
void TfmMain::NoteRecentFile(const QString& path) {
    QStringList files = RecentSettingsFiles();
    files.removeAll(path);
    files.prepend(path);
    TIniFile ini(IniFileName);
    QString error;
    // All five keys are written, even for a shorter list: value() gives an empty string past the
    // end, which clears an old entry and is skipped on reading.
    for (int n = 1; n <= kRecentCount; ++n)
        if (!ini.WriteString(kRecentSection, RecentKey(n), files.value(n - 1), &error)) {
            // One failure ends the loop, so the log gets one message rather than up to five. Keys
            // written before it stay, and the menu is then filled from what the file really holds.
            AppendLog(error);
            break;
        }
    FillRecentMenu();
}

void TfmMain::FillRecentMenu() {
    // Also deletes the old actions, which the menu owns, so no pointer to one may be kept across a
    // refill.
    mnuRecent->clear();
    int n = 0;
    for (const QString& path : RecentSettingsFiles()) {
        // The number serves as the access key and in the object name. A path /a&b in first place
        // is shown through "&1 /a&&b", as a single & would mark another access key; the action
        // itself keeps the unchanged path. The path is filled in last, so a %1 within it is not
        // replaced.
        ++n;
        // Opened as Write Settings from File is: the preview first, nothing sent unasked.
        QAction* action =
            mnuRecent->addAction(QStringLiteral("&%1 %2").arg(n).arg(
                                     QString(path).replace(QLatin1Char('&'), QStringLiteral("&&"))),
                                 this, [this, path] { PreviewSettingsFile(path, true); });
        action->setObjectName(QStringLiteral("actRecent%1").arg(n));
    }
    // The submenu may have just become empty or gained its first entry, which decides whether it
    // is enabled.
    UpdateMenuEntries();
}

// --- Help ----------------------------------------------------------------------------------

void TfmMain::ShowManual() {
    // The page installed beside the program (bin/../share/man/man1), else the README of the
    // source folder this copy was built from.
    const QDir prefix(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    // Found from the program's own folder, not the working directory: a program in /usr/bin looks
    // in /usr/share/man/man1. The ".." is still in this path and is removed only for display.
    const QString page = prefix.absoluteFilePath(QStringLiteral("share/man/man1/kq6setup.1.gz"));
    QString text;
    if (QFileInfo::exists(page))
        text = QStringLiteral("The manual is the page kq6setup(1): run \"man kq6setup\" in a "
                              "terminal. It is installed as %1.")
                   .arg(QDir::cleanPath(page));
    else
        text = QStringLiteral("The manual is the README of this copy: %1. The manual pages are "
                              "installed with the program (\"man kq6setup\", \"man kq6ctl\").")
                   .arg(QStringLiteral(ZT_README_PATH));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Manual"), text, QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("ManualBox"));
    // Lets the user copy the command or the path out of the box, by keyboard too.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void TfmMain::ShowAbout() {
    // The version set on the application comes first, and the one built in stands in when that is
    // empty. Both values go into one arg call, so a percent sign in the path is not taken for a
    // place to fill.
    const QString text =
        QStringLiteral("ZT-3 Vantrex Configuration v1.1 (kq6setup %1).\n\n"
                       "The configuration and firmware-update tool of the ZT-3 Vantrex band "
                       "decoder and antenna switch. Licensed under the GNU General Public "
                       "License, version 3 or later.\n\n"
                       "Relay names, network ports and the recent settings files are kept in "
                       "%2.")
            .arg(QCoreApplication::applicationVersion().isEmpty()
                     ? QStringLiteral(ZT_PROJECT_VERSION)
                     : QCoreApplication::applicationVersion(),
                 IniFileName);
    QMessageBox box(QMessageBox::Information, QStringLiteral("About"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.exec();
}
