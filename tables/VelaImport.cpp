#include "tables/VelaImport.h"
#include "app/Utils.h"
#include "tables/MeasurementTable.h"
#include <QFileInfo>
#include <QTimeZone>
#include <cmath>

namespace {

// The fields a Vela file must have: T text, N a number, S a small (whole) number.
struct SourceField {
    const char* name;
    char need;
};
constexpr SourceField kSourceFields[] = {
    {"TIME", 'T'},   {"TG", 'N'},    {"TR", 'N'},  {"O2", 'N'},  {"CO", 'N'},  {"NO", 'N'},
    {"P", 'N'},      {"CO2", 'N'},   {"SO2", 'N'}, {"NO2", 'N'}, {"NOX", 'N'}, {"FUELID", 'S'},
    {"CO2MAX", 'N'}, {"O2REF", 'N'}, {"A2", 'N'},  {"B", 'N'},
};

// Source field -> table field; NOX is carried as well.
constexpr std::pair<const char*, const char*> kCopies[] = {
    {"O2", "O2"},   {"CO2", "CO2"}, {"CO", "CO"}, {"NO", "NO"}, {"NO2", "NO2"},
    {"SO2", "SO2"}, {"TR", "TL"},   {"TG", "TG"}, {"P", "P"},   {"NOX", "NOX"},
};

void CheckSourceFields(const DbfTable& source) {
    for (const SourceField& s : kSourceFields) {
        const int i = source.FindField(s.name);
        if (i < 0)
            throw TableError(source.FilePath() + ": field " + s.name + " is missing",
                             tmSourceFieldMissing, {source.FilePath(), s.name});
        const DbfField& f = source.Field(i);
        const bool ok = s.need == 'T'   ? f.kind == 'C'
                        : s.need == 'S' ? f.kind == 'I' || ((f.kind == 'N') && f.decimals == 0)
                                        : f.IsNumeric();
        if (!ok)
            throw TableError(QString("%1: field %2 is of kind %3, not a %4")
                                 .arg(source.FilePath(), f.name, QChar(f.kind),
                                      s.need == 'T'   ? "text"
                                      : s.need == 'S' ? "whole number"
                                                      : "number"),
                             s.need == 'T'   ? tmSourceFieldNotText
                             : s.need == 'S' ? tmSourceFieldNotWholeNumber
                                             : tmSourceFieldNotNumber,
                             {source.FilePath(), f.name, QString(QChar(f.kind))});
    }
}

// Year in characters 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19; the
// separators are not read.
QDateTime SourceTime(const QString& text) {
    auto part = [&](int from, int length) { return ReadInt(text.mid(from - 1, length)); };
    const QDate d(part(1, 4), part(6, 2), part(9, 2));
    const QTime t(part(12, 2), part(15, 2), part(18, 2));
    if (!d.isValid() || !t.isValid()) return {};
    // The analyser's clock knows no time zone: taken as local time, a row in the hour skipped
    // when the clocks go forward would be invalid and durations across the change an hour off.
    return QDateTime(d, t, QTimeZone::utc());
}

} // namespace

void CheckVelaFile(const QString& sourcePath) {
    DbfTable source;
    source.SetReadOnly(true);
    source.SetTableType(TableType::DbfCdx);
    source.OpenPath(sourcePath);
    if (!source.Damage().isEmpty()) throw source.DamageWarning();
    CheckSourceFields(source);
}

ImportResult ImportVelaFile(const QString& sourcePath, DbfTable& target) {
    ImportResult result;
    if (!target.IsOpen()) {
        result.outcome = ImportResult::Outcome::Failed;
        result.error = "the table is not open";
        return result;
    }
    if (!target.IsEmpty()) {
        result.outcome = ImportResult::Outcome::TableNotEmpty;
        return result;
    }
    bool suspended = false;
    bool bulk = false;
    bool sourceChecked = false;
    DbfConnection connection;
    DbfTable source;
    source.SetReadOnly(true);
    source.SetTableType(TableType::DbfCdx);
    source.SetConnection(&connection);
    try {
        const QFileInfo fi(sourcePath);
        connection.Disconnect();
        connection.SetFolder(fi.absolutePath());
        source.SetTableName(fi.fileName());
        source.Open();
        // A source cut short would import fewer rows than the analyser recorded, unnoticed.
        if (!source.Damage().isEmpty()) throw source.DamageWarning();
        CheckSourceFields(source);
        sourceChecked = true;
        const int time = source.FieldIndex("TIME");
        QDateTime previous;
        // One writer lock and one sync for the whole import: its rows count once all are on disk.
        target.BeginBulk();
        bulk = true;
        if (!target.IsEmpty()) {
            target.EndBulk(false);
            bulk = false;
            result.outcome = ImportResult::Outcome::TableNotEmpty; // another program was faster
            return result;
        }
        target.DisableControls();
        suspended = true;
        for (source.First(); !source.Eof(); source.Next()) {
            target.Append();
            const QString text = source.AsText(time);
            const QDateTime t = SourceTime(text);
            if (!t.isValid())
                throw TableError(
                    QString("'%1' is not a valid date and time (row %2 of %3)")
                        .arg(text.trimmed())
                        .arg(source.Position() + 1)
                        .arg(fi.fileName()),
                    tmSourceBadTime,
                    {text.trimmed(), QString::number(source.Position() + 1), fi.fileName()});
            const int duration =
                previous.isValid() ? int(std::lround(previous.msecsTo(t) / 1000.0)) : 0;
            previous = t;
            target.SetText("ZEIT", FormatZeit(t));
            target.SetInt("NUMMER", result.rows + 1);
            target.SetInt("DAUER", duration);
            for (const auto& [from, to] : kCopies)
                target.SetDouble(to, source.AsDouble(from));
            target.Post();
            ++result.rows;
        }
        bulk = false;
        target.EndBulk(true);
    } catch (const TableError& e) {
        target.Cancel(); // the row appended for the failing source row is not written
        // The rows before the failing one stay, synced and counted now.
        if (bulk) {
            try {
                target.EndBulk(true);
            } catch (const TableError&) {
            }
        }
        result.outcome = ImportResult::Outcome::Failed;
        result.sourceFault = !sourceChecked || e.message == tmSourceBadTime;
        result.error = e.text();
        result.message = e.message;
        result.args = e.args;
        result.rows = target.IsOpen() ? target.RecordCount() : 0;
    }
    if (suspended) target.EnableControls();
    source.Close();
    connection.Disconnect();
    return result;
}
