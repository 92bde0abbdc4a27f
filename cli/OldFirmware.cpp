// The old flash saved.
#include "OldFirmware.h"

#include "SharedFolder.h"
#include "WholeFile.h"

#include <QFileInfo>

#include <algorithm>

namespace OldFirmware {

namespace {

// Decides whether a path can take the saved flash, writes the flash there as HEX text and tells
// the user what the file holds. Refusal looks at the path alone; Save does the writing and fills
// notes only once the write has succeeded.
QString Offset(int offset) {
    return QString::number(offset, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

} // namespace

QString Refusal(const QString& path) {
    if (const QString link = ProgramFile::SharedFolderRefusal(path); !link.isEmpty())
        return link;
    if (QFileInfo(path).isDir())
        return QStringLiteral("a folder");
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString refusal = ProgramFile::FolderRefusesNewFiles(folder); !refusal.isEmpty())
        return QStringLiteral("%1 in %2").arg(refusal, folder);
    return QString();
}

QString Save(const QString& path, const TFlashBytes& flash, QStringList* notes) {
    const QString error = ProgramFile::Replace(path, FlashHexText(flash));
    if (!error.isEmpty())
        return error;
    const auto below = flash.begin() + HexImageEnd;
    // Searches backwards from the end of the HEX range for a byte that is not erased. base()
    // points one past the byte found: with the last data at offset 1234, base() lies at 1235 and
    // the note says 1234. With no such byte, base() equals begin(), the blank case below.
    const auto last =
        std::find_if(std::make_reverse_iterator(below), std::make_reverse_iterator(flash.begin()),
                     [](quint8 b) { return b != 0xFF; });
    if (last.base() == flash.begin())
        *notes << QStringLiteral("The old flash reads back blank (all 0xFF): %1 holds no data, "
                                 "and flash takes no image without any")
                      .arg(path);
    else
        *notes << QStringLiteral("Old firmware saved to %1 (data up to offset %2)")
                      .arg(path, Offset(int(last.base() - flash.begin() - 1)));
    if (flash[HexImageEnd] != 0xFF)
        *notes << QStringLiteral("The byte at offset FFFF (0x%1) is not in %2: a HEX image "
                                 "carries nothing there")
                      .arg(QString::number(flash[HexImageEnd], 16).rightJustified(2, '0').toUpper(),
                           path);
    return QString();
}

} // namespace OldFirmware
