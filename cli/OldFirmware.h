// flash --save-old: the device's flash as it was before the update, kept as an Intel HEX file
// that flash takes back. Written as every file of the program is (files/): whole or not at all,
// the shared-folder rule kept.
#pragma once

#include "HexImage.h"

#include <QString>
#include <QStringList>

namespace OldFirmware {

// Empty when a file can be saved at path; otherwise why not, asked before the device is
// touched.
QString Refusal(const QString& path);

// Saves flash at path. Empty on success, otherwise the reason; notes gets what the user should
// know of the saved file.
QString Save(const QString& path, const TFlashBytes& flash, QStringList* notes);

} // namespace OldFirmware
