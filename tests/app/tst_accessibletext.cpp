// The text that a screen reader reads from the window's own controls: every query by text
// boundary, at every offset, answers at once and with a piece of the text itself. A query
// that never returns freezes the window under a screen reader (a word query at the end of a
// field did), so the time is measured and a stuck query is ended by the test's watchdog.
#include "AccessibleControls.h"
#include "Controls.h"

#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

namespace {

// Generous for a few hundred queries on short texts, even on a loaded machine.
constexpr qint64 kAllQueriesMs = 2000;

using Query = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                    int*) const;

struct TQueryKind {
    const char* Name;
    Query Call;
};

const TQueryKind kQueries[] = {
    {"textAtOffset", &QAccessibleTextInterface::textAtOffset},
    {"textBeforeOffset", &QAccessibleTextInterface::textBeforeOffset},
    {"textAfterOffset", &QAccessibleTextInterface::textAfterOffset},
};

const QAccessible::TextBoundaryType kBoundaries[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

// A control of each kind whose text interface is the window's own, showing text: a field
// that opens an editor, a labelled combo box, and a dialog's plain line edit.
QWidget* MakeControl(const QString& kind, const QString& text) {
    InstallAccessibleControls();
    if (kind == QLatin1String("line edit")) {
        auto* edit = new QLineEdit;
        edit->setText(text);
        return edit;
    }
    if (kind == QLatin1String("field")) {
        auto* edit = new TClickableEdit;
        edit->setText(text);
        return edit;
    }
    auto* combo = new QComboBox;
    Look::PrepareCombo(combo);
    combo->addItems({QStringLiteral("other"), text});
    combo->setCurrentIndex(1);
    return combo;
}

} // namespace

class TestAccessibleText : public QObject {
    Q_OBJECT
private slots:
    void everyBoundaryQueryAnswers_data();
    void everyBoundaryQueryAnswers();
    void wholeTextReadsAsOneLine_data();
    void wholeTextReadsAsOneLine();
};

void TestAccessibleText::everyBoundaryQueryAnswers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QStringList texts = {
        QString(),                                    // an empty field
        QStringLiteral("1"),                          // one character
        QStringLiteral("2000"),                       // a band limit
        QStringLiteral("Icom CI-V"),                  // words and punctuation
        QStringLiteral("  Beam  40 m  "),             // spaces at both ends
        QStringLiteral("Ant 1. Dipole. 10."),         // sentences
        QStringLiteral("z\u00e9\u0301ro \U0001F4E1"), // combining mark, surrogate pair
    };
    for (const char* kind : {"field", "combo box", "line edit"})
        for (const QString& text : texts)
            QTest::addRow("%s \"%s\"", kind, qPrintable(text)) << QString::fromLatin1(kind) << text;
}

// Each of the three queries, for each boundary, at every offset from 0 to one past the end.
void TestAccessibleText::everyBoundaryQueryAnswers() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QScopedPointer<QWidget> control(MakeControl(kind, text));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control.data());
    QVERIFY(iface);
    QAccessibleTextInterface* reader = iface->textInterface();
    QVERIFY(reader);
    const int length = reader->characterCount();
    QCOMPARE(length, text.size());

    QElapsedTimer clock;
    clock.start();
    for (const TQueryKind& query : kQueries) {
        for (const QAccessible::TextBoundaryType boundary : kBoundaries) {
            for (int offset = 0; offset <= length + 1; ++offset) {
                int start = -2, end = -2;
                const QString piece = (reader->*query.Call)(offset, boundary, &start, &end);
                const QString where = QStringLiteral("%1(%2, boundary %3) = \"%4\" [%5, %6]")
                                          .arg(QLatin1String(query.Name))
                                          .arg(offset)
                                          .arg(int(boundary))
                                          .arg(piece)
                                          .arg(start)
                                          .arg(end);
                if (piece.isEmpty())
                    continue;
                // A piece is a stretch of the text, and says where it is.
                QVERIFY2(0 <= start && start < end && end <= length, qPrintable(where));
                QVERIFY2(piece == text.mid(start, end - start), qPrintable(where));
            }
        }
    }
    QVERIFY2(clock.elapsed() < kAllQueriesMs, qPrintable(QString::number(clock.elapsed())));
}

void TestAccessibleText::wholeTextReadsAsOneLine_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("lastWord");
    for (const char* kind : {"field", "combo box", "line edit"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s, band limit, caret at the start", kind) << k << "2000" << 0 << "2000";
        QTest::addRow("%s, band limit, caret at the end", kind) << k << "2000" << 4 << "2000";
        QTest::addRow("%s, one character, caret at the end", kind) << k << "1" << 1 << "1";
        QTest::addRow("%s, words, caret at the end", kind) << k << "Icom CI-V" << 9 << "V";
    }
}

// A screen reader reads a field's line, at the caret, to say its value: the whole text
// wherever the caret is, the end included, in one run of attributes; the word at the end is
// the last word.
void TestAccessibleText::wholeTextReadsAsOneLine() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QString, lastWord);
    QScopedPointer<QWidget> control(MakeControl(kind, text));
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(control.data())->textInterface();
    for (const QAccessible::TextBoundaryType boundary :
         {QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
        int start = -1, end = -1;
        QCOMPARE(reader->textAtOffset(offset, boundary, &start, &end), text);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(text.size()));
    }
    int start = -1, end = -1;
    QCOMPARE(reader->textAtOffset(int(text.size()), QAccessible::WordBoundary, &start, &end),
             lastWord);
    // The text's attributes (none) span the whole line from every offset: a screen reader
    // reads the line run by run, and a run that ends where it starts loses its character.
    for (int at = 0; at < text.size(); ++at) {
        reader->attributes(at, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(text.size()));
    }
}

QTEST_MAIN(TestAccessibleText)
#include "tst_accessibletext.moc"
