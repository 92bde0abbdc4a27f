// How the window's own controls read to a screen reader, where Qt's standard reading falls
// short: relay panels (a button with a checked state and a Rename action), the fields that
// open an editor (an Edit action), combo boxes (named by their label, not by their value),
// and the announcer (a notification shown anew for each outcome).
#pragma once

// Installs the accessibility factory of these controls; safe to call more than once.
void InstallAccessibleControls();

// The property that makes a plain widget read as a group of the controls on it, by its
// accessible name: a page whose groups stand on it without one around them all.
inline constexpr char kReadAsGroupProperty[] = "ReadAsGroup";

class QComboBox;

// A change of the combo box's entry made while it has the keyboard focus (the arrow keys, a
// typed letter) is spoken: its new entry.
void SpeakComboChanges(QComboBox* combo);
