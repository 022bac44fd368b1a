/*
 * Serves a DbfTable to a Qt grid, keeping the row count the view knows in rows_ and a
 * column-to-field map that Rebind refreshes from the table. Table signals become row inserts,
 * removals, cell changes or full resets. While Passive holds, each handler only sets stale_, and
 * CatchUp later replaces everything with one reset. Cells are read on demand by mapping a view row
 * to a record, and edits go through the table's Edit and Post.
 */
#include "tables/TableModel.h"

TableModel::TableModel(DbfTable* table, QList<TableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    Rebind();
    connect(table, &DbfTable::reset, this, [this] {
        if (Passive()) {
            stale_ = true;
            return;
        }
        beginResetModel();
        Rebind();
        endResetModel();
    });
    connect(table, &DbfTable::rowsAppended, this, [this](int) { TableGrew(); });
    connect(table, &DbfTable::rowChanged, this, [this](int position) {
        if (Passive()) {
            stale_ = true;
            return;
        }
        // Positions outside the rows the view knows are ignored here, without marking the model
        // stale.
        if (position >= 0 && position < rows_)
            emit dataChanged(index(position, 0), index(position, columnCount() - 1));
    });
    connect(table, &DbfTable::rowDeleted, this, [this](int position) {
        // A removal can only be announced for a row the view knows; anything else is marked stale
        // and waits for the next CatchUp.
        if (Passive() || position < 0 || position >= rows_) {
            stale_ = true;
            return;
        }
        beginRemoveRows({}, position, position);
        // The count is read between begin and end, so the view sees the count after the removal.
        rows_ = table_->RecordCount();
        endRemoveRows();
    });
    connect(table, &DbfTable::controlsEnabled, this, [this] { CatchUp(); });
}

bool TableModel::Passive() const {
    // A table that has been destroyed reads as null through the QPointer, so the model goes quiet
    // instead of touching it.
    return suspended_ > 0 || !table_ || table_->ControlsDisabled() > 0;
}

void TableModel::Rebind() {
    fieldOfColumn_.clear();
    for (const TableColumn& c : columns_)
        fieldOfColumn_.push_back(table_ && table_->IsOpen() ? table_->FindField(c.field) : -1);
    rows_ = table_ ? table_->RecordCount() : 0;
    stale_ = false;
}

int TableModel::FieldOfColumn(int column) const {
    // A column outside the map also gives -1, like a missing field.
    return column >= 0 && size_t(column) < fieldOfColumn_.size() ? fieldOfColumn_[size_t(column)]
                                                                 : -1;
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    const int field = FieldOfColumn(index.column());
    // The rows_ check keeps the view from reading rows the model has not announced yet.
    if (!table_ || field < 0 || index.row() >= rows_) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(table_->Field(field).IsNumeric()
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    try {
        // A view row is a position, which the table maps to a record; a negative record means
        // there is no such row.
        const int record = table_->RecordOfPosition(index.row());
        if (record < 0) return {};
        return table_->DisplayTextAt(record, field);
    } catch (const TableError&) {
        return {}; // a row that cannot be read shows empty; the layer names the fault elsewhere
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1 in the side header, so section 0 shows 1.
    if (o == Qt::Vertical) return section + 1;
    return section >= 0 && section < columns_.size() ? columns_[section].title : QVariant();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly_ && table_ && !table_->ReadOnly() && FieldOfColumn(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int field = FieldOfColumn(index.column());
    if (role != Qt::EditRole || readOnly_ || !table_ || field < 0 || index.row() >= rows_)
        return false;
    try {
        // On a TableError, Cancel drops the pending edit and lastError_ keeps the failure; a
        // success clears lastError_ with an empty text.
        table_->GoToPosition(index.row());
        table_->Edit();
        table_->SetText(field, value.toString());
        table_->Post();
        lastError_ = TableError(QString());
        return true;
    } catch (const TableError& e) {
        table_->Cancel();
        lastError_ = e;
        return false;
    }
}

void TableModel::TableGrew() {
    if (Passive()) {
        stale_ = true;
        return;
    }
    const int now = table_->RecordCount();
    // With rows_ 10 and a count of 13, rows 10 to 12 are inserted; a smaller count cannot be told
    // as one removal, so the model resets.
    if (now > rows_) {
        beginInsertRows({}, rows_, now - 1);
        rows_ = now;
        endInsertRows();
    } else if (now < rows_) {
        beginResetModel();
        Rebind();
        endResetModel();
    }
}

void TableModel::Suspend() {
    ++suspended_;
}

void TableModel::Resume() {
    // Resume never takes the count below zero, and the model only catches up once no Suspend is
    // left.
    if (suspended_ > 0) --suspended_;
    CatchUp();
}

void TableModel::CatchUp() {
    if (Passive() || !stale_) return;
    beginResetModel();
    Rebind();
    endResetModel();
}
