/*
 * Makes the table view report each entry into and exit from cell editing, and dresses the model's
 * column headers: italic, with titles set from outside overriding the defaults. A refused cell
 * write is shown in a box after the edit has returned.
 */
#include "tables/ui/DatenGrid.h"
#include "app/Utils.h"
#include "tables/ui/TableMessages.h"
#include <QFont>
#include <QTimer>

void TDatenGrid::FinishEditing() {
    if (!Editing()) return;
    // Leaving the cell writes the editor's value and closes it.
    const QModelIndex current = currentIndex();
    // Restoring the same index afterwards leaves the cursor on the cell that was edited.
    setCurrentIndex(QModelIndex());
    setCurrentIndex(current);
}

bool TDatenGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Comparing the state before and after emits editingChanged only on a real change, not on a
    // refused or repeated edit.
    const bool was = Editing();
    const bool started = QTableView::edit(index, trigger, event);
    if (Editing() != was) emit editingChanged();
    return started;
}

void TDatenGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool was = Editing();
    QTableView::closeEditor(editor, hint);
    if (Editing() != was) emit editingChanged();
}

QVariant TDatenModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::FontRole) {
        QFont f;
        f.setItalic(true);
        return f;
    }
    if (o == Qt::Horizontal && role == Qt::DisplayRole && titles_.contains(section))
        return titles_.value(section);
    return TableModel::headerData(section, o, role);
}

bool TDatenModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // Only horizontal display or edit titles of existing columns are kept; with 5 columns, section
    // 5 returns false.
    if (o != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= columnCount())
        return false;
    titles_.insert(section, value.toString());
    emit headerDataChanged(o, section, section);
    return true;
}

bool TDatenModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (TableModel::setData(index, value, role)) return true;
    if (!LastError().isEmpty())
        QTimer::singleShot(0, this, [error = TableErrorText(LastFailure())] { ErrorBox(error); });
    return false;
}
