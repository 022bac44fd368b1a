/*
 * Converts the profile table to and from a tab-separated text form, and rebuilds the table file
 * from parsed rows. ProfileTableText lifts any key range and walks the rows in index order,
 * writing a "[NAME]" line whenever the normalised Profil value changes. ParseProfileText turns
 * such text back into ProfileRow values. ProfileRoundingNotes lists the Von and Bis values that
 * three stored decimals would change. WriteProfileTable builds a new table in a temporary file and
 * renames it over the target only when every row was appended without a write note.
 */
#include "diagrams/ProfileText.h"
#include "diagrams/Diagram.h"
#include "app/Utils.h"
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Fifteen significant digits with a decimal comma, e.g. 0.12345 gives "0,12345"; 'g' drops
// trailing zeros, so 20 stays "20".
QString NumberText(double v) {
    return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Reads "0x" followed by hex digits, or a plain number through ReadInt, and keeps only the low 24
// bits, so "0x1FF0000" gives 0xFF0000; an unreadable hex part gives 0.
int ReadFarbe(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qint64 v = t.mid(2).toLongLong(&ok, 16);
        return ok ? int(v & 0xFFFFFF) : 0;
    }
    return ReadInt(t) & 0xFFFFFF;
}

} // namespace

QString ProfileTableText(DbfTable& table) {
    // With the range lifted, position p covers every row, so RecordOfPosition(p) below names the
    // row whose entry is entries[p].
    table.CancelRange();
    const int profil = table.FieldIndex(QStringLiteral("Profil"));
    // The entries of every row, read in the same index order as the names.
    const std::vector<ProfileEntry> entries = ReadProfileEntries(table);
    QString out;
    QString last;
    for (int p = 0; p < int(entries.size()); ++p) {
        const QString name = CapitalizeSpelled(table.TextAt(table.RecordOfPosition(p), profil));
        // A header is written only where the name changes, so neighbouring rows of one profile
        // share one block.
        if (p == 0 || name != last) out += QLatin1Char('[') + name + QLatin1String("]\n");
        last = name;
        const ProfileEntry& e = entries[size_t(p)];
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t0x%6\n")
                   .arg(e.Messwert)
                   .arg(e.Bezeichnung, NumberText(e.Von), NumberText(e.Bis), e.Einheit)
                   .arg(QString::number(e.Farbe, 16).toUpper().rightJustified(8, QLatin1Char('0')));
    }
    return out;
}

std::vector<ProfileRow> ParseProfileText(const QString& text) {
    std::vector<ProfileRow> rows;
    QString profile;
    bool inProfile = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // The '#' test is made on the untrimmed line, so an indented '#' line is read as an entry.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // The name is normalised with CapitalizeSpelled, as AppendProfileEntry and
            // ProfileNames do, so differently cased headers give the same profile.
            profile = CapitalizeSpelled(t.mid(1, t.size() - 2).trimmed());
            inProfile = true;
            continue;
        }
        // The line is split untrimmed, so a leading tab shifts every field; fields after the sixth
        // are ignored.
        const QStringList f = line.split(QLatin1Char('\t'));
        if (!inProfile || f.size() < 6)
            throw TableError(
                QStringLiteral("line %1: %2")
                    .arg(i + 1)
                    .arg(inProfile ? QStringLiteral("an entry needs six fields separated by tabs")
                                   : QStringLiteral("an entry before the first [profile name]")));
        ProfileRow row;
        row.profile = profile;
        row.entry.Messwert = ReadInt(f[0]);
        row.entry.Bezeichnung = f[1].trimmed();
        row.entry.Von = ReadNumber(f[2]);
        row.entry.Bis = ReadNumber(f[3]);
        row.entry.Einheit = f[4].trimmed();
        row.entry.Farbe = ReadFarbe(f[5]);
        rows.push_back(row);
    }
    return rows;
}

QStringList ProfileRoundingNotes(const std::vector<ProfileRow>& rows) {
    QStringList notes;
    const double scale = std::pow(10.0, kProfileScaleDecimals);
    for (const ProfileRow& r : rows)
        for (const auto& [name, v] :
             {std::pair{"Von", r.entry.Von}, std::pair{"Bis", r.entry.Bis}}) {
            // The value as the table keeps it, e.g. 0.12345 * 1000 = 123.45, rounded to 123, gives
            // 0.123.
            const double stored = std::round(v * scale) / scale;
            // A relative tolerance of 1e-9 (absolute below 1) keeps a value that already has three
            // decimals, but differs in its last binary digit, from producing a note.
            if (std::abs(stored - v) <= 1e-9 * std::max(1.0, std::abs(v))) continue;
            notes << QStringLiteral("[%1] %2: %3 %4 is stored as %5")
                         .arg(r.profile, EntryName(r.entry), QLatin1String(name), NumberText(v),
                              NumberText(stored));
        }
    return notes;
}

void WriteProfileTable(const QString& path, const std::vector<ProfileRow>& rows) {
    // The temporary file sits beside the target, so the rename below stays within one folder; a
    // leftover from an earlier run is removed first.
    const QString temp = path + QStringLiteral(".tmp-profiles");
    QFile::remove(temp);
    try {
        CreateProfileTable(temp);
        DbfTable table;
        OpenProfileTable(table, QStringLiteral("PRIMARY"), temp);
        QStringList notes;
        // Collects the table's write notes; a single note makes the whole write fail below.
        table.OnWriteNote = [&notes](const QString& note) { notes << note; };
        for (const ProfileRow& r : rows)
            AppendProfileEntry(table, r.profile, r.entry);
        table.Close();
        // A value the table cannot hold is refused, not written cut.
        if (!notes.isEmpty()) throw TableError(notes.join(QLatin1Char('\n')));
    } catch (...) {
        // Any exception removes the partial file and is rethrown unchanged; the file at `path` is
        // not touched.
        QFile::remove(temp);
        throw;
    }
    // rename() replaces the old file in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) !=
        0) {
        // If the rename fails, the temporary file is removed and the old table stays as it was.
        QFile::remove(temp);
        throw TableError(path + QStringLiteral(": cannot be written"));
    }
}
