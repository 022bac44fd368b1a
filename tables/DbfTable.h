#pragma once
// The table layer: dBASE tables. Every table of the program goes through it: the measurement
// tables the recorder appends to, the analyser files the import reads, the profile table the
// diagrams walk. No index files are read or written; an index is kept in memory.
//
// Rows marked deleted are invisible: navigation, the row count and the grid skip them.
// Errors are thrown as TableError; open failures carry the reason (file too short, header length
// beyond the file, ...). A row posted is on disk (synced) before Post returns; a failed write
// leaves the file as it was before that row (see DbfFile.h for the file-level rules).
#include "tables/DbfFile.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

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

// The engine distinguished these; all of them are dBASE files here.
enum class TableType { DbfNtx, DbfCdx, Adt };

// A folder in which tables are opened. The folder can change only while not connected.
class DbfConnection {
public:
    void SetFolder(const QString& folder); // throws while connected
    QString Folder() const { return folder_; }
    void Connect(); // throws when the folder does not exist
    void Disconnect() { connected_ = false; }
    bool Connected() const { return connected_; }

private:
    QString folder_;
    bool connected_ = false;
};

// One field as the file describes it. Kind is the dBASE letter: C text, N/F numbers, I FoxPro
// 32-bit integer, B FoxPro double, Y currency, L logical, D date, M memo reference.
struct DbfField {
    QString name;
    char kind = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0; // inside the raw record, after the deletion flag
    bool IsNumeric() const;
};

class DbfTable : public QObject {
    Q_OBJECT
public:
    explicit DbfTable(QObject* parent = nullptr);
    ~DbfTable() override;

    // --- Opening -------------------------------------------------------------------------------
    void SetConnection(DbfConnection* connection) { connection_ = connection; }
    void SetTableName(const QString& name) { tableName_ = name; }
    QString TableName() const { return tableName_; }
    void SetTableType(TableType type) { type_ = type; }
    TableType Type() const { return type_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Also while the open table is damaged (its count beyond its rows) or cannot be written.
    bool ReadOnly() const { return readOnly_ || !damage_.isEmpty() || !file_.Writable(); }
    // Why an open table can only be read: its damage, else what refused write access; empty
    // when it can be written. The error to throw for a write into it.
    QString Damage() const { return damage_; }
    TableError DamageWarning() const; // the damage with its message and values
    TableError WriteRefusal() const;
    // Where the file system cannot lock (ENOLCK, EOPNOTSUPP), writing is refused with tmNoLocks
    // unless this is set: the user has agreed to write without the lock.
    void SetWriteWithoutLock(bool allow) { withoutLock_ = allow; }

    // Opens connection folder + table name; the file is found without regard to case.
    void Open();
    // Opens a path directly (no connection needed); the name is found without regard to case.
    void OpenPath(const QString& path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    QString FilePath() const { return path_; } // the file actually opened

    // Re-reads the row count from the header, so rows another writer appended become visible;
    // a file replaced or cut is opened again. Cheap (one small read and a stat); returns the
    // number of rows that became visible.
    int Refresh();

    // --- Writers -------------------------------------------------------------------------------
    // A writer holds the table's lock from BeginWrite to EndWrite (nested calls count). Taking
    // it re-reads the header, so rows another program appended meanwhile are appended after.
    // Post and Delete take it for their own write when no one holds it. Throws TableError
    // (tmLocked) when another program writes the table, and for a table that cannot be written.
    void BeginWrite();
    void EndWrite();
    bool Writing() const { return writers_ > 0; }
    // Bulk writes (the import): rows are written without a sync each; EndBulk syncs once and
    // writes the count, or with keep false cuts the file back to where BeginBulk found it.
    void BeginBulk();
    void EndBulk(bool keep);

    // --- Fields --------------------------------------------------------------------------------
    int FieldCount() const { return int(fields_.size()); }
    const DbfField& Field(int index) const;    // throws TableError for a number out of range
    int FindField(const QString& name) const;  // -1 when absent; names without regard to case
    int FieldIndex(const QString& name) const; // throws when absent
    bool HasField(const QString& name) const { return FindField(name) >= 0; }

    // --- Navigation (over the rows that are not deleted, in index order when one is chosen) -----
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return RecordCount() == 0; }
    bool AtFirst() const { return pos_ <= 0; }                // also when empty
    bool AtLast() const { return pos_ >= RecordCount() - 1; } // also when empty
    int RecordCount() const;              // rows visible: not deleted, inside the key range
    int Position() const { return pos_; } // 0-based position of the current row; -1 none
    void GoToPosition(int position);      // clamps; flags cleared
    int CurrentRecord() const;            // physical record number (0-based); -1 none
    int RecordOfPosition(int position) const;
    int PositionOfRecord(int record) const; // -1 when not visible

    // --- Reading the current row (the pending values while editing) -----------------------------
    double AsDouble(int field) const;
    int AsInt(int field) const;
    QString AsText(int field) const;
    bool IsNull(int field) const;
    QString DisplayText(int field) const; // numbers with the field's decimals, decimal comma
    double AsDouble(const QString& name) const { return AsDouble(FieldIndex(name)); }
    int AsInt(const QString& name) const { return AsInt(FieldIndex(name)); }
    QString AsText(const QString& name) const { return AsText(FieldIndex(name)); }
    bool IsNull(const QString& name) const { return IsNull(FieldIndex(name)); }

    // Reading any visible record without moving the current row (the grid reads this way).
    double DoubleAt(int record, int field) const;
    QString TextAt(int record, int field) const;
    bool IsNullAt(int record, int field) const;
    // A number field's value read once: false (v untouched) for an empty cell.
    bool NumberAt(int record, int field, double& v) const;
    QString DisplayTextAt(int record, int field) const;

    // --- Writing -------------------------------------------------------------------------------
    enum class State { Browse, Edit, Insert };
    State EditState() const { return state_; }
    void Append(); // a new empty row becomes current and editable
    void Edit();   // the current row becomes editable
    // Writes the row, syncs, then the header's row count, and syncs again: a row posted is on
    // disk. A failed write cuts the file back to its last complete row and throws (the pending
    // row is given up). Before each write the file must still be the table at its path.
    void Post();
    void Cancel(); // drops the pending changes (an appended row is not written)
    void Delete(); // marks the current row deleted; the next row becomes current

    // While editing. A number that does not fit its field is never stored with cut digits: the
    // field is left empty and a note says why (OnWriteNote, and WriteNotes()).
    void SetDouble(int field, double value);
    void SetInt(int field, int value) { SetDouble(field, value); }
    void SetText(int field, const QString& text);
    void SetNull(int field);
    void SetDouble(const QString& name, double v) { SetDouble(FieldIndex(name), v); }
    void SetInt(const QString& name, int v) { SetInt(FieldIndex(name), v); }
    void SetText(const QString& name, const QString& t) { SetText(FieldIndex(name), t); }
    void SetNull(const QString& name) { SetNull(FieldIndex(name)); }
    // A note: the field, the English text, and the entry of the message list with its values.
    struct WriteNote {
        int field = -1;
        QString text;
        int message = -1;
        QStringList args;
    };
    std::function<void(const QString& note)> OnWriteNote; // default: qWarning
    QStringList TakeWriteNotes();
    std::vector<WriteNote> TakeNotes(); // the same notes, with field and message

    // --- Index and key range (kept in memory) ---------------------------------------------------
    // An index chosen by name must be defined first (the profile table "Profile.ADT" has
    // "PRIMARY" = "PROFIL;MESSWERT" defined by default); a field list "A;B" works directly.
    void DefineIndex(const QString& name, const QString& fieldList);
    static void DefineStandardIndex(const QString& fileName, const QString& name,
                                    const QString& fieldList);
    void SetIndex(const QString& nameOrFields); // empty: physical order
    QStringList IndexFields() const;
    // Rows whose leading key fields lie between low and high (both inclusive, as many fields as
    // given). The current row becomes the first of the range.
    void SetRange(const QStringList& low, const QStringList& high);
    void CancelRange();
    bool RangeActive() const { return rangeActive_; }

    // --- Bound views ---------------------------------------------------------------------------
    void DisableControls() { ++controlsDisabled_; }
    void EnableControls();
    int ControlsDisabled() const { return controlsDisabled_; }

signals:
    void reset();                    // opened, closed, index or range changed
    void rowsAppended(int oldCount); // RecordCount() grew from oldCount
    void rowChanged(int position);   // an edited row was posted
    void rowDeleted(int position);   // the row at that position went away
    void controlsEnabled();          // the last EnableControls

private:
    const char* RawRecord(int record) const;
    const char* CurrentRaw() const;
    void RequireOpen() const;
    void RequireEditing(int field) const;
    void AddNote(WriteNote note);
    void StoreField(int field, const QByteArray& bytes);
    [[noreturn]] void WriteFailed(int error);
    void CheckStillAt();
    void CatchUp(bool fullScan);
    void StampSeen();
    void RowsChanged(int rec, int before, bool inserted);
    void Reopen();
    int ScanRows(int from, int to);
    void SetDamage(const QString& text, int message, const QStringList& args);
    [[noreturn]] void Broken(const QString& text, int message, const QStringList& args);
    int RestoreDurable();
    void RebuildIndex();
    void ApplyRange();
    struct KeyPart {
        double number = 0;
        QString text;
    };
    using Key = std::vector<KeyPart>;
    Key KeyOfRecord(int record) const;
    Key KeyOfTexts(const QStringList& texts) const;
    int CompareKeys(const Key& a, const Key& b, size_t parts) const;
    int VisibleCount() const;
    void DoOpen(const QString& path);

    DbfFile file_;
    QString damage_; // why the open table is read-only; empty when it is whole
    int damageMessage_ = -1;
    QStringList damageArgs_;
    bool withoutLock_ = false;
    int countWritten_ = 0;  // the count last written into the header (perhaps not yet synced)
    int ownRows_ = 0;       // the count this object itself wrote and synced
    int writers_ = 0;       // nested BeginWrite
    bool bulk_ = false;     // rows are written without their sync and count
    bool bulkHeld_ = false; // BeginBulk's writer lock is held
    int writeRefusal_ = 0;  // errno that refused write access at open
    int durable_ = 0;       // rows the count on disk holds (synced)
    qint64 seenSize_ = -1, seenTime_ = -1; // the file as this object last saw or wrote it
    mutable QByteArray cache_;             // rows read ahead
    mutable int cacheFrom_ = 0, cacheRows_ = 0;
    DbfConnection* connection_ = nullptr;
    QString tableName_;
    QString path_;
    TableType type_ = TableType::DbfNtx;
    bool readOnly_ = false;
    std::vector<DbfField> fields_;
    int headerLength_ = 0;
    int recordLength_ = 0;
    int records_ = 0;          // physical records counted in the header
    std::vector<int> deleted_; // sorted physical numbers of deleted records

    int pos_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Browse;
    QByteArray edit_; // the raw record being edited or appended
    std::vector<WriteNote> notes_;

    struct IndexDef {
        QString name;
        QStringList fields;
    };
    std::vector<IndexDef> indexDefs_;
    std::vector<int> keyFields_; // empty: no index
    std::vector<int> order_;     // visible records in key order
    std::vector<Key> keys_;      // their keys, in the same order
    bool rangeActive_ = false;
    QStringList rangeLow_, rangeHigh_;
    int rangeFrom_ = 0, rangeTo_ = 0; // [from, to) in order_
    int controlsDisabled_ = 0;
};

// Checks a file's dBASE header before any row is read; throws TableError with the reason.
struct DbfHeaderInfo {
    int headerLength = 0;
    int recordLength = 0;
    int records = 0;     // rows that can be read: the count, or the complete rows if fewer
    qint64 counted = 0;  // the header's row count
    qint64 complete = 0; // complete rows in the file
    qint64 size = 0;
    char lastByte = 0;  // the file's last byte
    uchar codePage = 0; // byte 29: the language driver (0x03 Windows-1252)
    std::vector<DbfField> fields;
};
DbfHeaderInfo ValidateDbfFile(const QString& path);
DbfHeaderInfo ReadDbfHeader(const DbfFile& file, const QString& path);
// What a row is, decided once for opening, appending and repair: a complete record from the
// header on whose first byte is ' ' (a row) or '*' (a deleted row). The first record that starts
// otherwise (an end byte, anything else) ends the rows for every reader. Reads the records
// [from, to) and returns the first that is no row, or `to`; deleted rows are added to `deleted`
// when it is given. Throws TableError when the rows cannot be read.
qint64 ScanDbfRows(const DbfFile& file, const DbfHeaderInfo& info, qint64 from, qint64 to,
                   std::vector<int>* deleted, const QString& path);
// The code page byte of tables KURIM writes: Windows-1252.
constexpr uchar DbfCodePageAnsi = 0x03;
constexpr off_t DbfCodePageOffset = 29;

// Creates an empty dBASE table with these fields (name, kind, width, decimals; offsets are
// ignored). The file appears complete or not at all (a temporary file is renamed).
void CreateDbfFile(const QString& path, const std::vector<DbfField>& fields);
