/*
 * Provides the diagram MDI window: the top panel picks a profile, the bottom panel pages through
 * the measurement table and picks the time scale, and TDiagramBox shows the picture. Event
 * handlers do not draw; they set RedrawCountdown, and the 100 ms Timer1 calls DrawDiagram when the
 * countdown reaches zero, so a burst of changes or resizes gives one drawing. DrawDiagram reads
 * the selected profile, lays it out for the current page and scale, refreshes or reopens the
 * read-only table, and reads the curves into layout_, which the box paints into an off-screen
 * image. Errors and missing fields are shown in message boxes while the timer is paused. The
 * time-scale and profile positions persist in the window-state file.
 */
#include "diagrams/ui/Diagramm.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "language/ui/Translate.h"
#include "tables/DbfTable.h"
#include "app/ui/Icons.h"
#include "app/ui/MdiChild.h"
#include "tables/ui/TableMessages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set by each new window, and cleared by its destructor only while it still points to that window.
QPointer<TFormDiagramm> FormDiagramm;

namespace {

const QString kSection = QStringLiteral("Diagramm");
const QString kZeitTag = QStringLiteral("EditZeit.Tag");
const QString kProfilTag = QStringLiteral("EditProfil.Tag");

} // namespace

// --- Paint box ------------------------------------------------------------------------------

TDiagramBox::TDiagramBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the picture or the face
}

// Paints into an image at the screen's pixel ratio, filled with the face colour first; returns
// false, drawing nothing, while the box is empty or hidden.
bool TDiagramBox::Draw(const std::function<void(QPainter&)>& paint) {
    const QSize box = size();
    if (box.isEmpty() || !isVisible()) return false;
    const qreal ratio = devicePixelRatioF();
    QImage picture(box * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(DiagramButtonFace());
    {
        // The painter lives in its own scope, so it has finished before the image is handed on.
        QPainter p(&picture);
        paint(p);
    }
    ShowPicture(picture);
    return true;
}

void TDiagramBox::ShowPicture(const QImage& picture) {
    picture_ = picture;
    // Marks the coming paint as caused by the box itself, so paintEvent does not ask for another
    // drawing.
    ownUpdate_ = true;
    update();
}

void TDiagramBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    if (!picture_.isNull()) p.drawImage(0, 0, picture_);
    // Until the next drawing a larger box shows the face beside the old picture. The picture
    // has the screen's pixel density; its size here is in the box's units.
    const QSize shown = picture_.deviceIndependentSize().toSize();
    if (shown.width() < all.width())
        p.fillRect(QRect(shown.width(), 0, all.width() - shown.width(), all.height()),
                   DiagramButtonFace());
    if (shown.height() < all.height())
        p.fillRect(QRect(0, shown.height(), all.width(), all.height() - shown.height()),
                   DiagramButtonFace());
    // A paint the box did not cause, such as an exposure, calls OnPaintRequest; a paint it did
    // cause only clears the flag, since otherwise every drawing would request the next one.
    if (ownUpdate_)
        ownUpdate_ = false;
    else if (OnPaintRequest)
        OnPaintRequest();
}

void TDiagramBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
}

// --- Window ---------------------------------------------------------------------------------

TFormDiagramm::TFormDiagramm(QWidget* parent)
    : QWidget(parent), connection_(new DbfConnection), table_(new DbfTable) {
    setObjectName(QStringLiteral("FormDiagramm"));
    SetHelpTopic(this, QStringLiteral("Diagramm"));
    setWindowTitle(QStringLiteral("Diagram"));
    FormDiagramm = this;
    BuildControls();
    TranslateForm(this);
    // caption_ keeps the translated title; OpenTable appends the file name to it.
    caption_ = windowTitle();
    TablePath.clear();

    // The choices of the last window, kept in the window-state file.
    ZeitTag = ReadInt(ReadPlacementText(PlacementStore::WindowStateFile, kSection, kZeitTag));
    ProfilTag = ReadInt(ReadPlacementText(PlacementStore::WindowStateFile, kSection, kProfilTag));
    // Counted in 100 ms ticks: the first drawing comes 0.5 s after start, and auto refresh is
    // spaced by RefreshCountdown.
    RedrawCountdown = 5;
    RefreshCountdown = 50;

    // The profile list is built here only: profiles created later appear in the next window.
    FillProfileList();
    // An out-of-range tag gives -1, no time scale; DrawDiagram then selects the first one.
    EditZeit->setCurrentIndex(ZeitTag >= 0 && ZeitTag < EditZeit->count() ? ZeitTag : -1);
    // An out-of-range profile tag leaves the list at whatever item filling it selected.
    if (ProfilTag >= 0 && ProfilTag < EditProfil->count()) EditProfil->setCurrentIndex(ProfilTag);
    Timer1->start();
}

TFormDiagramm::~TFormDiagramm() {
    Timer1->stop();
    if (FormDiagramm == this) FormDiagramm = nullptr;
}

void TFormDiagramm::BuildControls() {
    const auto toolButton = [this](QWidget* parent, const char* name, const QString& hint,
                                   const QIcon& icon) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setIconSize(QSize(24, 24));
        b->setAutoRaise(true);
        b->setFixedSize(38, 36);
        return b;
    };
    const auto label = [](QWidget* parent, const char* name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(6, 4, 6, 4);
    top->setSpacing(6);
    Btclose = toolButton(PanelTop, "Btclose", QStringLiteral("Fenster schließen"),
                         style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtHilfe = toolButton(PanelTop, "BtHilfe", QStringLiteral("Beschreibung öffnen"), QIcon());
    ShowAsHelpButton(BtHilfe);
    BtRefresh = toolButton(PanelTop, "BtRefresh", QStringLiteral("Aktualisieren"),
                           style()->standardIcon(QStyle::SP_BrowserReload));
    LabelProfil = label(PanelTop, "LabelProfil", QStringLiteral("Profil"));
    EditProfil = new QComboBox(PanelTop);
    EditProfil->setObjectName(QStringLiteral("EditProfil"));
    EditProfil->setMinimumWidth(180);
    BtPrint = toolButton(PanelTop, "BtPrint", QStringLiteral("Drucken"), PrinterIcon());
    // Enabled only once SetPrintDiagram supplies a print function.
    BtPrint->setEnabled(false);
    cbAutorefresh = new QCheckBox(QStringLiteral("Autorefresh"), PanelTop);
    cbAutorefresh->setObjectName(QStringLiteral("cbAutorefresh"));
    top->addWidget(Btclose);
    top->addWidget(BtHilfe);
    top->addWidget(BtRefresh);
    top->addSpacing(16);
    top->addWidget(LabelProfil);
    top->addWidget(EditProfil);
    top->addSpacing(16);
    top->addWidget(BtPrint);
    top->addSpacing(16);
    top->addWidget(cbAutorefresh);
    top->addStretch(1);

    PaintBox = new TDiagramBox(this);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setMinimumSize(kMinimumPicture);
    // Raises the countdown to 3 only when it is lower: an idle box redraws after 0.3 s, and a
    // longer wait, e.g. 5 after a resize, is kept.
    PaintBox->OnPaintRequest = [this] {
        if (RedrawCountdown < 3) RedrawCountdown = 3;
    };
    // Each resize restarts the 0.5 s wait, so resizing by dragging draws once, after it stops.
    PaintBox->OnResize = [this] { RedrawCountdown = 5; };

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(6, 2, 6, 2);
    bottom->setSpacing(4);
    Btbegin = toolButton(PanelBottom, "Btbegin", QStringLiteral("Gehe zum Anfang"),
                         style()->standardIcon(QStyle::SP_MediaSkipBackward));
    BtLeft = toolButton(PanelBottom, "BtLeft", QStringLiteral("Zurück blättern"),
                        style()->standardIcon(QStyle::SP_MediaSeekBackward));
    BtRight = toolButton(PanelBottom, "BtRight", QStringLiteral("Vorwärts blättern"),
                         style()->standardIcon(QStyle::SP_MediaSeekForward));
    BtEnd = toolButton(PanelBottom, "BtEnd", QStringLiteral("Gehe zum Ende"),
                       style()->standardIcon(QStyle::SP_MediaSkipForward));
    BtEnd->hide();
    LabelSeite = label(PanelBottom, "LabelSeite", QStringLiteral("Seite"));
    EditSeite = new QSpinBox(PanelBottom);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setRange(1, 99);
    EditSeite->setValue(1);
    LabelZeit = label(PanelBottom, "LabelZeit", QStringLiteral("Zeitmaßstab /Seite"));
    EditZeit = new QComboBox(PanelBottom);
    EditZeit->setObjectName(QStringLiteral("EditZeit"));
    for (const TimeScale& s : TimeScales)
        EditZeit->addItem(QString::fromLatin1(s.text));
    bottom->addWidget(Btbegin);
    bottom->addWidget(BtLeft);
    bottom->addWidget(BtRight);
    bottom->addWidget(BtEnd);
    bottom->addSpacing(16);
    bottom->addWidget(LabelSeite);
    bottom->addWidget(EditSeite);
    bottom->addSpacing(16);
    bottom->addWidget(LabelZeit);
    bottom->addWidget(EditZeit);
    bottom->addStretch(1);
    // The window starts on page 1, so the backward buttons start disabled.
    SetPagingEnabled(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(PanelTop);
    root->addWidget(PaintBox, 1);
    root->addWidget(PanelBottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    connect(Timer1, &QTimer::timeout, this, &TFormDiagramm::Timer1Timer);
    connect(Btclose, &QToolButton::clicked, this, &TFormDiagramm::BtcloseClick);
    connect(BtHilfe, &QToolButton::clicked, this, &TFormDiagramm::BtHilfeClick);
    connect(BtRefresh, &QToolButton::clicked, this, &TFormDiagramm::BtRefreshClick);
    connect(BtPrint, &QToolButton::clicked, this, &TFormDiagramm::BtPrintClick);
    connect(Btbegin, &QToolButton::clicked, this, &TFormDiagramm::BtbeginClick);
    connect(BtLeft, &QToolButton::clicked, this, &TFormDiagramm::BtLeftClick);
    connect(BtRight, &QToolButton::clicked, this, &TFormDiagramm::BtRightClick);
    // activated fires only for a choice the user makes, so setCurrentIndex in FormShow leaves the
    // tags unchanged.
    connect(EditProfil, &QComboBox::activated, this, &TFormDiagramm::EditProfilChange);
    connect(EditZeit, &QComboBox::activated, this, &TFormDiagramm::EditZeitChange);
    // valueChanged also fires for setValue, so each page change from the buttons schedules a
    // drawing.
    connect(EditSeite, &QSpinBox::valueChanged, this, &TFormDiagramm::EditSeiteChange);
}

// Returns the error text, or an empty string on success; after an error the list stays empty.
QString FillProfileList(QComboBox* list) {
    list->clear();
    try {
        DbfTable profiles;
        OpenProfileTable(profiles);
        // Lifting the range lists every profile.
        profiles.CancelRange();
        list->addItems(ProfileNames(profiles));
    } catch (const TableError& e) {
        return TableErrorText(e);
    }
    return {};
}

void TFormDiagramm::FillProfileList() {
    // Shown now; the drawings that follow meet the same error and do not show it again.
    lastError_ = ::FillProfileList(EditProfil);
    if (!lastError_.isEmpty()) ErrorBox(lastError_);
}

void TFormDiagramm::OpenTable(const QString& path) {
    const QFileInfo fi(path);
    // The folder keeps a trailing slash for the connection, and the capitalised file name goes
    // into the caption.
    TablePath = fi.absoluteFilePath();
    TableFolder = fi.absolutePath() + QLatin1Char('/');
    TableFileName = CapitalizeSpelled(fi.fileName());
    // Each newly opened table starts on page 1.
    EditSeite->setValue(1);
    SetPagingEnabled(false);
    try {
        // The old table is closed before the connection moves to the new folder.
        table_->Close();
        connection_->Disconnect();
        connection_->SetFolder(TableFolder);
        connection_->Connect();
        table_->SetConnection(connection_.get());
        table_->SetTableType(TableType::DbfNtx);
        table_->SetReadOnly(true);
        table_->SetTableName(fi.fileName());
        table_->Open();
    } catch (const TableError& e) {
        // On failure the table stays closed, and DrawDiagram tries to open it again with
        // TablePath; `true` shows the error even when it repeats the last one.
        table_->Close();
        ReportError(TableErrorText(e), true);
    }
    caption_ += QStringLiteral("  ") + TableFileName;
    setWindowTitle(caption_);
}

int TFormDiagramm::Page() const {
    return EditSeite->value();
}

int TFormDiagramm::TimeScaleIndex() const {
    return EffectiveTimeScale(EditZeit->currentIndex());
}

void TFormDiagramm::DrawDiagram(bool userAsked) {
    // Keeps a drawing from starting inside one already running.
    if (drawing_) return;
    const QSize size = PaintBox->size();
    // Nothing to see while minimised: showing the box again asks for a drawing.
    if (size.isEmpty() || !PaintBox->isVisible()) return;
    drawing_ = true;
    // With no time scale selected, the first one is set before the layout uses the index.
    if (EditZeit->currentIndex() < 0 || EditZeit->currentIndex() > 6) EditZeit->setCurrentIndex(0);

    QString error;
    std::vector<ProfileEntry> entries;
    try {
        // A failed profile read still yields a layout, with no entries, so the picture and the
        // error text are drawn.
        entries = ReadProfile(EditProfil->currentText());
    } catch (const TableError& e) {
        error = TableErrorText(e);
    }
    DiagramLayout layout =
        LayoutDiagram(entries, size.width(), size.height(), EditZeit->currentIndex(), Page());
    if (error.isEmpty()) {
        try {
            // Rows appended since the last drawing become visible; a table that could not be
            // opened is tried again.
            if (table_->IsOpen())
                table_->Refresh();
            else if (!TablePath.isEmpty())
                table_->Open();
            if (table_->IsOpen()) ReadDiagramCurves(layout, *table_);
        } catch (const TableError& e) {
            error = TableErrorText(e);
            table_->Close(); // the next drawing opens it again
            // Drops curves that were read only in part.
            layout.curves.clear();
            layout.mixedUnits = false;
        }
    }
    layout.error = error;
    // Stored in the member because the box's paint callback reads layout_.
    layout_ = std::move(layout);

    PaintBox->Draw([this](QPainter& p) { PaintDiagram(p, layout_, GermanLanguage); });
    drawing_ = false;
    // Reported after the picture is shown; an error that repeats the last one appears again only
    // when the user asked for the drawing.
    ReportError(error, userAsked);
    ReportMissing();
}

void TFormDiagramm::ReportMissing() {
    // Once per table: the top band keeps naming the entries afterwards.
    if (layout_.missing.isEmpty() || missingShownFor_ == TablePath) return;
    missingShownFor_ = TablePath;
    const bool running = Timer1->isActive();
    Timer1->stop();
    // The window can be closed while the box is open; the QPointer tells whether the timer may be
    // restarted.
    QPointer<TFormDiagramm> self(this);
    InfoBox(MissingFieldsMessage(layout_.missing, GermanLanguage));
    if (self && running) Timer1->start();
}

void TFormDiagramm::ReportError(const QString& error, bool always) {
    if (error.isEmpty()) {
        lastError_.clear();
        return;
    }
    // Automatic drawings meet the same error on every refresh; only a new text, or a drawing the
    // user asked for, shows it again.
    if (!always && error == lastError_) return;
    lastError_ = error;
    // No drawing while the message waits for the user.
    const bool running = Timer1->isActive();
    Timer1->stop();
    QPointer<TFormDiagramm> self(this);
    ErrorBox(error);
    if (self && running) Timer1->start();
}

void TFormDiagramm::Timer1Timer() {
    // A countdown that reaches zero draws once; 0 means no drawing is pending.
    if (RedrawCountdown > 0 && --RedrawCountdown == 0) DrawDiagram();
    if (cbAutorefresh->isChecked()) {
        // Counting 50 down to 0 and drawing on the next tick spaces auto refreshes 51 ticks apart,
        // about 5.1 s.
        if (RefreshCountdown > 0) {
            --RefreshCountdown;
        } else {
            DrawDiagram();
            RefreshCountdown = 50;
        }
    }
}

void TFormDiagramm::BtcloseClick() {
    CloseChildWindow(this);
}

void TFormDiagramm::BtHilfeClick() {
    OpenHelpFor(this);
}

void TFormDiagramm::BtRefreshClick() {
    DrawDiagram(true);
}

void TFormDiagramm::SetPrintDiagram(std::function<void(TFormDiagramm*)> print) {
    print_ = std::move(print);
    // An empty function disables the button.
    BtPrint->setEnabled(bool(print_));
}

void TFormDiagramm::BtPrintClick() {
    if (print_) print_(this);
}

void TFormDiagramm::SetPagingEnabled(bool enabled) {
    // Only the backward buttons change; the forward button stays enabled.
    Btbegin->setEnabled(enabled);
    BtLeft->setEnabled(enabled);
}

void TFormDiagramm::BtbeginClick() {
    EditSeite->setValue(1);
    SetPagingEnabled(false);
}

void TFormDiagramm::BtLeftClick() {
    if (EditSeite->value() > 1) EditSeite->setValue(EditSeite->value() - 1);
    if (EditSeite->value() == 1) SetPagingEnabled(false);
}

void TFormDiagramm::BtRightClick() {
    // Held at the spin box maximum of 99.
    EditSeite->setValue(std::min(EditSeite->value() + 1, EditSeite->maximum()));
    SetPagingEnabled(true);
}

void TFormDiagramm::EditProfilChange(int index) {
    ProfilTag = index;
    RedrawCountdown = 3; // the drawing selects the profile anew
}

void TFormDiagramm::EditZeitChange(int index) {
    ZeitTag = index;
    // A new time scale starts at page 1.
    EditSeite->setValue(1);
    SetPagingEnabled(false);
    RedrawCountdown = 3;
}

void TFormDiagramm::EditSeiteChange(int page) {
    SetPagingEnabled(page != 1);
    RedrawCountdown = 3;
}

void TFormDiagramm::FormShow() {
    // The stored positions, each time the window is shown; one beyond the profile list leaves
    // no profile selected.
    EditZeit->setCurrentIndex(ZeitTag >= 0 && ZeitTag < EditZeit->count() ? ZeitTag : -1);
    EditProfil->setCurrentIndex(ProfilTag >= 0 && ProfilTag < EditProfil->count() ? ProfilTag : -1);
}

void TFormDiagramm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on every show, including a restore from minimised.
    FormShow();
}

bool TFormDiagramm::eventFilter(QObject* watched, QEvent* event) {
    // CreateDiagramWindow installs this filter on the MDI frame; events of any other object pass
    // through unchanged.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || watched != sub) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate) {
        MaximizeWhenActivated(sub);
    } else if (event->type() == QEvent::Close) {
        // Saves the positions on close; the event is still passed on, so the window closes.
        SaveState();
    }
    return QWidget::eventFilter(watched, event);
}

void TFormDiagramm::SaveState() {
    Timer1->stop(); // no drawing while the window goes
    WritePlacementText(PlacementStore::WindowStateFile, kSection, kZeitTag,
                       QString::number(ZeitTag));
    WritePlacementText(PlacementStore::WindowStateFile, kSection, kProfilTag,
                       QString::number(ProfilTag));
}

// Wraps a new window in an MDI frame that is deleted on close, restores its placement, shows it
// maximised, then opens the table. The filter is installed before the frame is shown, so the first
// activation reaches it.
TFormDiagramm* CreateDiagramWindow(QMdiArea* area, const QString& path) {
    auto* form = new TFormDiagramm;
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("FormDiagrammFrame"));
    sub->setWindowIcon(form->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    (new TChildPlacement(sub, PlacementStore::WindowStateFile, kSection, true))->Restore();
    sub->installEventFilter(form);
    sub->show();
    area->setActiveSubWindow(sub);
    sub->showMaximized();
    // The table is opened last; the first drawing follows from the timer countdown set in the
    // constructor.
    form->OpenTable(path);
    return form;
}
