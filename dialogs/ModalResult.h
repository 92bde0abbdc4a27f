// The results a dialog closes with. Callers test only for mrYes (confirmation) or mrOk (input
// dialogs); everything else counts as No or Cancel.
#pragma once

namespace ModalResult {
enum : int { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
}
