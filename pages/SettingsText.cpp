// Reading and writing the settings file.
#include "SettingsText.h"

#include "RadioSetup.h"

using namespace DeviceSettings;

namespace SettingsText {

namespace {

// Expects a trimmed line, so that an indented comment is recognised too.
bool IsComment(const QString& line) {
    return line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'));
}

// Names are written between double quotes, so that blanks at either end survive an editor.
QString Unquoted(const QString& value) {
    // The length check keeps a lone quote from counting as both ends. Only the outer pair goes:
    // quotes inside the name stay, which is why Quoted need not escape them.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

QString Quoted(const QString& name) {
    QString shown = name;
    // The device pads a name with blanks to ten characters; the pad is not part of the name.
    while (shown.endsWith(QLatin1Char(' ')))
        shown.chop(1);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// An empty value is written as "name =" without a trailing blank. A name never takes that form,
// since a blank one still has its two quotes.
QString EntryLine(const TKey& key, const QString& value) {
    const QString shown = key.Group == sgNames ? Quoted(value) : value;
    return shown.isEmpty() ? EntryName(key) + QStringLiteral(" =")
                           : EntryName(key) + QStringLiteral(" = ") + shown;
}

} // namespace

// Reads on after an error, so one pass collects the refusals of the whole text. A refused entry
// leaves no value in Values.
TParsed Parse(const QString& text) {
    TParsed parsed;
    int section = -1; // the group of the section being read; -1 before any, or in an unknown one
    // Tells the two meanings of -1 apart: entries before any section are each refused, those of an
    // unknown section are passed over silently.
    bool inUnknownSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || IsComment(trimmed))
            continue;
        auto refuse = [&](const QString& message) {
            parsed.Refusals << TRefusal{lineNumber, message};
        };
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']'))) {
                refuse(QStringLiteral("a section name ends with ]"));
                // The section before must not stay open, or the entries that follow would be read
                // as its own.
                section = -1;
                inUnknownSection = true;
                continue;
            }
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            const std::optional<TGroup> found = FindSection(name);
            section = found ? int(*found) : -1;
            inUnknownSection = !found;
            parsed.HasSection = parsed.HasSection || found.has_value();
            if (!found)
                refuse(QStringLiteral("unknown section [%1]").arg(name.trimmed()));
            continue;
        }
        // Only the first = divides the line, so a name may contain one: "A=B" in quotes is read as
        // A=B.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            refuse(QStringLiteral("not an entry (name = value)"));
            continue;
        }
        if (section < 0) {
            // The entries of an unknown section: the section has been reported already.
            if (inUnknownSection)
                continue;
            refuse(QStringLiteral("entry outside of a section"));
            continue;
        }
        const QString name = line.left(equals).trimmed();
        const TGroup group = TGroup(section);
        const std::optional<TKey> key = FindEntry(group, name);
        if (!key) {
            refuse(QStringLiteral("unknown entry \"%1\" in [%2]").arg(name, SectionName(group)));
            continue;
        }
        // Asks Lines and not Values, so a first entry whose value was refused still counts as
        // given. The first one stands; the second never replaces it.
        if (parsed.Lines.contains(*key)) {
            refuse(QStringLiteral("%1: given twice (first on line %2)")
                       .arg(Describe(*key))
                       .arg(parsed.Lines.value(*key)));
            continue;
        }
        // Blanks outside the quotes are trimmed before the quotes are removed, so those inside
        // survive.
        QString value = line.mid(equals + 1).trimmed();
        if (key->Group == sgNames)
            value = Unquoted(value);
        // Recorded before the value is judged, for the duplicate check above and for LineOf.
        parsed.Lines[*key] = lineNumber;
        const QString error = EntryError(*key, value);
        if (!error.isEmpty()) {
            refuse(Describe(*key) + QStringLiteral(": ") + error);
            continue;
        }
        parsed.Values[*key] = value;
    }

    // The CI-V address of an Icom radio, as the radio page checks it on Save.
    const TKey type{sgRadio, rfType};
    const TKey civ{sgRadio, rfCiv};
    // Done after the loop because the check needs both entries, which may stand in either order.
    // With only one of them in the file nothing is checked here.
    if (parsed.Values.contains(type) && parsed.Values.contains(civ)) {
        RadioSetup::TRadioControls controls;
        // A type that matches no name stays -1; the default of 0 would pass for the first type in
        // the list.
        controls.RadioType = -1;
        // The position in the list is the type number, and BuildSave checks the address only for
        // IcomType, position 2.
        for (int i = 0; i < Pages::RadioTypeNames().size(); ++i)
            if (Pages::RadioTypeNames().at(i).compare(parsed.Values.value(type).trimmed(),
                                                      Qt::CaseInsensitive) == 0)
                controls.RadioType = i;
        controls.CIV = parsed.Values.value(civ);
        const RadioSetup::TRadioSave save = RadioSetup::BuildSave(controls);
        if (save.Result.Outcome != Pages::eoSend) {
            parsed.Refusals << TRefusal{parsed.Lines.value(civ),
                                        Describe(civ) + QStringLiteral(": ") + save.Result.Error};
            parsed.Values.remove(civ);
        }
    }
    // The CI-V refusal was added last but may belong to an early line. The stable sort keeps
    // refusals of one line in the order they were found.
    std::stable_sort(parsed.Refusals.begin(), parsed.Refusals.end(),
                     [](const TRefusal& a, const TRefusal& b) { return a.Line < b.Line; });
    return parsed;
}

// Writes the values in the order of AllKeys(). Keys without a value are skipped, and a group with
// none gets no section.
QString Format(const TValues& values, const QStringList& header) {
    QString text;
    for (const QString& line : header)
        text += QStringLiteral("# ") + line + QLatin1Char('\n');
    std::optional<TGroup> section;
    for (const TKey& key : AllKeys()) {
        if (!values.contains(key))
            continue;
        // The empty optional differs from every group, so the first key written also opens its
        // section.
        if (section != key.Group) {
            section = key.Group;
            text += QStringLiteral("\n[") + SectionName(key.Group) + QStringLiteral("]\n");
        }
        text += EntryLine(key, values.value(key)) + QLatin1Char('\n');
    }
    return text;
}

QStringList FileHeader(int radioNumber) {
    return {QStringLiteral("ZT-3 Vantrex settings, radio %1.").arg(radioNumber),
            QStringLiteral("Frequencies in kHz. Relays: the numbers of the relays that are on, or "
                           "none."),
            QStringLiteral("Band antennas: an antenna number 1-12, none, or segment 1-8. Lines "
                           "starting with # are comments."),
            QStringLiteral("An entry left out stays as the device has it.")};
}

// A file that exists but is empty goes through Update as well, and so gets its sections without
// the header comments.
QString SavedText(const std::optional<QString>& existing, const TValues& values, int radioNumber) {
    return existing ? Update(*existing, values) : Format(values, FileHeader(radioNumber));
}

// Works in two passes: entries already in the file are rewritten where they stand, then the
// missing ones are inserted. Comments, blank lines, unknown sections and entries without a new
// value are kept.
QString Update(const QString& existing, const TValues& values) {
    // The file keeps its line ends: a file whose first line ends in CR LF (written on
    // Windows, or for a tool that wants them) gets CR LF on every line, the new ones included.
    const int firstEnd = int(existing.indexOf(QLatin1Char('\n')));
    // The test for > 0 covers a first line that is empty and a text with no line end at all (-1);
    // both count as LF.
    const bool crlf = firstEnd > 0 && existing.at(firstEnd - 1) == QLatin1Char('\r');
    const QString lineEnd = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = existing.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    // Without this the join at the end would double the CR of each line.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    QMap<TKey, bool> written;
    QMap<int, int> sectionEnd; // group -> index of the last line that belongs to it
    int section = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // A header that is unknown or not closed gives -1, which leaves the lines below it
            // untouched.
            const std::optional<TGroup> found =
                trimmed.endsWith(QLatin1Char(']')) ? FindSection(trimmed.mid(1, trimmed.size() - 2))
                                                   : std::nullopt;
            section = found ? int(*found) : -1;
            if (found)
                sectionEnd[section] = i;
            continue;
        }
        const int equals = lines.at(i).indexOf(QLatin1Char('='));
        if (section < 0 || trimmed.isEmpty() || IsComment(trimmed) || equals < 0)
            continue;
        const std::optional<TKey> key = FindEntry(TGroup(section), lines.at(i).left(equals));
        if (!key || !values.contains(*key))
            continue;
        // The name as the user wrote it, with its indentation; the value as the device has it.
        const QString nameAsWritten = lines.at(i).left(equals).trimmed();
        const int indent = int(lines.at(i).indexOf(nameAsWritten));
        // EntryLine begins with the standard name, which is swapped for the user's spelling. With
        // the standard name "Name", the line "  NAME=old" becomes "  NAME = new"; everything after
        // the = is replaced.
        lines[i] =
            lines.at(i).left(indent) +
            EntryLine(*key, values.value(*key)).replace(0, EntryName(*key).size(), nameAsWritten);
        written[*key] = true;
        // Follows entries only, so blank lines and comments at the end of a section stay below
        // what is inserted.
        sectionEnd[section] = i;
    }
    // Missing entries, from the bottom up so that the positions above stay valid.
    QMap<int, QStringList> added; // group -> entry lines
    for (const TKey& key : AllKeys())
        if (values.contains(key) && !written.contains(key))
            added[key.Group] << EntryLine(key, values.value(key));
    QStringList newSections;
    // A group with no section in the file gets a blank line, its header and its entries, kept
    // apart until the inserts are done.
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        if (!sectionEnd.contains(it.key()))
            newSections << QString()
                        << QLatin1Char('[') + SectionName(TGroup(it.key())) + QLatin1Char(']')
                        << it.value();
    QVector<std::pair<int, int>> inserts; // line index, group
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        if (sectionEnd.contains(it.key()))
            inserts << std::make_pair(sectionEnd.value(it.key()), it.key());
    // Highest line first. With sections ending at 4 and 10 and two entries missing in each, 11 and
    // 12 are filled before 5 and 6; the other way round, the first insert would shift the second
    // section by two.
    std::sort(inserts.begin(), inserts.end(), std::greater<>());
    for (const auto& [at, group] : inserts) {
        const QStringList& entries = added.value(group);
        for (int n = 0; n < entries.size(); ++n)
            lines.insert(at + 1 + n, entries.at(n));
    }
    // Appended after the inserts, at the end of the file, where they move no recorded position.
    lines << newSections;
    // The last line is closed too, even if it had no line end before.
    return lines.join(lineEnd) + lineEnd;
}

// The line a message about key can point to. A radio entry not in the file falls back to the line
// of the radio type, and 0 means there is no line to name.
int LineOf(const TParsed& parsed, const TKey& key) {
    if (parsed.Lines.contains(key))
        return parsed.Lines.value(key);
    if (key.Group == sgRadio)
        return parsed.Lines.value(TKey{sgRadio, rfType});
    return 0;
}

} // namespace SettingsText
