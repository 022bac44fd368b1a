#pragma once
// The measurement table: one dBASE file of averaged live values, one row per interval. Its fields,
// its version (told by the fields present), the ZEIT pattern, the units of a row, the template
// "file.new" new tables are copied from.
#include "tables/DbfTable.h"
#include "tables/TableModel.h"
#include <QDateTime>
#include <array>

// A measured-value column: field name, MeasuredValue, decimals the report and the exports show.
struct ValueColumn {
    const char* field;
    int measuredValue;
    int decimals;
};
// O2, CO2, CO, NO, SO2, NO2, NOX, TL, TG, P, LAMBDA, ETA, QA (the order of the report).
extern const std::array<ValueColumn, 13> MeasurementValueColumns;

// The grid's columns in the table window's order ("Nr." for NUMMER, else the field names).
QList<TableColumn> MeasurementGridColumns();

// 1 by default; 2 with QA; 3 with EinheitTox; 4 with BezugO2 (each test overriding the one before).
int MeasurementTableVersion(const DbfTable& table);

// DD.MM.YYYY HH:MM:SS, whatever the locale.
QString FormatZeit(const QDateTime& time);
// Reads the recording pattern and the older import form without a time part (midnight); an
// invalid QDateTime when the text is neither.
QDateTime ParseZeit(const QString& text);

// The units of a row: EinheitTox ("ppm", "mg/m3") and BezugO2 as text (empty: not referred).
struct RowUnits {
    QString unit;
    QString bezugO2;
    bool operator==(const RowUnits&) const = default;
};
// Of the current row, as the given version lets a reader use them ("ppm" and empty below 3).
RowUnits UnitsOfRow(const DbfTable& table, int version);
// What the recorder writes now, by Settings.MG, Settings.BEZUG and Settings.Bezugo2.
RowUnits RecordingUnits();

// Refuses a table whose measurement fields have the wrong kind (a number field holding text, ZEIT
// a number, ZEIT shorter than 19 or EinheitTox shorter than 5 characters): recording into it would
// store wrong values. Fields the table lacks are fine (older versions). Throws TableError.
void CheckMeasurementFields(const DbfTable& table);
// Opens a measurement table for the window and the recorder: the path found without regard to
// case, the fields checked; returns the version. Throws TableError with the reason.
int OpenMeasurementTable(DbfTable& table, const QString& path);

// The fields of the template: every field of the format, version 4.
std::vector<DbfField> MeasurementTemplateFields();
void CreateMeasurementTemplate(const QString& path);
// Copies the template "file.new" of the program folder to `target` (complete or not at all):
// written under a name of its own in the target's folder, synced, and put in place without
// replacing. False when `target` exists by then (another program or recording made it first):
// that table is left as it is and is the one to open. With `replace` the copy replaces an
// existing file (the user agreed to overwrite it).
bool CreateTableFromTemplate(const QString& target, bool replace = false);
// The path as typed when it exists, else the file found without regard to case.
QString ResolveTablePath(const QString& path);
