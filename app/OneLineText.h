// The text of a one-line control as a screen reader walks it: by character, word or
// sentence, or whole (line, paragraph, no boundary). Qt's general answers to these queries
// do not return for a word or sentence at the end of the text, and report no span of
// attributes, which makes a screen reader drop the last character of the value it reads.
#pragma once

#include <QAccessible>

class TOneLineTextInterface : public QAccessibleTextInterface {
public:
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override;
    // One run of plain text over the whole line.
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    // The piece index steps away from the one at offset (-1 before, 0 at, 1 after).
    QString Piece(int offset, QAccessible::TextBoundaryType boundary, int step, int* startOffset,
                  int* endOffset) const;
};

namespace OneLineText {

// Where the pieces of text begin for boundary, in order: 0 first, the text's length last
// (only 0 for an empty text).
QList<int> PieceStarts(const QString& text, QAccessible::TextBoundaryType boundary);

} // namespace OneLineText
