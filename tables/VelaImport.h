#pragma once
// Import of a QAN Vela data file (a dBASE file) into an empty measurement table. The values are
// taken as they are: no conversion to mg/m3, no O2 reference, the unit fields stay empty.
#include "tables/DbfTable.h"

struct ImportResult {
    enum class Outcome {
        Imported,      // every source row became a row (also none, for an empty file)
        TableNotEmpty, // refused: the table window shows its message 12
        Failed         // the source could not be opened or a row failed: `error` says why
    };
    Outcome outcome = Outcome::Imported;
    int rows = 0; // rows posted into the table
    QString error;
    int message = -1; // the entry of the table messages for `error`, when there is one
    QStringList args;
    bool sourceFault = false; // Failed because of the source file (damaged, foreign, bad time)
};

// The target must be open and empty. The import holds the table's writer lock throughout and syncs
// once at its end. A TIME that gives no valid date or time, or a failed write, ends the import:
// the rows posted before stay (synced and counted), the row of the failing source row is not.
ImportResult ImportVelaFile(const QString& sourcePath, DbfTable& target);
// Opens the file as the import does and checks its fields, without a table to import into:
// throws the TableError the import would end with (damaged, foreign, missing fields).
void CheckVelaFile(const QString& sourcePath);
