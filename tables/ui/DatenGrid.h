#pragma once
// The table window's grid: a table view that tells when the user edits a cell (the record
// navigation is off meanwhile), over the table's lazy model with italic, translatable titles.
#include "tables/TableModel.h"
#include <QTableView>

class TDatenGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool Editing() const { return state() == EditingState; }
    // Writes and closes an open cell editor.
    void FinishEditing();

signals:
    void editingChanged();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class TDatenModel : public TableModel {
    Q_OBJECT
public:
    using TableModel::TableModel;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // The language layer sets column titles this way.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value,
                       int role = Qt::EditRole) override;
    // A value the table refuses is reported once the editor has closed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QHash<int, QString> titles_;
};
