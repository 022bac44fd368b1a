/*
 * Builds and runs the measurement table window. The constructor makes a DbfConnection, a DbfTable
 * on it and a Recorder over that table, then the bars, the grid, the status bar and a floating
 * info panel. OpenTable points the connection at the chosen folder, opens the file and checks its
 * fields. Signals from the recording panel, the grid's selection and the model all lead to
 * UpdateNavigation, which enables the record buttons. The window filters events of its info panel
 * (for dragging) and of its MDI frame (for activation), and the global Formdaten points at it
 * while it exists.
 */
#include "tables/ui/Daten.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "language/ui/Translate.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include "tables/TableReport.h"
#include "tables/VelaImport.h"
#include "tables/TableModel.h"
#include "tables/ui/DatenGrid.h"
#include "tables/ui/TableMessages.h"
#include "app/ui/Icons.h"
#include "app/ui/MdiChild.h"
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor; being a QPointer, it turns null when the window is destroyed, and a
// second window would replace it.
QPointer<TFormdaten> Formdaten;

namespace {

// Small drawn images for the buttons that have no fitting standard icon.
QIcon DiagramIcon() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    // The two axes meet at the bottom-left corner, (3,21).
    p.drawLine(QPointF(3, 2), QPointF(3, 21));
    p.drawLine(QPointF(3, 21), QPointF(22, 21));
    p.setPen(QPen(QColor(220, 0, 0), 1.6));
    p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(9, 9), QPointF(13, 13), QPointF(20, 4)}));
    p.setPen(QPen(QColor(0, 0, 200), 1.6));
    p.drawPolyline(QPolygonF({QPointF(4, 19), QPointF(10, 15), QPointF(15, 17), QPointF(21, 12)}));
    return QIcon(pm);
}

QIcon ImportIcon() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 2.5, 12, 19)); // the table
    // Four row lines, at y 7, 11, 15 and 19, inside the rectangle that spans y 2.5 to 21.5; the
    // half-pixel offset lays each thin line on a pixel row.
    for (int y = 7; y < 21; y += 4)
        p.drawLine(QPointF(10, y + 0.5), QPointF(21, y + 0.5));
    p.setPen(QPen(QColor(0, 120, 0), 2.2));
    p.drawLine(QPointF(2, 12), QPointF(9, 12)); // an arrow into it
    // The two strokes of the arrow's head meet at its tip, (9.5,12), on the table's left edge.
    p.drawLine(QPointF(6, 8.5), QPointF(9.5, 12));
    p.drawLine(QPointF(6, 15.5), QPointF(9.5, 12));
    return QIcon(pm);
}

} // namespace

// connection_ is declared before table_ and is a member, so it is destroyed after the destructor
// body has deleted the table that uses it.
TFormdaten::TFormdaten(QWidget* parent) : QWidget(parent), connection_(new DbfConnection) {
    setObjectName("FormDaten");
    SetHelpTopic(this, "Tabelle");
    setWindowTitle("Tabelle");
    Formdaten = this;
    // The entries are read by position: 0 is the caption prefix, 5 the maximum message, 6 to 10
    // the report heads, 11 the open error and 12 the import refusal. Inserting a text shifts every
    // later index.
    StrHolder1 = new TStrHolder(
        "StrHolder1",
        {"Tabelle ", "Datenspeicherung anhalten", "    Speichern aktiv  [", "Speichern aktiv",
         "Datenspeicherung starten", "Maximale Datensatzzahl erreicht !", "Nr.", "Zeit", "Dauer",
         "TLuft", "TGas",
         "Fehler beim Öffnen der Datei:", "Es kann nur in eine leere Tabelle importiert werden"},
        this);
    DialogTexts = new TStrHolder("DialogTexts", {"Vela-Dateien *.dbf", "Alle Dateien"}, this);
    table_ = new DbfTable(this);
    table_->SetConnection(connection_.get());
    // The recorder keeps a reference to *table_, so the table must be made first and must outlive
    // the recorder.
    recorder_ = std::make_unique<Recorder>(*table_);
    recorder_->OnNote = [this](const DbfTable::WriteNote& note) { RecorderNote(note); };
    table_->OnWriteNote = [](const QString&) {}; // the recorder passes each field's note on once
    // BuildControls must come first, because UpdateNavigation reads model_, DBGrid1 and the
    // navigation buttons it creates.
    BuildControls();
    UpdateNavigation();
}

TFormdaten::~TFormdaten() {
    // Closing while recording writes no final row: the running interval is dropped. The panel
    // that feeds the recorder goes before it, the grid before its model, the model before its
    // table.
    delete PanelRecording;
    PanelRecording = nullptr;
    // Reset explicitly, because the table it refers to is deleted below, before the members would
    // be destroyed.
    recorder_.reset();
    delete DBGrid1;
    DBGrid1 = nullptr;
    // model_ and table_ are children of this window. Deleting them here fixes their order; delete
    // also takes them out of the child list, so the base class does not delete them again.
    delete model_;
    delete table_;
}

namespace {

// A button of the window's bars: its name (the language file's key), hint, picture and handler.
struct BarButton {
    // A pointer to member, so AddBarButtons can store each button it makes in the form's own
    // field.
    QToolButton* TFormdaten::*button;
    const char* name;
    const char* hint;
    // When null, `standard` is used. A function that returns an empty QIcon gives a button with no
    // picture at all.
    QIcon (*drawn)();                // the picture, where it is not the style's
    QStyle::StandardPixmap standard; // the style's picture otherwise
    // A plain function pointer: the captureless lambdas in the lists convert to it.
    void (*click)(TFormdaten* form);
};

QWidget* WhitePanel(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // Without auto-fill the white Window colour would not be painted behind the children.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    return w;
}

QFrame* SunkenLine(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Makes the buttons of `buttons` in `bar`, one after the other in `layout`, and connects them.
void AddBarButtons(TFormdaten* form, QWidget* bar, QBoxLayout* layout,
                   std::initializer_list<BarButton> buttons) {
    for (const BarButton& e : buttons) {
        auto* b = new QToolButton(bar);
        b->setObjectName(e.name);
        b->setToolTip(e.hint);
        // A drawn picture wins; entries marked SP_CustomBase always carry a drawing function, so
        // they never reach standardIcon.
        b->setIcon(e.drawn ? e.drawn() : form->style()->standardIcon(e.standard));
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setFixedSize(38, 36);
        layout->addWidget(b);
        form->*e.button = b;
        // With `form` as the context object, the connection ends when the form is destroyed.
        QObject::connect(b, &QToolButton::clicked, form, [form, click = e.click] { click(form); });
    }
}

} // namespace

void TFormdaten::BuildControls() {
    BuildTopBar();
    QWidget* leftBar = BuildLeftBar();
    BuildGrid();
    BuildStatusBar();

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(leftBar);
    middle->addWidget(SunkenLine(this, QFrame::VLine));
    // Stretch 1 gives the grid all the spare width beside the fixed left bar.
    middle->addWidget(DBGrid1, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(PanelTop);
    root->addWidget(SunkenLine(this, QFrame::HLine));
    root->addLayout(middle, 1);
    root->addWidget(StatusBar1);

    // Built after the layout and not added to it, so the panel floats at its own position over the
    // grid.
    BuildInfoPanel();
    // Rows another program appends show up while this window neither records nor edits.
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName("RefreshTimer");
    RefreshTimer->setInterval(1000);
    connect(RefreshTimer, &QTimer::timeout, this, &TFormdaten::RefreshTimerTimer);
    RefreshTimer->start();
    // ConnectControls comes last, because it needs the recording panel, the grid's selection
    // model, grid_ and model_, which all exist only now.
    ConnectControls();
}

void TFormdaten::BuildTopBar() {
    // Close, help, then the recording: interval, the switch on its shape, "Nur Betrieb", maximum.
    PanelTop = WhitePanel(this, "PanelTop");
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(6, 4, 6, 4);
    top->setSpacing(6);
    // A captureless lambda that converts to the `drawn` pointer; it leaves the help button without
    // a picture.
    const auto noPicture = [] { return QIcon(); };
    AddBarButtons(this, PanelTop, top,
                  {{&TFormdaten::BtClose, "BtClose", "Fenster schließen", nullptr,
                    QStyle::SP_DialogCloseButton, [](TFormdaten* f) { f->BtCloseClick(); }},
                   {&TFormdaten::BtHilfe, "BtHilfe", "Beschreibung", noPicture,
                    QStyle::SP_CustomBase, [](TFormdaten* f) { f->BtHilfeClick(); }}});
    ShowAsHelpButton(BtHilfe);
    top->addSpacing(16);
    // The panel gets the recorder, the table and StrHolder1 by reference, so the constructor makes
    // all three before BuildControls runs.
    PanelRecording = new TRecordingPanel(*recorder_, *table_, *StrHolder1, PanelTop);
    top->addWidget(PanelRecording);
    top->addStretch(1);
}

QWidget* TFormdaten::BuildLeftBar() {
    // Import, print, diagram, then the record navigation.
    PanelLeft = WhitePanel(this, "PanelLeft");
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(3, 6, 3, 6);
    left->setSpacing(2);
    AddBarButtons(this, PanelLeft, left,
                  {{&TFormdaten::BtImport, "BtImport", "Import aus Vela-Dateien", ImportIcon,
                    QStyle::SP_CustomBase, [](TFormdaten* f) { f->BtImportClick(); }},
                   {&TFormdaten::BtDrucken, "BtDrucken", "Tabelle drucken", PrinterIcon,
                    QStyle::SP_CustomBase, [](TFormdaten* f) { f->BtDruckenClick(); }},
                   {&TFormdaten::BtDiagramm, "BtDiagramm", "Diagramm zeigen", DiagramIcon,
                    QStyle::SP_CustomBase, [](TFormdaten* f) { f->BtDiagrammClick(); }}});
    left->addSpacing(18);
    // Prior and Next pass the current row ±1 unchecked, and Navigate clamps it. With no current
    // index row() is -1: Prior asks for -2 and lands on 0, and Next asks for 0.
    AddBarButtons(
        this, PanelLeft, left,
        {{&TFormdaten::BtFirst, "BtFirst", "Erster Datensatz", nullptr,
          QStyle::SP_MediaSkipBackward, [](TFormdaten* f) { f->Navigate(0); }},
         {&TFormdaten::BtPrior, "BtPrior", "Vorheriger Datensatz", nullptr,
          QStyle::SP_MediaSeekBackward,
          [](TFormdaten* f) { f->Navigate(f->DBGrid1->currentIndex().row() - 1); }},
         {&TFormdaten::BtNext, "BtNext", "Nächster Datensatz", nullptr, QStyle::SP_MediaSeekForward,
          [](TFormdaten* f) { f->Navigate(f->DBGrid1->currentIndex().row() + 1); }},
         {&TFormdaten::BtLast, "BtLast", "Letzter Datensatz", nullptr, QStyle::SP_MediaSkipForward,
          [](TFormdaten* f) { f->Navigate(f->model_->rowCount() - 1); }}});
    left->addStretch(1);
    // These stay disabled until SetPrintTable or SetShowDiagram supply a non-empty function.
    BtDrucken->setEnabled(false);
    BtDiagramm->setEnabled(false);
    return PanelLeft;
}

void TFormdaten::BuildGrid() {
    // Rows are read from the table as they come into view.
    grid_ = new TDatenGrid(this);
    // grid_ and DBGrid1 are the same object: grid_ keeps the TDatenGrid type for Editing() and
    // editingChanged.
    DBGrid1 = grid_;
    DBGrid1->setObjectName("DBGrid1");
    model_ = new TDatenModel(table_, MeasurementGridColumns(), this);
    DBGrid1->setModel(model_);
    QFont headerFont = DBGrid1->horizontalHeader()->font();
    headerFont.setItalic(true);
    DBGrid1->horizontalHeader()->setFont(headerFont);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // Every row has the fixed height of one text line plus 6 pixels.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // NUMMER is the row's number: no second one beside it. The columns fit a screen's width.
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(0, 56);
    DBGrid1->setColumnWidth(1, 140);
    // All columns from the third get 56, then the last two are widened. With 10 columns, columns 2
    // to 7 stay 56, column 8 gets 76 and column 9 gets 62.
    for (int c = 2; c < model_->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, 56);
    DBGrid1->setColumnWidth(model_->columnCount() - 2, 76);
    DBGrid1->setColumnWidth(model_->columnCount() - 1, 62);
    KeepColumnHeadsWhole(DBGrid1);
}

void TFormdaten::BuildStatusBar() {
    // Three panels; the second counts the seconds of the running interval.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Panels 0 and 2 are at least 160 wide and panel 1 is at least 80; only panel 2 stretches.
    // Panel 0 takes the damage warning and panel 2 the table's path.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        StatusPanels[i]->setMinimumWidth(i == 1 ? 80 : 160);
        StatusBar1->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    StatusPanels[1]->setText("-");
}

void TFormdaten::BuildInfoPanel() {
    // The info panel floats above the grid; the user may drag it about.
    PanelInfo = new QLabel(this);
    PanelInfo->setObjectName("PanelInfo");
    PanelInfo->setAlignment(Qt::AlignCenter);
    PanelInfo->setFrameShape(QFrame::Panel);
    PanelInfo->setFrameShadow(QFrame::Raised);
    PanelInfo->setLineWidth(2);
    PanelInfo->setAutoFillBackground(true);
    QPalette infoPal = PanelInfo->palette();
    infoPal.setColor(QPalette::Window, Qt::yellow);
    infoPal.setColor(QPalette::WindowText, Qt::black);
    PanelInfo->setPalette(infoPal);
    QFont infoFont = PanelInfo->font();
    infoFont.setBold(true);
    infoFont.setPointSize(infoFont.pointSize() + 4);
    PanelInfo->setFont(infoFont);
    PanelInfo->setFixedSize(380, 44);
    // The start position; CenterInfo later centres the panel horizontally and keeps its y.
    PanelInfo->move(1, 140);
    PanelInfo->setCursor(Qt::SizeAllCursor);
    // The filter sends the panel's mouse events to the drag handlers below.
    PanelInfo->installEventFilter(this);
    PanelInfo->hide();
}

void TFormdaten::ConnectControls() {
    // The panel receives ReadyToRecord as its BeforeStart hook.
    PanelRecording->BeforeStart = [this] { return ReadyToRecord(); };
    connect(PanelRecording, &TRecordingPanel::started, this, &TFormdaten::RecordingStarted);
    connect(PanelRecording, &TRecordingPanel::stopped, this, &TFormdaten::RecordingStopped);
    connect(PanelRecording, &TRecordingPanel::ticked, this, &TFormdaten::RecordingTicked);
    connect(PanelRecording, &TRecordingPanel::failed, this, &TFormdaten::RecordingFailed);
    connect(PanelRecording, &TRecordingPanel::maximumReached, this,
            [this] { ShowInfo(StrHolder1->at(5)); });
    // Any change of current row, edit state or row set recomputes which record buttons are
    // enabled.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormdaten::UpdateNavigation);
    connect(grid_, &TDatenGrid::editingChanged, this, &TFormdaten::UpdateNavigation);
    connect(model_, &QAbstractItemModel::modelReset, this, &TFormdaten::UpdateNavigation);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TFormdaten::UpdateNavigation);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TFormdaten::UpdateNavigation);
}

bool TFormdaten::TableOpen() const {
    // True only after an OpenTable whose open and field checks all passed.
    return opened_;
}

bool TFormdaten::Recording() const {
    return recorder_->Recording();
}

int TFormdaten::IntervalSeconds() const {
    return recorder_->Interval();
}

void TFormdaten::SetPrintTable(std::function<void(TFormdaten*)> print) {
    printTable_ = std::move(print);
    // An empty function disables the button again.
    BtDrucken->setEnabled(bool(printTable_));
}

void TFormdaten::SetShowDiagram(std::function<void(TFormdaten*)> show) {
    showDiagram_ = std::move(show);
    BtDiagramm->setEnabled(bool(showDiagram_));
}

void TFormdaten::OpenTable(const QString& path) {
    const QFileInfo fi(path);
    Folder = fi.absolutePath() + "/";
    FileName = CapitalizeSpelled(fi.fileName());
    FullPath = path;
    // Reset before the attempt, so a failed open leaves the window not opened, with version 1.
    opened_ = false;
    Version = 1;
    try {
        // The previous table is closed before the connection is dropped and moved to the new
        // folder.
        table_->Close();
        connection_->Disconnect();
        connection_->SetFolder(Folder);
        connection_->Connect();
        // The file is opened by the name the user chose; on this system the capitalised name
        // would lead nowhere.
        table_->SetTableName(fi.fileName());
        table_->Open();
        // A TableError thrown by any step in this block lands in the catch below, with opened_
        // still false.
        CheckMeasurementFields(*table_); // wrong field kinds would take wrong values
        Version = MeasurementTableVersion(*table_);
        opened_ = true;
    } catch (const TableError& e) {
        // Closed again so that a half-opened table is not left behind.
        table_->Close();
        ErrorBox(StrHolder1->at(11) + "\n" + TableErrorText(e));
    }
    // A damaged table shows what it holds; the user learns why it cannot be recorded into.
    if (opened_ && !table_->Damage().isEmpty()) {
        const QString warning = TableErrorText(table_->DamageWarning());
        StatusPanels[0]->setText(warning);
        ShowInfo(warning);
        ErrorBox(warning);
    }
    // Set even after a failure, and then it ends in " [1]". A version 3 table gets the prefix, the
    // shown name and " [3]".
    SetCaption(StrHolder1->at(0) + FileName + " [" + QString::number(Version) + "]");
    StatusPanels[2]->setText(QDir::toNativeSeparators(FullPath)); // where the rows go
    UpdateNavigation();
}

void TFormdaten::UpdateNavigation() {
    const int rows = model_->rowCount();
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
    // While recording, while a cell is being edited, or with no rows, all four buttons are off.
    // With 5 rows and row 4 current, First and Prior are on and Next and Last are off.
    const bool usable = !Recording() && rows > 0 && !grid_->Editing();
    // Without a current row the grid stands at the first one.
    const int at = row < 0 ? 0 : row;
    BtFirst->setEnabled(usable && at > 0);
    BtPrior->setEnabled(usable && at > 0);
    BtNext->setEnabled(usable && at < rows - 1);
    BtLast->setEnabled(usable && at < rows - 1);
}

void TFormdaten::Navigate(int row) {
    const int rows = model_->rowCount();
    if (rows == 0) return;
    // Clamped to the model's rows, so callers may pass -2 or rowCount.
    row = Clamp(row, 0, rows - 1);
    // An invalid current index has column -1; max turns it into column 0.
    const int column = std::max(0, DBGrid1->currentIndex().column());
    DBGrid1->setCurrentIndex(model_->index(row, column));
    DBGrid1->scrollTo(model_->index(row, column));
    UpdateNavigation();
}

void TFormdaten::BtCloseClick() {
    // Inside the MDI area the frame is closed; CreateTableWindow gives it WA_DeleteOnClose, so the
    // form goes with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TFormdaten::BtHilfeClick() {
    OpenHelpFor(this);
}

void TFormdaten::BtImportClick() {
    if (!opened_) {
        ErrorBox(StrHolder1->at(11) + " " + FileName);
        return;
    }
    // Checked before the dialog opens, so the user does not pick a file for a table that would
    // refuse it. ImportVelaFile still reports TableNotEmpty itself.
    if (!table_->IsEmpty()) {
        ErrorBox(StrHolder1->at(12));
        return;
    }
    // The dialog starts at the file imported last (kept with the window's placement).
    const QString last = ReadPlacementText(PlacementStore::UserStore, "Daten", "ImportFile");
    const QString lastFolder = last.isEmpty() ? QString() : QFileInfo(last).absolutePath();
    DialogRequest r{DialogKind::OpenFile,
                    {},
                    BtImport->toolTip(),
                    lastFolder.isEmpty() || !QFileInfo(lastFolder).isDir() ? Settings.Datenpfad
                                                                           : lastFolder,
                    DialogTexts->at(0) + " (*.dbf);;" + DialogTexts->at(1) + " (*)",
                    last};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    QString path = a.text;
    // A name typed without an extension that names no existing file gets ".DBF": "RUN1" becomes
    // "RUN1.DBF".
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) path += ".DBF";
    // Stored before the import runs, so a failed import still becomes the dialog's next start.
    WritePlacementText(PlacementStore::UserStore, "Daten", "ImportFile", path);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ImportResult result = ImportVelaFile(path, *table_);
    QGuiApplication::restoreOverrideCursor();
    // The import may have added rows, so the record buttons are recomputed.
    UpdateNavigation();
    if (result.outcome == ImportResult::Outcome::TableNotEmpty)
        ErrorBox(StrHolder1->at(12));
    else if (result.outcome == ImportResult::Outcome::Failed)
        ErrorBox(TableErrorText(TableError(result.error, result.message, result.args)));
}

void TFormdaten::BtDruckenClick() {
    if (printTable_) printTable_(this);
}

void TFormdaten::PrintReport() {
    // Entries 6 to 10 are the column heads "Nr.", "Zeit", "Dauer", "TLuft" and "TGas".
    const TableReportTexts texts{StrHolder1->at(6), StrHolder1->at(7), StrHolder1->at(8),
                                 StrHolder1->at(9), StrHolder1->at(10)};
    // The report suspends the grid through the table while it scans; the grid then shows the row
    // the table is left on.
    PrintTableReport(*table_, Version, FileName, texts, GermanLanguage, [this] { Navigate(0); });
}

void TFormdaten::BtDiagrammClick() {
    if (showDiagram_) showDiagram_(this);
}

void TFormdaten::ShowInfo(const QString& text) {
    PanelInfo->setText(text);
    PanelInfo->show();
    // The panel is a sibling of the grid; raise keeps it on top.
    PanelInfo->raise();
}

void TFormdaten::HideInfo() {
    PanelInfo->hide();
    // Hiding ends any drag in progress.
    dragging_ = false;
}

void TFormdaten::CenterInfo() {
    // A window 1000 wide gives (1000 - 380) / 2 = 310. A window narrower than the panel gives a
    // negative value, and the panel goes to x = 1.
    const int left = (width() - PanelInfo->width()) / 2;
    PanelInfo->move(left < 0 ? 1 : left, PanelInfo->y());
}

void TFormdaten::PanelInfoMouseDown(QPoint point) {
    dragOrigin_ = point;
    dragging_ = true;
    dragMoved_ = false;
}

void TFormdaten::PanelInfoMouseMove(QPoint point) {
    if (!dragging_) return;
    // The offset is taken from the press point. Since the panel moves along with the mouse, the
    // mouse comes back to that point in panel coordinates. From (100,140) with origin (10,10), a
    // mouse at (15,12) moves the panel to (105,142).
    int x = PanelInfo->x() + point.x() - dragOrigin_.x();
    int y = PanelInfo->y() + point.y() - dragOrigin_.y();
    // The panel stays inside the window, clear of its right and bottom edges. Where it is held
    // back, the mouse's point becomes the new origin, so that it follows at once when the mouse
    // turns back.
    if (y + PanelInfo->height() > height() - 20) {
        // With the window 600 high and the panel 44 high, y stops at 536.
        y = height() - 20 - PanelInfo->height();
        dragOrigin_.setY(point.y());
    }
    if (x + PanelInfo->width() > width() - 20) {
        x = width() - 20 - PanelInfo->width();
        dragOrigin_.setX(point.x());
    }
    if (x < 0) {
        x = 0;
        dragOrigin_.setX(point.x());
    }
    if (y < 0) {
        y = 0;
        dragOrigin_.setY(point.y());
    }
    if (QPoint(x, y) != PanelInfo->pos()) {
        // Set only when the position really changes, so pressing against an edge and letting go
        // still counts as a click.
        dragMoved_ = true;
        PanelInfo->move(x, y);
    }
}

void TFormdaten::PanelInfoMouseUp(QPoint) {
    // A click is a left press and release with no movement in between.
    const bool click = dragging_ && !dragMoved_;
    dragging_ = false;
    // A click hides the panel, except while recording; letting go after a drag does not.
    if (click && !Recording()) PanelInfo->hide();
}

bool TFormdaten::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelInfo) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                PanelInfoMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The panel consumes every press, and so every move and release too, so none reaches
            // the grid beneath; only the left button starts a drag.
            return true;
        case QEvent::MouseMove:
            PanelInfoMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                PanelInfoMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    // The second source is the MDI frame, on which CreateTableWindow installs this filter.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || watched != sub) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate) {
        MaximizeWhenActivated(sub);
    }
    return QWidget::eventFilter(watched, event);
}

void TFormdaten::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFormdaten::SetCaption(const QString& caption) {
    // Kept so that FormShow can put it back after translation has replaced the title.
    caption_ = caption;
    setWindowTitle(caption);
}

void TFormdaten::FormShow() {
    TranslateForm(this);
    // The texts that tell the state stay as the state says.
    if (!caption_.isEmpty()) setWindowTitle(caption_);
    PanelRecording->ShowStateAfterTranslation();
    // Each show re-centres the info panel, for the window's size at that moment.
    CenterInfo();
}

void TFormdaten::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CenterInfo();
}

TFormdaten* CreateTableWindow(QMdiArea* area, const QString& path) {
    auto* form = new TFormdaten;
    QMdiSubWindow* sub = area->addSubWindow(form);
    // Closing the frame deletes it together with the form.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName("FormDatenFrame");
    sub->setWindowIcon(form->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    (new TChildPlacement(sub, PlacementStore::UserStore, "Daten"))->Restore();
    sub->installEventFilter(form);
    sub->show();
    area->setActiveSubWindow(sub);
    sub->showMaximized();
    // The table opens only after the window is shown. If the open fails, the window stays open,
    // not opened, with version 1 in its caption.
    form->OpenTable(path);
    return form;
}
