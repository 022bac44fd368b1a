#pragma once
// The profile table "Profile.ADT": one row per entry of a diagram profile, all rows with the same
// `Profil` forming one profile, ordered by `Messwert` inside it. The diagram window, the diagram
// report and the profile window read and write it through these functions.
#include "app/Values.h"
#include "tables/DbfTable.h"
#include <QColor>
#include <vector>

// Diagrams draw the measured values 1..kDiagramLastValue ("O2" .. "Qa"). The last measured value,
// O2Ref (MeasuredValueCount), is the analyser's referred O2: no measurement table has a field for
// it and the profile list does not offer it.
constexpr int kDiagramLastValue = MeasuredValueCount - 1;
static_assert(kDiagramLastValue == mvQa);

struct ProfileEntry {
    int Messwert = 0; // MeasuredValue 1..kDiagramLastValue, 0 for none
    QString Bezeichnung;
    double Von = 0;
    double Bis = 0;
    QString Einheit;
    int Farbe = 0; // 0x00BBGGRR
};

QString ProfileTablePath(); // "Profile.ADT" in ProgramFolder, found without regard to case

// Opens Profile.ADT of ProgramFolder (or `path` when given) and selects the index "PRIMARY" or
// "Profil;Messwert" (both: Profil then Messwert). Throws TableError with the reason, also for a
// dBASE file that lacks a field of the profile table.
void OpenProfileTable(DbfTable& table, const QString& indexName = QStringLiteral("PRIMARY"),
                      const QString& path = QString());
void SelectProfile(DbfTable& table, const QString& name); // key range name..name on Profil
// The selected rows from the first, in index order; the current row does not move.
std::vector<ProfileEntry> ReadProfileEntries(DbfTable& table);
// Each name once, capitalised with umlauts spelled out, in index order (over the selected rows).
QStringList ProfileNames(DbfTable& table);
void CreateProfileTable(const QString& path); // an empty profile table with the fields in order
// Appends a row for `profile` (capitalised with umlauts spelled out) and writes it.
void AppendProfileEntry(DbfTable& table, const QString& profile, const ProfileEntry& entry);

// The current row as an entry (all zero / empty without a current row).
ProfileEntry CurrentProfileEntry(const DbfTable& table);
// Writes everything but `Profil` into the current row and posts it.
void WriteProfileEntry(DbfTable& table, const ProfileEntry& entry);

// The measured-value list of the entry dialog: position = Messwert. "-" for 0, "" outside 0..13.
QString ProfileValueText(int messwert);
constexpr int kProfileValueCount = kDiagramLastValue + 1; // "-", "O2", ..., "Qa"
constexpr int kProfileScaleDecimals = 3;                  // decimals the table keeps of Von and Bis
// The scale proposed for a measured value; false for "-" and numbers outside 1..13.
bool DefaultScale(int messwert, double& von, double& bis);

// 0x00BBGGRR <-> QColor; bits above the 24 colour bits are ignored.
QColor ProfileColor(int farbe);
int ProfileFarbe(const QColor& color);
