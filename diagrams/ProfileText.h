#pragma once
// The profile table as text, one block per profile: a line "[NAME]", then one line per entry with
// Messwert, Bezeichnung, Von, Bis, Einheit and Farbe (0x00BBGGRR in hex) separated by tabs.
// `kurim-cli profiles` prints this form and builds a table from it; the delivered table is made
// from such a text.
#include "diagrams/Profile.h"

struct ProfileRow {
    QString profile;
    ProfileEntry entry;
};

// All rows of an open profile table in index order (any key range is lifted).
QString ProfileTableText(DbfTable& table);
// Reads the text form. Numbers are read leniently (comma or point, 0 when unreadable); blank lines
// and lines starting with '#' are skipped. Throws TableError naming the line for an entry before
// the first "[NAME]" or with fewer than six fields.
std::vector<ProfileRow> ParseProfileText(const QString& text);
// One note for each Von or Bis that the table keeps rounded (it keeps three decimals), e.g.
// "[Verbrennung] O2: Von 0,12345 is stored as 0,123".
QStringList ProfileRoundingNotes(const std::vector<ProfileRow>& rows);
// Writes a new profile table with these rows; the file at `path` is replaced completely or left
// untouched.
void WriteProfileTable(const QString& path, const std::vector<ProfileRow>& rows);
