#pragma once
// The table layer's errors and its message list. Kept apart from the table itself so that the
// file and header code below the table can throw them without knowing the table.
#include <QString>
#include <QStringList>
#include <stdexcept>

// The entries of the table layer's message list (section "TableMessages" of the language files;
// fixed indexes, new ones only appended). %1 is the table's path where a table is named.
enum TableMessage {
    tmDiskFull,
    tmQuota,
    tmFileTooLarge,
    tmReadOnlyFileSystem,
    tmNoPermission,
    tmIoError,
    tmOtherWrite,     // %2 the system's text
    tmLocked,         // %2 the program writing it
    tmAnotherProgram, // when that program cannot be told
    tmGone,
    tmCountBeyondRows, // %2 rows counted, %3 complete rows
    tmNeedsRepair,
    tmValueTooWide,      // %1 value, %2 field, %3 width, %4 decimals
    tmFolderNotWritable, // %1 folder, %2 the system's text
    tmNotAFile,
    tmCannotOpen, // %2 the reason
    tmHeaderDamaged,
    tmReadOnly,
    tmTextCut, // %1 text, %2 field, %3 width
    // A measurement table whose field cannot hold what the recorder writes: %1 table, %2 field,
    // %3 its kind letter, %4 its width (tmFieldTooNarrow: %5 the characters needed).
    tmFieldNotNumber,
    tmFieldNotText,
    tmFieldTooNarrow,
    // An analyser file the import cannot read: %1 file, %2 field (%3 its kind letter).
    tmSourceFieldMissing,
    tmSourceFieldNotText,
    tmSourceFieldNotWholeNumber,
    tmSourceFieldNotNumber,
    tmSourceBadTime, // %1 the text, %2 row, %3 file name
    // The template of new tables (%1): missing, damaged, unreadable.
    tmTemplateMissing,
    tmTemplateDamaged,
    tmTemplateUnreadable,
    // A file that is no readable dBASE table: %1 file.
    tmFileEmpty,
    tmFileShort,       // %2 its size
    tmNotDbase,        // %2 the first byte (hex)
    tmHeaderTooSmall,  // %2 header length
    tmHeaderBeyondEnd, // %2 header length, %3 file size
    tmRecordLengthZero,
    tmHeaderUnreadable,
    tmFieldNoName,      // %2 the descriptor's number
    tmFieldUnknownKind, // %2 field, %3 the kind byte (hex)
    tmFieldWidthZero,   // %2 field
    tmFieldWrongWidth,  // %2 field, %3 kind, %4 width
    tmFieldDecimals,    // %2 field, %3 decimals, %4 width
    tmFieldsTooWide,    // %2 record length
    tmNoEndMark,
    tmNoFields,
    tmRowsUnreadable,
    // A write whose failure could not be undone: %1 table, %2 the system's text. No more rows go
    // into the table.
    tmCutBackFailed,
    // More complete rows after the count than a cut-off write leaves: %1 table, %2 counted.
    tmRowsBeyondCount,
    // The count went below the rows this program wrote: %1 table, %2 count, %3 rows written.
    tmCountWentBack,
    tmHeaderLengthWrong, // %2 header length, %3 fields
    tmNoLocks,           // %1 table: the file system cannot lock
    tmRecordWithoutLock, // the question after tmNoLocks
    tmFolderNotFound,    // %1 the folder
    tmCannotCreate,      // a new table %1 (its temporary file could not be made or renamed)
    tmFieldMissing,      // %2 the field
    tmNoRow,             // %2 the row's number
    tmRowUnreadable,     // %2 the row's number, %3 the system's text
    tmNoCurrentRow,      // editing or deleting in a table without rows
    tmRowGone,           // the row being written disappeared
    tmChangedNotDeleted, // another program changed the table before the row was deleted
    // A profile table whose field %2 is missing or of the wrong kind.
    tmProfileFieldMissing,
    tmProfileFieldNotNumber,
    tmProfileFieldNotText,
    tmHistoryFileExists, // the trend history is saved into a new table only
    tmSamplingSuspended, // %1 seconds without a sample before a recorded row
    TableMessageCount
};
// The German texts of that list (the program's own language).
const QStringList& TableMessageDefaults();

// An error of the table layer. what() is an English text for the command line and logs; a window
// shows entry `message` of its translated list with `args` when there is one.
class TableError : public std::runtime_error {
public:
    explicit TableError(const QString& text, int message = -1, QStringList args = {});
    QString text() const { return QString::fromUtf8(what()); }
    int message = -1;
    QStringList args;
    // The text in the language of `list` (the defaults when the list lacks the entry).
    QString TextIn(const QStringList& list) const;
};

// The error of a write that failed with `error` (errno): disk full, quota, file too large,
// read-only file system, no permission and input/output errors have messages of their own.
TableError TableWriteError(const QString& path, int error);
