// Return in a line edit's completion list takes the highlighted entry into the field and closes
// the list, and no more: left to Qt, the same Return also reaches the field, and a file dialog
// submits the half-typed name. The next Return, with the list gone, submits as ever.
#pragma once

class QCompleter;

// For as long as the completer lives. With no entry highlighted, Return closes the list and
// leaves the typed text as it is.
void ReturnTakesCompletion(QCompleter* completer);
