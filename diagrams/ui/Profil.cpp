/*
 * Shows and edits the diagram profiles: a read-only model over the profile table, and a modal
 * dialog with a profile list, profile buttons, entry buttons and a grid. FormCreate opens the
 * table and reads the profile names into the list once. Choosing a name narrows the table to that
 * profile through SelectShown, and SyncGrid then puts the grid's current row on the table's
 * position. The table's own model resets re-run SyncGrid. Each table command runs inside Guarded,
 * which cancels a pending edit, shows the error text and refreshes the buttons. The window's
 * placement and column layout are saved on every hide and restored on the first show.
 */
#include "diagrams/ui/Profil.h"
#include "app/ui/Desktop.h"
#include "app/ui/Icons.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "diagrams/Profile.h"
#include "diagrams/ui/Profildialog.h"
#include "language/ui/Translate.h"
#include "tables/ui/TableMessages.h"
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

// Set by the constructor; the destructor clears it only while it still points at that window.
TFormProfile* FormProfile = nullptr;

namespace {

// The key range that matches no profile.
const QString NoProfile = QStringLiteral("::");

// A function-local static, so it is built on first use and shared. Its order fixes the column
// numbers that TProfileModel::data tests: 2 and 3 are the scale columns and 5 (kFarbeColumn) is
// the colour.
const QList<TableColumn>& ProfileColumns() {
    static const QList<TableColumn> columns{
        {"Messwert", "Messwert"}, {"Bezeichnung", "Bezeichnung"}, {"Von", "Von"},
        {"Bis", "Bis"},           {"Einheit", "Einheit"},         {"Farbe", "Farbe"}};
    return columns;
}

// The colour cell as a plain swatch; a selected row keeps its highlight around the swatch.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the colour column gets this delegate. Its swatch is inset by 3 pixels, so a selected
    // row's highlight shows as a border around it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant colour = index.data(Qt::BackgroundRole);
        // Cells without a background colour, such as an unreadable row for which data() returns an
        // empty value, are painted the standard way.
        if (!colour.isValid()) return QStyledItemDelegate::paint(painter, option, index);
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        painter->fillRect(option.rect.adjusted(3, 3, -3, -3), colour.value<QColor>());
    }
};

// Draws in a 24-by-24 transparent pixmap, matching the icon size set in MakeToolButtons, so the
// coordinates in the lambdas are in icon pixels.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

QIcon PlusIcon() {
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0, 130, 0), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
    });
}

QIcon MinusIcon() {
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(200, 0, 0), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
    });
}

QIcon PencilIcon() {
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.setBrush(QColor(240, 190, 60));
        p.drawPolygon(QPolygonF(
            {QPointF(5, 16), QPointF(16, 5), QPointF(19, 8), QPointF(8, 19), QPointF(5, 16)}));
        p.setBrush(QColor(60, 60, 60));
        p.drawPolygon(QPolygonF({QPointF(5, 16), QPointF(8, 19), QPointF(3.5, 20.5)}));
    });
}

} // namespace

// --- The grid's model -------------------------------------------------------------------------

TProfileModel::TProfileModel(DbfTable* table, QObject* parent)
    : TableModel(table, ProfileColumns(), parent) {
    // The grid never writes to the table; entries change only through the buttons and the entry
    // dialog.
    SetReadOnly(true);
}

QVariant TProfileModel::data(const QModelIndex& index, int role) const {
    const int column = index.column();
    const int field = FieldOfColumn(column);
    const bool scale = column == 2 || column == 3;
    const bool colour = column == kFarbeColumn;
    // Only columns with a field that lie inside the model's rows and are scale or colour columns
    // are handled here. Every other cell, and every unhandled role of these columns, goes to the
    // base model.
    if (field < 0 || index.row() >= rowCount() || (!scale && !colour))
        return TableModel::data(index, role);
    try {
        const int record = Table()->RecordOfPosition(index.row());
        // A row the table cannot map to a record shows as an empty cell.
        if (record < 0) return {};
        const double v = Table()->DoubleAt(record, field);
        if (colour && (role == Qt::BackgroundRole || role == Qt::ForegroundRole))
            return ProfileColor(int(qint64(std::clamp(v, -2147483648.0, 2147483647.0))));
        if (scale && role == Qt::DisplayRole) return FormatFixed(0, 0, v); // shown as "0"
    } catch (const TableError&) {
        return {};
    }
    return TableModel::data(index, role);
}

QVariant TProfileModel::headerData(int section, Qt::Orientation o, int role) const {
    // Titles stored by setHeaderData override the base model's titles, but only for horizontal
    // display text.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && titles_.contains(section))
        return titles_.value(section);
    // Row headers stay empty; the grid hides them anyway.
    if (o == Qt::Vertical) return {};
    return TableModel::headerData(section, o, role);
}

bool TProfileModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // Only horizontal display titles inside the column range are kept; anything else is refused
    // with false.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return false;
    titles_[section] = value.toString();
    // Tells the view to repaint just this header section.
    emit headerDataChanged(o, section, section);
    return true;
}

// --- The window -------------------------------------------------------------------------------

TFormProfile::TFormProfile(QWidget* parent) : QDialog(parent) {
    setObjectName("FormProfile");
    SetHelpTopic(this, "Profil");
    setWindowTitle("Profilverwaltung");
    setModal(true);
    FormProfile = this;
    T = new TStrHolder(
        "T", {"Neues Profil", "Name", "Profil ", " existiert schon", "Profil löschen"}, this);
    // The table must exist before BuildControls, because BuildGrid hands it to the model.
    // FormCreate runs last, because it fills EditProfil and enables the buttons.
    table_ = new DbfTable(this);
    BuildControls();
    FormCreate();
}

TFormProfile::~TFormProfile() {
    if (FormProfile == this) FormProfile = nullptr;
    // Nulling dbGrid makes SyncGrid return at once if a late model reset arrives during the
    // teardown below.
    delete dbGrid; // the grid before its model, the model before its table
    dbGrid = nullptr;
    delete model_;
    delete table_;
}

// A tool button of the window: its object name (the translation looks it up), hint, icon, the
// member that holds it and its click handler.
struct TFormProfile::ToolRow {
    // Pointers to members let one list of rows fill each button's own field.
    QToolButton* TFormProfile::*button;
    const char* name;
    const char* hint;
    QIcon icon;
    void (TFormProfile::*click)();
};

void TFormProfile::MakeToolButtons(QWidget* parent, QBoxLayout* row,
                                   std::initializer_list<ToolRow> rows) {
    for (const ToolRow& r : rows) {
        auto* b = new QToolButton(parent);
        b->setObjectName(r.name);
        b->setToolTip(r.hint);
        b->setIcon(r.icon);
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setFixedSize(38, 36);
        // Stores the new button in the member that this row names.
        this->*r.button = b;
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, r.click);
    }
}

void TFormProfile::BuildControls() {
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(BuildTopBar());
    auto* topLine = new QFrame(this);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    all->addWidget(topLine);
    all->addLayout(BuildEntryBar());
    all->addWidget(BuildGrid(), 1);
    resize(640, 420);
}

// Close, help, the profile list and the profile buttons.
QWidget* TFormProfile::BuildTopBar() {
    auto* panelTop = new QWidget(this);
    panelTop->setObjectName("PanelTop");
    panelTop->setAutoFillBackground(true);
    QPalette pal = panelTop->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panelTop->setPalette(pal);
    auto* top = new QHBoxLayout(panelTop);
    top->setContentsMargins(6, 4, 6, 4);
    top->setSpacing(6);
    MakeToolButtons(
        panelTop, top,
        {{&TFormProfile::BtClose, "BtClose", "Fenster schließen",
          style()->standardIcon(QStyle::SP_DialogCloseButton), &TFormProfile::BtCloseClick},
         {&TFormProfile::BtHilfe, "BtHilfe", "Beschreibung öffnen", QIcon(),
          &TFormProfile::BtHilfeClick}});
    ShowAsHelpButton(BtHilfe);
    top->addSpacing(16);
    Label1 = new QLabel("Profil", panelTop);
    Label1->setObjectName("Label1");
    EditProfil = new QComboBox(panelTop);
    EditProfil->setObjectName("EditProfil");
    EditProfil->setMinimumWidth(240);
    EditProfil->setMaxVisibleItems(20);
    Label1->setBuddy(EditProfil);
    top->addWidget(Label1);
    top->addWidget(EditProfil);
    // activated fires only on a user's choice, so the setCurrentIndex calls in FormShow and
    // BtProfNeuClick do not select the profile a second time.
    connect(EditProfil, &QComboBox::activated, this, &TFormProfile::EditProfilChange);
    top->addSpacing(16);
    const struct {
        QPushButton* TFormProfile::*button;
        const char* name;
        const char* text;
        const char* hint;
        void (TFormProfile::*click)();
    } pushRows[] = {
        {&TFormProfile::BtProfNeu, "BtProfNeu", "Neues Profil", "Neues Profil anlegen",
         &TFormProfile::BtProfNeuClick},
        {&TFormProfile::BtLoesch, "BtLoesch", "Profil löschen", "Aktuelles Profil löschen",
         &TFormProfile::BtLoeschClick},
    };
    for (const auto& r : pushRows) {
        auto* b = new QPushButton(r.text, panelTop);
        b->setObjectName(r.name);
        b->setToolTip(r.hint);
        b->setMinimumHeight(30);
        b->setAutoDefault(false); // Return in the list or the grid presses no button
        this->*r.button = b;
        top->addWidget(b);
        connect(b, &QPushButton::clicked, this, r.click);
    }
    top->addStretch(1);
    return panelTop;
}

// First / last, new, edit, delete.
QBoxLayout* TFormProfile::BuildEntryBar() {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setSpacing(2);
    MakeToolButtons(
        this, bar,
        {{&TFormProfile::dbsBtnFirst, "dbsBtnFirst", "Erster Datensatz",
          style()->standardIcon(QStyle::SP_MediaSkipBackward), &TFormProfile::dbsBtnFirstClick},
         {&TFormProfile::dbSBtnLast, "dbSBtnLast", "Letzter Datensatz",
          style()->standardIcon(QStyle::SP_MediaSkipForward), &TFormProfile::dbSBtnLastClick}});
    bar->addSpacing(16);
    MakeToolButtons(this, bar,
                    {{&TFormProfile::BtNeu, "BtNeu", "Neuen Datensatz anlegen", PlusIcon(),
                      &TFormProfile::BtNeuClick},
                     {&TFormProfile::BtEdit, "BtEdit", "Datensatz bearbeiten", PencilIcon(),
                      &TFormProfile::BtEditClick},
                     {&TFormProfile::btDelete, "btDelete", "Datensatz löschen", MinusIcon(),
                      &TFormProfile::btDeleteClick}});
    bar->addStretch(1);
    return bar;
}

// The grid: whole rows, never edited in place; a double click edits the entry.
QTableView* TFormProfile::BuildGrid() {
    dbGrid = new QTableView(this);
    dbGrid->setObjectName("dbGrid");
    model_ = new TProfileModel(table_, this);
    dbGrid->setModel(model_);
    dbGrid->setItemDelegateForColumn(TProfileModel::kFarbeColumn, new SwatchDelegate(dbGrid));
    dbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    dbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbGrid->verticalHeader()->hide();
    dbGrid->verticalHeader()->setDefaultSectionSize(dbGrid->fontMetrics().height() + 8);
    dbGrid->horizontalHeader()->setHighlightSections(false);
    QFont headerFont = dbGrid->horizontalHeader()->font();
    headerFont.setItalic(true);
    dbGrid->horizontalHeader()->setFont(headerFont);
    // Widths follow the column order of ProfileColumns; the last column then stretches to the
    // grid's edge.
    const int widths[] = {80, 140, 80, 80, 90, 80};
    for (int c = 0; c < 6; ++c)
        dbGrid->setColumnWidth(c, widths[c]);
    dbGrid->horizontalHeader()->setStretchLastSection(true);

    connect(dbGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { BtEditClick(); });
    connect(dbGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The row is compared with the table's position first. When SyncGrid itself sets
                // the current index, the two already match, so no needless move is made and the
                // table is not re-positioned in a loop.
                if (current.isValid() && TableOpen() && current.row() != table_->Position())
                    Guarded([&] { table_->GoToPosition(current.row()); });
                UpdateButtons();
            });
    // Every change of the table resets the model: the grid then stands on the table's row.
    connect(model_, &QAbstractItemModel::modelReset, this, &TFormProfile::SyncGrid);
    return dbGrid;
}

bool TFormProfile::TableOpen() const {
    // False both before the table is opened and after FormCreate closed it on an error.
    return table_ && table_->IsOpen();
}

// Errors of the table end the command with their text, as for any other command.
template <typename F> void TFormProfile::Guarded(F&& action) {
    try {
        action();
    } catch (const TableError& e) {
        // Cancel drops an unposted append or edit, so the table returns to browsing before the
        // message is shown.
        if (TableOpen()) table_->Cancel();
        ErrorBox(TableErrorText(e));
    }
    UpdateButtons();
}

void TFormProfile::FormCreate() {
    EditProfil->clear();
    try {
        OpenProfileTable(*table_, QStringLiteral("Profil;Messwert"));
        // All ranges are cleared first so that ProfileNames reads every profile. The range is then
        // set to NoProfile, leaving the grid empty until a name is selected.
        table_->CancelRange();
        EditProfil->addItems(ProfileNames(*table_));
        table_->SetRange({NoProfile}, {NoProfile});
        if (EditProfil->count() > 0) {
            EditProfil->setCurrentIndex(0);
            SelectShown(EditProfil->itemText(0));
        }
    } catch (const TableError& e) {
        // The program runs on with an empty list; the diagram names the error again.
        table_->Close();
        EditProfil->clear();
        ErrorBox(TableErrorText(e));
    }
    UpdateButtons();
}

void TFormProfile::FormShow() {
    TranslateForm(this);
    // Placement and column widths are applied only on the first showing. Later showings keep
    // whatever the user has done in this run.
    if (!restored_) {
        restored_ = true;
        if (const auto p = ReadPlacement(PlacementStore::UserStore, "Profile");
            p && p->rect.isValid())
            setGeometry(p->rect);
        const QByteArray columns = QByteArray::fromBase64(
            ReadPlacementText(PlacementStore::UserStore, "Profile", "Columns").toLatin1());
        // An empty result means no column state was stored, and the grid keeps its default widths.
        if (!columns.isEmpty()) dbGrid->horizontalHeader()->restoreState(columns);
        KeepColumnHeadsWhole(dbGrid);
    }
    // The grid always shows the profile named in the list: the first one on each showing.
    if (EditProfil->count() > 0) {
        EditProfil->setCurrentIndex(0);
        Guarded([&] { SelectShown(EditProfil->itemText(0)); });
    } else if (TableOpen()) {
        Guarded([&] { SelectShown(NoProfile); });
    }
    UpdateButtons();
}

void TFormProfile::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormProfile::hideEvent(QHideEvent* event) {
    // A row still being edited is written when the window closes.
    if (TableOpen() && table_->EditState() != DbfTable::State::Browse)
        Guarded([&] { table_->Post(); });
    Placement p;
    p.rect = geometry();
    // 2 marks a maximised window and 0 a normal one.
    p.state = isMaximized() ? 2 : 0;
    WritePlacement(PlacementStore::UserStore, "Profile", p);
    WritePlacementText(PlacementStore::UserStore, "Profile", "Columns",
                       QString::fromLatin1(dbGrid->horizontalHeader()->saveState().toBase64()));
    QDialog::hideEvent(event);
}

void TFormProfile::SelectShown(const QString& name) {
    // SelectProfile can throw TableError, so callers wrap this in Guarded; FormCreate calls it
    // inside its own try block.
    if (!TableOpen()) return;
    SelectProfile(*table_, name);
    SyncGrid();
}

void TFormProfile::SyncGrid() {
    if (!dbGrid) return;
    const int row = TableOpen() ? table_->Position() : -1;
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the column the user was in. With no current index the column is -1, and the grid
        // starts at column 0.
        const int column = std::max(0, dbGrid->currentIndex().column());
        dbGrid->setCurrentIndex(model_->index(row, column));
        dbGrid->scrollTo(model_->index(row, column));
    }
    UpdateButtons();
}

void TFormProfile::UpdateButtons() {
    // Returns while the buttons are not yet made.
    if (!BtNeu) return;
    const bool open = TableOpen();
    const int rows = open ? table_->RecordCount() : 0;
    const int pos = open ? table_->Position() : -1;
    const bool browsing = open && table_->EditState() == DbfTable::State::Browse;
    // A profile counts as chosen only while the list has a current item; BtLoeschClick sets the
    // index to -1, which turns off BtLoesch and BtNeu.
    const bool profile = open && EditProfil->currentIndex() >= 0;
    // First and Last work only while browsing and not already at that end. For example, with 3
    // rows at position 0, First is off and Last is on.
    dbsBtnFirst->setEnabled(browsing && rows > 0 && pos > 0);
    dbSBtnLast->setEnabled(browsing && rows > 0 && pos < rows - 1);
    BtProfNeu->setEnabled(open);
    BtLoesch->setEnabled(profile);
    BtNeu->setEnabled(profile);
    BtEdit->setEnabled(open && pos >= 0);
    btDelete->setEnabled(open && pos >= 0);
}

void TFormProfile::EditProfilChange(int index) {
    Guarded([&] { SelectShown(EditProfil->itemText(index)); });
}

void TFormProfile::BtProfNeuClick() {
    if (!TableOpen()) return;
    DialogRequest r{DialogKind::InputText, T->at(1), T->at(0), {}, {}, {}};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted) return;
    // The table keeps 30 characters and no blanks around a name: the list shows the name as the
    // table will hold it, so that the entries written under it stay in this profile.
    const QString name = CapitalizeSpelled(a.text).trimmed().left(30).trimmed();
    // The duplicate test compares exact text against the list, after the same normalisation the
    // table applies.
    for (int i = 0; i < EditProfil->count(); ++i)
        if (EditProfil->itemText(i) == name) {
            ErrorBox(T->at(2) + name + T->at(3));
            return;
        }
    // Nothing is written to the table here. The name exists only in the list until an entry is
    // added under it with BtNeu.
    EditProfil->addItem(name);
    EditProfil->setCurrentIndex(EditProfil->count() - 1);
    Guarded([&] { SelectShown(name); });
}

void TFormProfile::BtLoeschClick() {
    if (!TableOpen() || EditProfil->currentIndex() < 0) return;
    if (!ConfirmBox(T->at(4))) return;
    Guarded([&] {
        // The range holds only the chosen profile, so deleting from the first record until the
        // range is empty removes every entry of that profile and no others.
        table_->First();
        while (!table_->IsEmpty())
            table_->Delete();
        // The list entry goes only if every delete succeeded; an error in Guarded skips these
        // lines.
        EditProfil->removeItem(EditProfil->currentIndex());
        EditProfil->setCurrentIndex(-1);
    });
}

void TFormProfile::BtNeuClick() {
    if (!TableOpen() || EditProfil->currentIndex() < 0) return;
    bool written = false;
    Guarded([&] {
        // The new row carries the chosen profile's name and Messwert 0, and it is posted before
        // the entry dialog opens.
        table_->Append();
        table_->SetText(QStringLiteral("Profil"), EditProfil->currentText());
        table_->SetInt(QStringLiteral("Messwert"), 0);
        table_->Post();
        written = true;
    });
    // A cancelled dialog leaves the row as written: Messwert 0, no label, scale 0..0.
    if (written) BtEditClick();
}

void TFormProfile::BtEditClick() {
    if (!TableOpen() || table_->Position() < 0) return;
    Guarded([&] { EditProfileEntry(*table_, this); });
    // Re-syncs the grid after the dialog, because editing can change which row the table stands
    // on.
    SyncGrid();
}

void TFormProfile::btDeleteClick() {
    if (!TableOpen() || table_->Position() < 0) return;
    // Deletes only the table's current record; SyncGrid then moves the grid to the record the
    // table stands on afterwards.
    Guarded([&] { table_->Delete(); });
    SyncGrid();
}

void TFormProfile::dbsBtnFirstClick() {
    if (!TableOpen()) return;
    Guarded([&] { table_->First(); });
    SyncGrid();
}

void TFormProfile::dbSBtnLastClick() {
    if (!TableOpen()) return;
    Guarded([&] { table_->Last(); });
    SyncGrid();
}

void TFormProfile::BtCloseClick() {
    close();
}

void TFormProfile::BtHilfeClick() {
    OpenHelpFor(this);
}
