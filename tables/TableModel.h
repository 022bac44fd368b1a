#pragma once
// The grid's view of a table: rows are read when the view asks for them, so memory does not grow
// with the table. Columns are fields given by name with a title; a column whose field the table
// lacks stays empty. Edits go through Edit/Post of the table. While the table's bound views are
// suspended (DisableControls) or the model is suspended, changes are not passed on; the model
// catches up when it is resumed.
#include "tables/DbfTable.h"
#include <QAbstractTableModel>
#include <QPointer>

struct TableColumn {
    QString field;
    QString title;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(DbfTable* table, QList<TableColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    // The table grew (rows appended here or, after Refresh, by another writer).
    void TableGrew();
    // Suspends passing changes on; Resume catches up with one reset.
    void Suspend();
    void Resume();
    bool Suspended() const { return suspended_ > 0; }
    int FieldOfColumn(int column) const; // -1 when the table lacks that field
    DbfTable* Table() const { return table_; }
    // The text of the last failed edit (the layer's error), for the window to show.
    QString LastError() const { return lastError_.text(); }
    // The same failure with its message entry, for a window to show in the user's language.
    TableError LastFailure() const { return lastError_; }

private:
    void Rebind();
    bool Passive() const;
    void CatchUp();

    QPointer<DbfTable> table_;
    QList<TableColumn> columns_;
    std::vector<int> fieldOfColumn_;
    int rows_ = 0; // the row count the view knows
    int suspended_ = 0;
    bool stale_ = false;
    bool readOnly_ = false;
    TableError lastError_{QString()};
};
