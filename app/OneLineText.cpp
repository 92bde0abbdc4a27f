// Text boundaries of a one-line control, found once per query over the whole text.
#include "OneLineText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace OneLineText {

QList<int> PieceStarts(const QString& text, QAccessible::TextBoundaryType boundary) {
    QList<int> starts{0};
    const int length = int(text.size());
    if (length == 0)
        return starts;
    QTextBoundaryFinder::BoundaryType type;
    switch (boundary) {
    case QAccessible::CharBoundary:
        type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    default: // a line, a paragraph, no boundary: the whole text
        starts << length;
        return starts;
    }
    // One pass from the start to the end; each step moves forward, so it ends.
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
         at = finder.toNextBoundary()) {
        // A word runs from its start to the next word's start, the spaces after it included.
        if (type == QTextBoundaryFinder::Word &&
            !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            continue;
        starts << int(at);
    }
    starts << length;
    return starts;
}

} // namespace OneLineText

QString TOneLineTextInterface::Piece(int offset, QAccessible::TextBoundaryType boundary, int step,
                                     int* startOffset, int* endOffset) const {
    const QString whole = text(0, characterCount());
    const int length = int(whole.size());
    *startOffset = *endOffset = qBound(0, offset, length);
    if (offset < 0 || offset > length || length == 0)
        return QString();
    const QList<int> starts = OneLineText::PieceStarts(whole, boundary);
    // The piece at offset; at the end of the text, the last piece, except for a character,
    // where the end has none (the character before it comes one step back).
    int piece = int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    if (offset == length && boundary != QAccessible::CharBoundary)
        piece = int(starts.size()) - 2;
    piece += step;
    if (piece < 0 || piece + 1 >= starts.size())
        return QString();
    *startOffset = starts[piece];
    *endOffset = starts[piece + 1];
    return whole.mid(*startOffset, *endOffset - *startOffset);
}

QString TOneLineTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                            int* startOffset, int* endOffset) const {
    return Piece(offset, boundary, 0, startOffset, endOffset);
}

QString TOneLineTextInterface::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                int* startOffset, int* endOffset) const {
    return Piece(offset, boundary, -1, startOffset, endOffset);
}

QString TOneLineTextInterface::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                               int* startOffset, int* endOffset) const {
    return Piece(offset, boundary, 1, startOffset, endOffset);
}

QString TOneLineTextInterface::attributes(int offset, int* startOffset, int* endOffset) const {
    const int length = characterCount();
    if (offset < 0 || offset > length) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = length;
    return QString();
}
