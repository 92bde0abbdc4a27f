// The message log as a screen reader reads it: one entry a line. The log is narrow and wraps
// its entries; Qt's reading of a line is the line as drawn, so a screen reader moving through
// the log, or reading a new entry, heard only the last piece of a wrapped one ("received.").
#pragma once

class QAccessibleInterface;
class QPlainTextEdit;

// The property that marks a plain text edit to be read one entry (paragraph) a line.
inline constexpr char kEntryPerLineProperty[] = "EntryPerLine";

QAccessibleInterface* CreateLogAccessible(QPlainTextEdit* log);

// The log as the keyboard moves through it, in step with a screen reader's lines: it keeps a
// caret (the text stays read-only), Up and Down move it from entry to entry, and the log
// reached by the keyboard (Tab, Shift+Tab) has it on the last entry, the newest.
void MoveThroughLogByEntry(QPlainTextEdit* log);
