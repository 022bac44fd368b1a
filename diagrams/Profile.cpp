/*
 * Opens, checks, reads and writes the profile table, whose rows each describe one curve of a named
 * profile: the measured value, a label, a scale from Von to Bis, a unit and a colour.
 * OpenProfileTable refuses damaged tables and tables whose fields are missing or of the wrong
 * kind, then defines the PRIMARY index on Profil;Messwert and selects the index asked for.
 * SelectProfile narrows the rows to one profile by range, and ReadProfileEntries turns the visible
 * rows into entries in index order. Colours are held as 24-bit numbers with red in the low byte.
 */
#include "diagrams/Profile.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include <algorithm>
#include <cmath>

namespace {

// Widths: a 16-bit Messwert, scales with three decimals up to ten digits before the comma, a
// colour of 24 bits with room for a sign.
const std::vector<DbfField>& ProfileFields() {
    // One list serves the field check, the field numbers and table creation; its order gives the
    // positions f[0] to f[6].
    static const std::vector<DbfField> fields{
        {"Profil", 'C', 30, 0, 0},
        {"Messwert", 'N', 6, 0, 0},
        {"Bezeichnung", 'C', 20, 0, 0},
        {"Von", 'N', 15, kProfileScaleDecimals, 0},
        {"Bis", 'N', 15, kProfileScaleDecimals, 0},
        {"Einheit", 'C', 20, 0, 0},
        {"Farbe", 'N', 10, 0, 0},
    };
    return fields;
}

// A dBASE file that is not a profile table is refused when it is opened, not when the diagram
// first reads a field it lacks.
void CheckProfileFields(const DbfTable& table) {
    // Only presence and the number-or-text kind are checked, not widths or decimals.
    for (const DbfField& want : ProfileFields()) {
        const int f = table.FindField(want.name);
        if (f < 0)
            throw TableError(QString("%1: not a profile table (field %2 missing)")
                                 .arg(table.FilePath(), want.name),
                             tmProfileFieldMissing, {table.FilePath(), want.name});
        const DbfField& have = table.Field(f);
        const bool numeric = want.kind != 'C';
        if (numeric != have.IsNumeric())
            throw TableError(
                QString("%1: not a profile table (field %2 is not %3)")
                    .arg(table.FilePath(), want.name,
                         numeric ? QStringLiteral("a number") : QStringLiteral("a text")),
                numeric ? tmProfileFieldNotNumber : tmProfileFieldNotText,
                {table.FilePath(), want.name});
    }
}

ProfileEntry EntryOfRecord(const DbfTable& table, int record, const int f[7]) {
    ProfileEntry e;
    // Rounded and held to 16 bits: 3.6 becomes 4 and 70000 becomes 32767.
    e.Messwert = int(std::clamp(std::round(table.DoubleAt(record, f[1])), -32768.0, 32767.0));
    e.Bezeichnung = table.TextAt(record, f[2]).trimmed();
    e.Von = table.DoubleAt(record, f[3]);
    e.Bis = table.DoubleAt(record, f[4]);
    e.Einheit = table.TextAt(record, f[5]).trimmed();
    const double farbe = std::clamp(table.DoubleAt(record, f[6]), -2147483648.0, 2147483647.0);
    // Only the low 24 bits are kept, so -1 becomes 0xFFFFFF.
    e.Farbe = int(qint64(farbe) & 0xFFFFFF);
    return e;
}

// FieldIndex raises the table's error for a field it lacks.
void FieldNumbers(const DbfTable& table, int f[7]) {
    for (size_t i = 0; i < ProfileFields().size(); ++i)
        f[i] = table.FieldIndex(ProfileFields()[i].name);
}

} // namespace

QString ProfileTablePath() {
    return ProgramFile(QStringLiteral("Profile.ADT"));
}

void OpenProfileTable(DbfTable& table, const QString& indexName, const QString& path) {
    table.SetTableType(TableType::Adt);
    table.OpenPath(path.isEmpty() ? ProfileTablePath() : path);
    try {
        // The profile window edits this table: a damaged one is refused with how to repair it,
        // rather than shown with profiles missing.
        if (!table.Damage().isEmpty())
            throw TableError(table.Damage(), tmNeedsRepair, {table.FilePath()});
        CheckProfileFields(table);
        // The index is known by name for every file name (tests and copies use other names).
        table.Index().Define(QStringLiteral("PRIMARY"), QStringLiteral("Profil;Messwert"));
        table.SetIndex(indexName);
    } catch (...) {
        // A table that fails a check is closed, so the caller never holds it half opened.
        table.Close();
        throw;
    }
}

void SelectProfile(DbfTable& table, const QString& name) {
    // Both range ends are the same one-field key, so only rows whose leading index field equals
    // name stay visible.
    table.SetRange({name}, {name});
}

std::vector<ProfileEntry> ReadProfileEntries(DbfTable& table) {
    int f[7];
    FieldNumbers(table, f);
    std::vector<ProfileEntry> entries;
    const int n = table.RecordCount();
    entries.reserve(size_t(n));
    for (int p = 0; p < n; ++p)
        entries.push_back(EntryOfRecord(table, table.RecordOfPosition(p), f));
    return entries;
}

QStringList ProfileNames(DbfTable& table) {
    const int profil = table.FieldIndex(QStringLiteral("Profil"));
    QStringList names;
    const int n = table.RecordCount();
    for (int p = 0; p < n; ++p) {
        const QString name = CapitalizeSpelled(table.TextAt(table.RecordOfPosition(p), profil));
        // Only neighbouring duplicates collapse, so the rows must be ordered by Profil: A, A, B
        // gives A and B.
        if (names.isEmpty() || names.last() != name) names << name;
    }
    return names;
}

void CreateProfileTable(const QString& path) {
    CreateDbfFile(path, ProfileFields());
}

void AppendProfileEntry(DbfTable& table, const QString& profile, const ProfileEntry& entry) {
    table.Append();
    // Stored in the same capitalised form that ProfileNames returns.
    table.SetText(QStringLiteral("Profil"), CapitalizeSpelled(profile));
    WriteProfileEntry(table, entry);
}

ProfileEntry CurrentProfileEntry(const DbfTable& table) {
    // The current-row accessors see the pending values of a row being edited.
    ProfileEntry e;
    // With no record and no pending edit, the entry keeps its defaults.
    if (table.CurrentRecord() < 0 && table.EditState() == DbfTable::State::Browse) return e;
    e.Messwert = std::clamp(table.AsInt(QStringLiteral("Messwert")), -32768, 32767);
    e.Bezeichnung = table.AsText(QStringLiteral("Bezeichnung")).trimmed();
    e.Von = table.AsDouble(QStringLiteral("Von"));
    e.Bis = table.AsDouble(QStringLiteral("Bis"));
    e.Einheit = table.AsText(QStringLiteral("Einheit")).trimmed();
    e.Farbe = table.AsInt(QStringLiteral("Farbe")) & 0xFFFFFF;
    return e;
}

void WriteProfileEntry(DbfTable& table, const ProfileEntry& entry) {
    // Editing starts only when browsing, so a row just appended stays in its insert state until
    // Post.
    if (table.EditState() == DbfTable::State::Browse) table.Edit();
    table.SetInt(QStringLiteral("Messwert"), entry.Messwert);
    table.SetText(QStringLiteral("Bezeichnung"), entry.Bezeichnung);
    table.SetDouble(QStringLiteral("Von"), entry.Von);
    table.SetDouble(QStringLiteral("Bis"), entry.Bis);
    table.SetText(QStringLiteral("Einheit"), entry.Einheit);
    table.SetInt(QStringLiteral("Farbe"), entry.Farbe & 0xFFFFFF);
    table.Post();
}

QString ProfileValueText(int messwert) {
    // 0 shows as "-"; a value outside the known range gives an empty text.
    if (messwert == 0) return QStringLiteral("-");
    if (messwert < 1 || messwert >= kProfileValueCount) return {};
    return MeasuredValueName(messwert);
}

bool DefaultScale(int messwert, double& von, double& bis) {
    struct Scale {
        double von, bis;
    };
    static const Scale scales[kProfileValueCount] = {
        {0, 0},   {0, 25}, {0, 25},  {0, 500}, {0, 500}, {0, 200},  {0, 500},
        {0, 500}, {0, 50}, {0, 300}, {0, 10},  {0, 100}, {-10, 10}, {0, 100},
    };
    // Returns false and leaves von and bis untouched for 0 or for any value outside the table.
    if (messwert < 1 || messwert >= kProfileValueCount) return false;
    von = scales[messwert].von;
    bis = scales[messwert].bis;
    return true;
}

QColor ProfileColor(int farbe) {
    // Red is the low byte: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(farbe & 0xFF, (farbe >> 8) & 0xFF, (farbe >> 16) & 0xFF);
}

int ProfileFarbe(const QColor& color) {
    const QColor c = color.toRgb();
    // The inverse of ProfileColor: pure red gives 0x0000FF.
    return c.red() | c.green() << 8 | c.blue() << 16;
}
