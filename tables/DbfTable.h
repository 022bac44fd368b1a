#pragma once
// The table layer: dBASE tables. Every table of the program goes through it: the measurement
// tables the recorder appends to, the analyser files the import reads, the profile table the
// diagrams walk. No index files are read or written; an index is kept in memory.
//
// Rows marked deleted are invisible: navigation, the row count and the grid skip them.
// Errors are thrown as TableError; open failures carry the reason (file too short, header length
// beyond the file, ...). A row posted is on disk (synced) before Post returns; a failed write
// leaves the file as it was before that row (see DbfFile.h for the file-level rules).
#include "tables/DbfHeader.h"
#include "tables/DbfIndex.h"
#include "tables/TableError.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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

    // --- Write access and writers ----------------------------------------------------------------
    // As set, and also while the open table is damaged (its count beyond its rows) or cannot be
    // written.
    bool ReadOnly() const { return readOnly_ || !damage_.isEmpty() || !file_.Writable(); }
    // Why an open table can only be read: its damage, else what refused write access; empty
    // when it can be written. The error to throw for a write into it.
    QString Damage() const { return damage_; }
    TableError DamageWarning() const; // the damage with its message and values
    TableError WriteRefusal() const;
    // Where the file system cannot lock (ENOLCK, EOPNOTSUPP), writing is refused with tmNoLocks
    // unless this is set: the user has agreed to write without the lock.
    void SetWriteWithoutLock(bool allow) { withoutLock_ = allow; }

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
    // field is left empty and a note says why (OnWriteNote, and TakeWriteNotes()).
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

    // --- Index and key range (kept in memory, see DbfIndex.h) ---------------------------------
    void SetIndex(const QString& nameOrFields); // empty: physical order
    // The current row becomes the first of the range.
    void SetRange(const QStringList& low, const QStringList& high);
    void CancelRange();
    DbfIndex& Index() { return index_; } // its definitions, key fields and range
    const DbfIndex& Index() const { return index_; }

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
    // Opening and damage (DbfTable.cpp).
    void DoOpen(const QString& path);
    void RequireOpen() const;
    void SetDamage(const QString& text, int message, const QStringList& args);
    [[noreturn]] void Broken(const QString& text, int message, const QStringList& args);
    // Following other writers (DbfTableRefresh.cpp).
    void CatchUp(bool fullScan);
    void StampSeen();
    void Reopen();
    int ScanRows(int from, int to);
    // Writing (DbfTableWrite.cpp).
    [[noreturn]] void WriteFailed(int error);
    void CheckStillAt();
    void RowsChanged(int rec, int before, bool inserted);
    int RestoreDurable();
    // The cursor and the edit buffer (DbfTable.cpp).
    int VisibleCount() const;
    const char* RawRecord(int record) const;
    const char* CurrentRaw() const;
    void RequireEditing(int field) const;
    void AddNote(WriteNote note);
    void StoreField(int field, const QByteArray& bytes);

    // The file and what its header says.
    DbfFile file_;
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
    mutable QByteArray cache_; // rows read ahead
    mutable int cacheFrom_ = 0, cacheRows_ = 0;
    QString damage_; // why the open table is read-only; empty when it is whole
    int damageMessage_ = -1;
    QStringList damageArgs_;
    int writeRefusal_ = 0; // errno that refused write access at open

    // The writer lock, bulk mode and what is on disk.
    bool withoutLock_ = false;
    int countWritten_ = 0;  // the count last written into the header (perhaps not yet synced)
    int ownRows_ = 0;       // the count this object itself wrote and synced
    int writers_ = 0;       // nested BeginWrite
    bool bulk_ = false;     // rows are written without their sync and count
    bool bulkHeld_ = false; // BeginBulk's writer lock is held
    int durable_ = 0;       // rows the count on disk holds (synced)
    qint64 seenSize_ = -1, seenTime_ = -1; // the file as this object last saw or wrote it

    // The cursor and the edit buffer.
    int pos_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Browse;
    QByteArray edit_; // the raw record being edited or appended
    std::vector<WriteNote> notes_;

    DbfIndex index_;
    int controlsDisabled_ = 0;
};
