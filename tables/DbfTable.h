#pragma once
// The table layer: dBASE tables over shapelib. Every table of the program goes through it: the
// measurement tables the recorder appends to, the analyser files the import reads, the profile
// table the diagrams walk. No index files are read or written; an index is kept in memory.
//
// Rows marked deleted are invisible: navigation, the row count and the grid skip them.
// Errors are thrown as TableError; open failures carry the reason (file too short, header length
// beyond the file, ...). Hostile files are refused before shapelib sees them, because shapelib
// trusts the header.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

class TableError : public std::runtime_error {
public:
    explicit TableError(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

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
    bool ReadOnly() const { return readOnly_; }

    // Opens connection folder + table name; the file is found without regard to case.
    void Open();
    // Opens a path directly (no connection needed); the name is found without regard to case.
    void OpenPath(const QString& path);
    void Close();
    bool IsOpen() const { return dbf_ != nullptr; }
    QString FilePath() const { return path_; } // the file actually opened

    // Re-reads the row count from the header, so rows another writer appended become visible.
    // Cheap (one small read); returns the number of rows that became visible.
    int Refresh();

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
    // Writes the row, the header's row count, and flushes: a row posted is on disk.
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
    std::function<void(const QString& note)> OnWriteNote; // default: qWarning
    QStringList TakeWriteNotes();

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
    void WriteNote(const QString& note);
    void StoreField(int field, const QByteArray& bytes);
    void FlushOrThrow(const char* what);
    void ScanDeleted(int from, int to);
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

    void* dbf_ = nullptr; // shapelib's DBFHandle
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
    QStringList notes_;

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

// Checks a file's dBASE header before shapelib reads it; throws TableError with the reason.
struct DbfHeaderInfo {
    int headerLength = 0;
    int recordLength = 0;
    int records = 0;
    std::vector<DbfField> fields;
};
DbfHeaderInfo ValidateDbfFile(const QString& path);

// Creates an empty dBASE table with these fields (name, kind, width, decimals; offsets are
// ignored). The file appears complete or not at all (a temporary file is renamed).
void CreateDbfFile(const QString& path, const std::vector<DbfField>& fields);
