// The application's set-up before its main window is made: name, desktop ties, style and
// colours. The tool's main() and the start-up benchmark run the same steps.
#pragma once

// Call once, after the QApplication is made and before any window.
void SetUpApplication();
