// One user act on a list, one choice. On the Relays page, whatever the user does to the source
// list (a click, a press on one entry released on another, a right click, the arrow, Home, End
// and page keys, Enter, a double click), the highlighted entry is the source that the relay
// clicks and Save work on, and leaving a modified source asks about it exactly once. The port
// list's rule (a click or Enter chooses, nothing else does) is checked on the code it runs.
// Every case runs under the platform's style and under one that activates an item on a single
// click, as some desktops do.
#include "tst_pages_fixture.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

// A desktop theme that activates list items on a single click.
class TSingleClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The entry the list shows highlighted, -1 for none.
int Highlighted(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

QPoint EntryCentre(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).center();
}

// The user's acts, by name: "click 3", "press 2 release 5", "right 4", "double 6", or a key.
void Act(QListWidget* list, const QString& act) {
    const QStringList words = act.split(QLatin1Char(' '));
    QWidget* area = list->viewport();
    const auto at = [&](int word) { return EntryCentre(list, words.at(word).toInt()); };
    if (words.first() == QLatin1String("click")) {
        QTest::mouseClick(area, Qt::LeftButton, {}, at(1));
    } else if (words.first() == QLatin1String("press")) {
        const QPoint from = at(1), to = at(3);
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, (from + to) / 2);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    } else if (words.first() == QLatin1String("right")) {
        QTest::mouseClick(area, Qt::RightButton, {}, at(1));
    } else if (words.first() == QLatin1String("double")) {
        const QPoint where = at(1);
        QTest::mouseClick(area, Qt::LeftButton, {}, where);
        QTest::mouseDClick(area, Qt::LeftButton, {}, where);
        QTest::mouseRelease(area, Qt::LeftButton, {}, where);
    } else if (words.first() == QLatin1String("accessible")) {
        // A screen reader's "select" on the list's row, then the event loop runs on.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        QVERIFY(face && face->tableInterface());
        QVERIFY(face->tableInterface()->selectRow(words.at(1).toInt()));
        QCoreApplication::processEvents();
    } else {
        static const QMap<QString, Qt::Key> keys{
            {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},         {"Home", Qt::Key_Home},
            {"End", Qt::Key_End},       {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
            {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
        };
        QVERIFY2(keys.contains(act), qPrintable(act));
        list->setFocus();
        QTest::keyClick(list, keys.value(act));
    }
}

QString FrameTexts(const QList<TSeenFrame>& frames) {
    QStringList texts;
    for (const TSeenFrame& frame : frames)
        texts << FrameText(frame.Address, frame.Cmd, frame.Payload);
    return texts.join(QLatin1Char(' '));
}

QString LoadFrame(int source) {
    return FrameText(0x29, 0x0F, QByteArray(1, char(source)));
}

} // namespace

class TestListChoice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sourceListFollowsEveryChange_data();
    void sourceListFollowsEveryChange();
    void portListChoosesOnClickOrEnter_data();
    void portListChoosesOnClickOrEnter();

private:
    int RelayReplies() const {
        int n = 0;
        for (const QString& line : m_rig->Log())
            n += line.startsWith(QLatin1String("Relay data for ")) ? 1 : 0;
        return n;
    }
    QString Lights() const {
        QStringList lit;
        for (int relay = 1; relay <= 12; ++relay)
            if (m_rig->W->RelayPanels[relay]->palette().color(QPalette::Window) == Look::LightGreen)
                lit << QString::number(relay);
        return lit.join(QLatin1Char(' '));
    }
    QString LightsOf(quint16 mask) const {
        QStringList lit;
        for (int relay = 1; relay <= 12; ++relay)
            if (mask & (1u << (relay - 1)))
                lit << QString::number(relay);
        return lit.join(QLatin1Char(' '));
    }

    std::unique_ptr<TPagesRig> m_rig;
    TSingleClickStyle m_singleClick;
};

void TestListChoice::initTestCase() {
    m_rig = std::make_unique<TPagesRig>();
    // Three sources with masks of their own, so that the panels tell which one they show.
    QVERIFY(m_rig->Connect({{0x0E, QByteArray::fromHex("010003")},
                            {0x0E, QByteArray::fromHex("040810")},
                            {0x0E, QByteArray::fromHex("140C00")}}));
    TfmMain& w = *m_rig->W;
    QTest::mouseClick(
        w.ConfigPages->tabBar(), Qt::LeftButton, {},
        w.ConfigPages->tabBar()->tabRect(w.ConfigPages->indexOf(w.shRelays)).center());
    QCOMPARE(w.ConfigPages->currentWidget(), w.shRelays);
}

void TestListChoice::cleanupTestCase() {
    m_rig.reset();
}

void TestListChoice::sourceListFollowsEveryChange_data() {
    QTest::addColumn<bool>("singleClick");
    QTest::addColumn<int>("from"); // list position chosen by a click before the act
    QTest::addColumn<QString>("act");
    QTest::addColumn<int>("to"); // list position the act highlights; -1: any other than from
    const QList<std::tuple<const char*, int, const char*, int>> acts{
        {"click", 0, "click 3", 3},
        {"click on the shown entry", 3, "click 3", 3},
        {"press on one, release on another", 0, "press 2 release 5", -1},
        {"right click", 0, "right 4", 4},
        {"double click", 0, "double 6", 6},
        {"screen reader selects", 0, "accessible 7", 7},
        {"Down", 0, "Down", 1},
        {"Up", 3, "Up", 2},
        {"Home", 5, "Home", 0},
        {"End", 0, "End", 19},
        {"PageDown", 0, "PageDown", -1},
        {"PageUp", 19, "PageUp", -1},
        {"Return", 2, "Return", 2},
        {"Enter", 2, "Enter", 2},
    };
    for (bool singleClick : {false, true})
        for (const auto& [name, from, act, to] : acts)
            QTest::addRow("%s, %s", singleClick ? "single-click style" : "own style", name)
                << singleClick << from << QString::fromLatin1(act) << to;
}

void TestListChoice::sourceListFollowsEveryChange() {
    QFETCH(bool, singleClick);
    QFETCH(int, from);
    QFETCH(QString, act);
    QFETCH(int, to);
    TfmMain& w = *m_rig->W;
    QListWidget* list = w.lbAntennas;
    list->setStyle(singleClick ? static_cast<QStyle*>(&m_singleClick) : QApplication::style());

    // Start from an unmodified source, chosen by a click.
    if (w.Relays.RelaysModified) {
        QTest::mouseClick(w.btnLoadRelays, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Relays.RelaysModified, 10000);
    }
    {
        TDialogScript none({});
        const int replies = RelayReplies();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, EntryCentre(list, from));
        QTRY_VERIFY_WITH_TIMEOUT(RelayReplies() > replies, 10000);
        QCOMPARE(none.Unexpected(), 0);
    }
    QCOMPARE(Highlighted(list), from);
    QCOMPARE(w.Relays.SelectedSource, from + 1);

    // A short click on relay 12 edits the shown source.
    QTest::mousePress(w.RelayPanels[12], Qt::LeftButton);
    QTest::mouseRelease(w.RelayPanels[12], Qt::LeftButton);
    QVERIFY(w.Relays.RelaysModified);

    QStringList asked;
    TDialogScript script({Answer::Click("BitBtn1", &asked)}); // No
    m_rig->Mark();
    const int replies = RelayReplies();
    Act(list, act);
    const int now = Highlighted(list);
    if (to >= 0)
        QCOMPARE(now, to);
    else
        QVERIFY2(now >= 0 && now != from, qPrintable(QString::number(now)));

    // The highlighted entry is the source worked on, and it was chosen once: one question,
    // the reload of the source left, the load of the one highlighted.
    const QString sent = FrameTexts(m_rig->RequestsSinceMark());
    QCOMPARE(script.Answered(), 1);
    QCOMPARE(script.Unexpected(), 0);
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().startsWith(QLatin1String("Relay configuration for ")),
             qPrintable(asked.first()));
    QCOMPARE(sent, LoadFrame(from + 1) + QLatin1Char(' ') + LoadFrame(now + 1));
    QCOMPARE(w.Relays.SelectedSource, now + 1);
    QTRY_VERIFY_WITH_TIMEOUT(RelayReplies() >= replies + 2, 10000);
    QCOMPARE(Lights(), LightsOf(w.Relays.RelayMasks[now + 1]));

    // Relay clicks and Save then work on that source.
    const quint16 mask = w.Relays.RelayMasks[now + 1] ^ 0x0800;
    QTest::mousePress(w.RelayPanels[12], Qt::LeftButton);
    QTest::mouseRelease(w.RelayPanels[12], Qt::LeftButton);
    m_rig->Mark();
    QTest::mouseClick(w.btnRelaySave, Qt::LeftButton);
    QByteArray saved(1, char(now + 1));
    saved.append(char(mask >> 8)).append(char(mask & 0xFF));
    QCOMPARE(FrameTexts(m_rig->RequestsSinceMark()), FrameText(0x29, 0x0E, saved));
    QTRY_VERIFY_WITH_TIMEOUT(RelayReplies() >= replies + 3, 10000);
    list->setStyle(QApplication::style());
}

void TestListChoice::portListChoosesOnClickOrEnter_data() {
    QTest::addColumn<bool>("singleClick");
    QTest::addColumn<QString>("act");
    QTest::addColumn<int>("choices");
    QTest::addColumn<int>("chosen"); // the entry the choice took, -1 for no choice
    const QList<std::tuple<const char*, int, int>> acts{
        {"click 2", 1, 2}, {"double 3", 1, 3}, {"Return", 1, 1},
        {"Enter", 1, 1},   {"Down", 0, -1},    {"right 4", 0, -1},
    };
    for (bool singleClick : {false, true})
        for (const auto& [act, choices, chosen] : acts)
            QTest::addRow("%s, %s", singleClick ? "single-click style" : "own style", act)
                << singleClick << QString::fromLatin1(act) << choices << chosen;
}

// CommListBox runs OnListChoice: a port is opened only when the user clicks it or presses Enter,
// and once for each such act.
void TestListChoice::portListChoosesOnClickOrEnter() {
    QFETCH(bool, singleClick);
    QFETCH(QString, act);
    QFETCH(int, choices);
    QFETCH(int, chosen);
    QWidget window;
    window.resize(200, 300);
    auto* list = new QListWidget(&window);
    list->setGeometry(0, 0, 200, 300);
    for (int i = 0; i < 6; ++i)
        list->addItem(QStringLiteral("/dev/ttyS%1").arg(i));
    list->setCurrentRow(1);
    if (singleClick)
        list->setStyle(&m_singleClick);
    QList<int> taken;
    OnListChoice(list, &window, [&] { taken << list->currentRow(); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Act(list, act);
    QCOMPARE(int(taken.size()), choices);
    if (choices > 0)
        QCOMPARE(taken.first(), chosen);
}

QTEST_MAIN(TestListChoice)
#include "tst_list_choice.moc"
