// The window's frame: connection panel, page control, message log and status bar. The pages
// are built in their own files. Positions are fixed, like the window's size.
#include "MainForm.h"

#include "AccessibleControls.h"
#include "AccessibleLog.h"
#include "Announcer.h"
#include "Controls.h"
#include "Uploader.h"

#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

using Look::Named;
using Look::Shown;

void TfmMain::BuildFrame() {
    gbComm = Named(new QGroupBox(QStringLiteral("Connection"), this), "gbComm", "Connection");
    gbComm->setGeometry(6, 4, 150, 270);
    ledComm = Shown(new TPanelButton(gbComm, false), "ledComm", "Link to the device");
    ledComm->setText(QStringLiteral("Disconnected"));
    Look::SetBackground(ledComm, Look::Red);
    Look::SetPixelFont(ledComm, 11);
    ledComm->setGeometry(15, 24, 120, 24);
    lblComm = Shown(new QLabel(QStringLiteral("lblComm"), gbComm), "lblComm", QString());
    lblComm->setAlignment(Qt::AlignCenter);
    lblComm->setGeometry(4, 52, 142, 18);
    CommListBox = Named(new TFocusFramed<QListWidget>(gbComm), "CommListBox", "Serial ports");
    CommListBox->setGeometry(8, 74, 134, 188);
    CommListBox->setTextElideMode(Qt::ElideMiddle);
    CommListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OnListChoice(CommListBox, this, [this] { CommListBoxClick(); });
    CommListBox->installEventFilter(this);
    TellCurrentEntryOnArrival(CommListBox);

    BitBtn1 = Named(new QPushButton(QStringLiteral("Close App"), this), "BitBtn1", "Close App");
    BitBtn1->setGeometry(26, 288, 110, 30);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    ConfigPages = Named(new QTabWidget(this), "ConfigPages", "Configuration pages");
    ConfigPages->setGeometry(160, 4, 496, 322);
    const auto addSheet = [this](QWidget* sheet, const char* name, const QString& caption) {
        Named(sheet, QString::fromLatin1(name), caption + QStringLiteral(" page"));
        ConfigPages->addTab(sheet, caption);
        return sheet;
    };
    shRadio = addSheet(BuildRadioSheet(), "shRadio", QStringLiteral("Radio"));
    shAntennas = addSheet(BuildNamesSheet(), "shAntennas", QStringLiteral("Names"));
    shNames = addSheet(BuildAntennasSheet(), "shNames", QStringLiteral("Assign Antennas"));
    shRelays = addSheet(BuildRelaysSheet(), "shRelays", QStringLiteral("Relays"));
    TabSheet2 = addSheet(BuildBandLimitsSheet(), "TabSheet2", QStringLiteral("Band limits"));
    TabSheet3 = addSheet(BuildSegmentsSheet(), "TabSheet3", QStringLiteral("Segments"));
    TabSheet1 = addSheet(new QWidget, "TabSheet1", QStringLiteral("Firmware"));
    // The page silver around its frame, as the other pages' groups fill theirs; on white, the
    // frame's light edges vanished and it looked drawn on two sides.
    Look::SetBackground(TabSheet1, Look::Silver);
    frmUploader1 = new TfrmUploader(TabSheet1);
    frmUploader1->setObjectName(QStringLiteral("frmUploader1"));
    frmUploader1->move(40, 12); // centred in the pane
    Look::FitTabCaptions(ConfigPages);
    // A screen reader names the groups a control is in as the focus comes to it (Tab,
    // Ctrl+Tab, back from a dialog); each page's outer group is named by its tab, as the user
    // chose it ("Band Segments" was heard for "Band limits"), so that a page is heard by its
    // tab's name whichever way the keyboard reaches it. The caption on screen stays, told as
    // the group's description. The Segments page, which has no outer group, reads as one.
    const auto tabOf = [this](QWidget* inside) {
        for (int i = 0; i < ConfigPages->count(); ++i)
            if (ConfigPages->widget(i)->isAncestorOf(inside))
                return ConfigPages->tabText(i);
        return QString();
    };
    for (QGroupBox* box :
         {gbRadioOptions, gbNames, gbAntennas, gbRelays, gbBandLimits, frmUploader1->gbFirmware}) {
        box->setAccessibleDescription(box->title().trimmed());
        box->setAccessibleName(tabOf(box));
    }
    TabSheet3->setAccessibleName(ConfigPages->tabText(ConfigPages->indexOf(TabSheet3)));
    ConfigPages->setCurrentWidget(shRadio);
    connect(ConfigPages, &QTabWidget::currentChanged, this, [this] {
        // Switching pages sends nothing; only the Relays page refreshes its source list.
        if (ConfigPages->currentWidget() == shRelays)
            shRelaysEnter();
    });

    gbMessages = Named(new QGroupBox(QStringLiteral("Messages"), this), "gbMessages", "Messages");
    gbMessages->setGeometry(662, 4, 181, 322);
    // Each entry reads as one line, wrapped or not: marked before anything asks how it reads.
    InstallAccessibleControls();
    auto* log = new TFocusFramed<QPlainTextEdit>(gbMessages);
    log->setProperty(kEntryPerLineProperty, true);
    MsgMemo = Named(log, "MsgMemo", "Message log");
    MsgMemo->setReadOnly(true);
    MoveThroughLogByEntry(MsgMemo);
    MsgMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log is narrow; long lines wrap rather than hide behind a horizontal scroll bar.
    MsgMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Look::SetPixelFont(MsgMemo, 11);
    MsgMemo->setGeometry(8, 22, 165, 256);
    btnClear =
        Named(new QPushButton(QStringLiteral("Clear"), gbMessages), "btnClear", "Clear messages");
    btnClear->setGeometry(50, 284, 80, 28);
    connect(btnClear, &QPushButton::clicked, this, &TfmMain::btnClearClick);

    StatusBar = Named(new QStatusBar(this), "StatusBar", "Status bar");
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setGeometry(0, 331, 849, kStatusBarHeight);
    // Cream text, on a plate of its own: on the silver bar alone it would not be read.
    StatusPanel0 = Shown(new TStatusPanel(StatusBar), "StatusPanel0", "Device firmware version");
    StatusPanel0->setMinimumWidth(50);
    StatusBar->addWidget(StatusPanel0, 1);
    StatusDeviceState =
        Shown(new TStatusPanel(StatusBar), "StatusDeviceState", "Where the device is");
    StatusDeviceState->setAlignment(Qt::AlignCenter);
    StatusBar->addWidget(StatusDeviceState, 4);
    StatusDeviceState->hide();
    StatusLinkLost = Shown(new TStatusPanel(StatusBar), "StatusLinkLost", "Why the link is down");
    StatusBar->addWidget(StatusLinkLost, 4);
    StatusLinkLost->hide();

    Announcer = new TAnnouncer(this);
}

QSize TfmMain::ReflowContent(int width) {
    const QSize design(849, 351);
    if (width <= 0) {
        gbComm->setGeometry(6, 4, 150, 270);
        BitBtn1->setGeometry(26, 288, 110, 30);
        ConfigPages->setGeometry(160, 4, 496, 322);
        gbMessages->setGeometry(662, 4, 181, 322);
        MsgMemo->setGeometry(8, 22, 165, 256);
        btnClear->setGeometry(50, 284, 80, 28);
        StatusBar->setGeometry(0, 331, 849, kStatusBarHeight);
        return design;
    }
    // The pages are the widest part; below them the connection panel, and the messages as
    // wide as the rest of the room, so that their lines wrap less.
    const int across = std::max(width, 4 + 496 + 4);
    ConfigPages->setGeometry(4, 4, 496, 322);
    const int below = 4 + 322 + 6;
    gbComm->setGeometry(6, below, 150, 270);
    BitBtn1->setGeometry(26, below + 284, 110, 30);
    const int messagesWidth = across - 162 - 4;
    gbMessages->setGeometry(162, below, messagesWidth, 322);
    MsgMemo->setGeometry(8, 22, messagesWidth - 16, 256);
    btnClear->setGeometry((messagesWidth - 80) / 2, 284, 80, 28);
    const int statusTop = below + 322 + 6;
    StatusBar->setGeometry(0, statusTop, across, kStatusBarHeight);
    return QSize(across, statusTop + kStatusBarHeight);
}

int TfmMain::StatusBarHeight(int width) {
    // Laid out at that width first: the reason's panel gets its share, and wraps within it.
    StatusBar->resize(width, kStatusBarHeight);
    if (StatusBar->layout())
        StatusBar->layout()->activate();
    if (StatusLinkLost->isHidden())
        return kStatusBarHeight;
    return std::max(kStatusBarHeight, StatusLinkLost->HeightForWholeText() +
                                          (kStatusBarHeight - StatusLinkLost->height()));
}
