#include "output/ui/Print.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "output/OutputExport.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/ui/Mail.h"
#include "output/ui/PrintIcons.h"
#include "output/ui/Printer.h"
#include <QApplication>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

TFormPrint* FormPrint = nullptr;

TPreviewSurface::TPreviewSurface(TFormPrint* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("Image1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    form_->PaintPreview(painter);
}

void TPreviewSurface::mousePressEvent(QMouseEvent* event) {
    form_->Image1MouseDown(event->button(), event->position().toPoint());
}

TFormPrint::TFormPrint(QWidget* parent)
    : QWidget(parent, Qt::Window), jobs_(std::make_unique<SystemPrintJobs>()) {
    setObjectName(QStringLiteral("FormPrint"));
    SetHelpTopic(this, QStringLiteral("Ausgabe"));
    setWindowTitle(QStringLiteral("Ausgabe"));
    Mailer = [](int mode, const QString& sender, const QString& address, const QStringList& rows,
                const QString& subject) { MailOutput(mode, sender, address, rows, subject); };
    run_ = new ::PrintRun(this);
    BuildControls();
    FollowRun();
    UpdatePdfMailButton();

    // Position and size as the last run left them; at first wide enough for the whole tool bar,
    // the mail buttons included (measured again at the first show, when the style has polished
    // the buttons).
    resize(std::max(980, ToolBarWidth()), 760);
    if (const auto p = ReadPlacement(PlacementStore::UserStore, QStringLiteral("Print"));
        p && p->rect.isValid()) {
        setGeometry(p->rect);
        if (p->state == 2) setWindowState(Qt::WindowMaximized);
        placed_ = true;
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::min(width(), area.width()), std::min(height(), area.height()));
        move(area.center() - rect().center());
    }
    PageDisplay();
}

int TFormPrint::ToolBarWidth() const {
    PanelTool->ensurePolished();
    int hiddenButtons = 0;
    for (QToolButton* b : {BtEmail, BtPdfEmail})
        if (b->isHidden())
            hiddenButtons +=
                std::max(b->sizeHint().width(), b->minimumWidth()) + PanelTool->layout()->spacing();
    return PanelTool->sizeHint().width() + hiddenButtons;
}

void TFormPrint::FitToolBarAtFirstShow() {
    if (placed_ || sized_) return;
    sized_ = true;
    const int bar = ToolBarWidth();
    if (width() >= bar) return;
    int available = bar;
    if (const QScreen* s = screen()) {
        // The desktop filter fits the window again once the window manager has framed it.
        available = s->availableGeometry().width() - (frameGeometry().width() - width());
    }
    const int oldWidth = width();
    resize(std::min(bar, available), height());
    move(x() - (width() - oldWidth) / 2, y());
}

TFormPrint::~TFormPrint() {
    if (isVisible()) SavePlacement();
    if (FormPrint == this) {
        FormPrint = nullptr;
        SetClearOutputHook({});
        SetShowOutputHook({});
    }
}

namespace {

// Where a tool bar button sits: on the bar, in the row of the two print buttons, or in the panel
// where the cancel button takes their place during a run.
enum class Holder { Bar, PrintRow, PrintPanel };

// A button's picture: one of the style's, or a drawn glyph.
struct Picture {
    int stock; // a QStyle::StandardPixmap; kDrawn: the glyph
    Glyph glyph;
};
constexpr int kDrawn = -1;
constexpr Picture Stock(QStyle::StandardPixmap pixmap) {
    return {int(pixmap), Glyph::Zoom};
}
constexpr Picture Drawn(Glyph glyph) {
    return {kDrawn, glyph};
}

// One button of the tool bar. A button without a handler belongs to the zoom or the
// orientation group, which are connected as groups.
struct ToolButtonRow {
    QToolButton* TFormPrint::*button;
    const char* name;
    const char* caption; // UTF-8
    const char* hint;    // UTF-8
    Picture picture;
    Holder holder;
    void (TFormPrint::*click)();
};

// In the order of creation, which is the order the Tab key takes.
const ToolButtonRow kToolButtons[] = {
    {&TFormPrint::Btclose, "Btclose", "Schließen", "Fenster schließen",
     Stock(QStyle::SP_DialogCloseButton), Holder::Bar, &TFormPrint::BtcloseClick},
    {&TFormPrint::ButtonSeitezur, "ButtonSeitezur", "Zurück", "Seite zurück",
     Stock(QStyle::SP_ArrowLeft), Holder::Bar, &TFormPrint::ButtonSeitezurClick},
    {&TFormPrint::ButtonSeiteVor, "ButtonSeiteVor", "Vor", "Seite vor",
     Stock(QStyle::SP_ArrowRight), Holder::Bar, &TFormPrint::ButtonSeiteVorClick},
    {&TFormPrint::BtZoom60, "BtZoom60", "60%", "Verkleinern 60%", Drawn(Glyph::Zoom), Holder::Bar,
     nullptr},
    {&TFormPrint::btZoom80, "btZoom80", "80%", "Verkleinern 80%", Drawn(Glyph::Zoom), Holder::Bar,
     nullptr},
    {&TFormPrint::btZoom100, "btZoom100", "100%", "Normale Größe", Drawn(Glyph::Zoom), Holder::Bar,
     nullptr},
    {&TFormPrint::btzoom120, "btzoom120", "120%", "Vergrößern 120%", Drawn(Glyph::Zoom),
     Holder::Bar, nullptr},
    {&TFormPrint::BtPortrait, "BtPortrait", "Hoch", "Hochformat", Drawn(Glyph::Portrait),
     Holder::Bar, nullptr},
    {&TFormPrint::BtLandscape, "BtLandscape", "Quer", "Querformat", Drawn(Glyph::Landscape),
     Holder::Bar, nullptr},
    {&TFormPrint::ButtonPrint, "ButtonPrint", "Seite", "Diese Seite drucken", Drawn(Glyph::Printer),
     Holder::PrintRow, &TFormPrint::ButtonPrintClick},
    {&TFormPrint::BtDruckAlle, "BtDruckAlle", "Alle", "Alle Seiten drucken",
     Drawn(Glyph::PrinterAll), Holder::PrintRow, &TFormPrint::BtDruckAlleClick},
    {&TFormPrint::BtAbbruch, "BtAbbruch", "Abbruch", "Abbruch", Stock(QStyle::SP_BrowserStop),
     Holder::PrintPanel, &TFormPrint::BtAbbruchClick},
    {&TFormPrint::BtSetup, "BtSetup", "Drucker Setup", "Drucker Setup", Drawn(Glyph::Setup),
     Holder::Bar, &TFormPrint::BtSetupClick},
    {&TFormPrint::BtSave, "BtSave", "Speichern", "Ausdruck speichern",
     Stock(QStyle::SP_DialogSaveButton), Holder::Bar, &TFormPrint::BtSaveClick},
    {&TFormPrint::BtLoad, "BtLoad", "Laden", "Aus Datei laden", Stock(QStyle::SP_DialogOpenButton),
     Holder::Bar, &TFormPrint::BtLoadClick},
    {&TFormPrint::BtPdf, "BtPdf", "PDF", "Als PDF-Datei speichern", Drawn(Glyph::Pdf), Holder::Bar,
     &TFormPrint::BtPdfClick},
    {&TFormPrint::BtEmail, "BtEmail", "Email", "Report als Email", Drawn(Glyph::Mail), Holder::Bar,
     &TFormPrint::BtEmailClick},
    {&TFormPrint::BtPdfEmail, "BtPdfEmail", "Report als PDF-Email", "Report als PDF-Email",
     Drawn(Glyph::PdfMail), Holder::Bar, &TFormPrint::BtPdfEmailClick},
};

// Picture above the caption, as on the main window's tool bar; the full text is the hint.
QToolButton* MakeToolButton(const ToolButtonRow& row, QWidget* parent) {
    auto* b = new QToolButton(parent);
    const QString caption = QString::fromUtf8(row.caption);
    b->setObjectName(QString::fromLatin1(row.name));
    b->setText(caption);
    b->setToolTip(QString::fromUtf8(row.hint));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    const Picture& p = row.picture;
    b->setIcon(p.stock == kDrawn ? DrawnIcon(p.glyph)
                                 : parent->style()->standardIcon(QStyle::StandardPixmap(p.stock)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The style's size hint leaves the caption too little room and elides it ("Sc…en").
    b->setMinimumWidth(std::max(44, b->fontMetrics().horizontalAdvance(caption) + 16));
    // Buttons keep their captions whole; the progress text takes what room is left.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace

void TFormPrint::BuildControls() {
    BuildToolBar();
    // A line below the page tells how far a run has come.
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setContentsMargins(8, 3, 8, 3);
    LabelStatus->setVisible(false);

    // The scroll box holds a grey area with the page centred on it.
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("PreviewArea"));
    Image1 = new TPreviewSurface(this, area);
    ScrollBox1->setWidget(area);
    ScrollBox1->viewport()->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // On a small screen the window may be narrower than its tool bar. A layout would squeeze the
    // buttons over each other then; the holder keeps the bar at its full width and cuts it at
    // the right.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    auto* toolHolder = new QScrollArea(this);
    toolHolder->setObjectName(QStringLiteral("ToolHolder"));
    toolHolder->setFrameShape(QFrame::NoFrame);
    toolHolder->setFocusPolicy(Qt::NoFocus);
    // A scroll bar below the bar then reaches the buttons cut off at the right.
    toolHolder->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolHolder->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolHolder->setWidgetResizable(true);
    toolHolder->setWidget(PanelTool);
    toolHolder->setFixedHeight(PanelTool->sizeHint().height());
    ToolHolder = toolHolder;
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(toolHolder);
    column->addWidget(line);
    column->addWidget(ScrollBox1, 1);
    column->addWidget(LabelStatus);

    // The window sees the keys before its controls: Enter closes it wherever the focus is.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TFormPrint::BuildToolBar() {
    PanelTool = new QWidget(this);
    PanelTool->setObjectName(QStringLiteral("PanelTool"));
    PanelTool->setAutoFillBackground(true);
    QPalette pal = PanelTool->palette();
    pal.setColor(QPalette::Window, Qt::white);
    PanelTool->setPalette(pal);

    // The cancel button takes the place of the two print buttons while a run is in progress.
    PanelPrint = new QStackedWidget(PanelTool);
    PanelPrint->setObjectName(QStringLiteral("PanelPrint"));
    auto* printButtons = new QWidget(PanelPrint);
    auto* printRow = new QHBoxLayout(printButtons);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->setSpacing(3);
    for (const ToolButtonRow& row : kToolButtons) {
        QWidget* parent = row.holder == Holder::PrintRow     ? printButtons
                          : row.holder == Holder::PrintPanel ? static_cast<QWidget*>(PanelPrint)
                                                             : PanelTool;
        QToolButton* b = this->*row.button = MakeToolButton(row, parent);
        if (row.click) connect(b, &QToolButton::clicked, this, row.click);
    }
    printRow->addWidget(ButtonPrint);
    printRow->addWidget(BtDruckAlle);
    PanelPrint->addWidget(printButtons);
    PanelPrint->addWidget(BtAbbruch);
    PanelPrint->setCurrentIndex(0);

    EditSeite = new QLineEdit(PanelTool);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setReadOnly(true);
    EditSeite->setAlignment(Qt::AlignCenter);
    EditSeite->setToolTip(QStringLiteral("Aktuelle Seite, Click für Seitenwahl"));
    EditSeite->setFixedWidth(EditSeite->fontMetrics().horizontalAdvance(QStringLiteral("000/000")) +
                             16);
    EditSeite->setCursor(Qt::PointingHandCursor);
    EditSeite->setFocusPolicy(Qt::NoFocus);
    LabelKopien = new QLabel(QStringLiteral("Kopien"), PanelTool);
    LabelKopien->setObjectName(QStringLiteral("LabelKopien"));
    EditKopien = new QSpinBox(PanelTool);
    EditKopien->setObjectName(QStringLiteral("EditKopien"));
    EditKopien->setRange(1, 99);
    EditKopien->setValue(1);
    LabelKopien->setBuddy(EditKopien);
    // The copies come between the cancel and the set-up button for the Tab key, as on the bar.
    setTabOrder(BtAbbruch, EditKopien);
    BtEmail->setVisible(false);

    zoomGroup_ = new QButtonGroup(this);
    const std::pair<QToolButton*, int> zooms[] = {
        {BtZoom60, 60}, {btZoom80, 80}, {btZoom100, 100}, {btzoom120, 120}};
    for (const auto& [b, zoom] : zooms) {
        b->setCheckable(true);
        zoomGroup_->addButton(b, zoom);
    }
    btZoom80->setChecked(true);
    connect(zoomGroup_, &QButtonGroup::idClicked, this, &TFormPrint::ZoomClick);
    orientationGroup_ = new QButtonGroup(this);
    for (QToolButton* b : {BtPortrait, BtLandscape}) {
        b->setCheckable(true);
        orientationGroup_->addButton(b);
    }
    BtPortrait->setChecked(true);
    connect(BtPortrait, &QToolButton::clicked, this, [this] { OrientationClick(false); });
    connect(BtLandscape, &QToolButton::clicked, this, [this] { OrientationClick(true); });

    // The groups of the bar from left to right, a gap between two groups.
    auto* bar = new QHBoxLayout(PanelTool);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(3);
    const std::initializer_list<QWidget*> groups[] = {
        {Btclose},
        {ButtonSeitezur, EditSeite, ButtonSeiteVor},
        {BtZoom60, btZoom80, btZoom100, btzoom120},
        {BtPortrait, BtLandscape},
        {PanelPrint, LabelKopien, EditKopien, BtSetup},
        {BtSave, BtLoad, BtPdf, BtEmail, BtPdfEmail}};
    for (const auto& group : groups) {
        if (&group != groups) bar->addSpacing(10);
        for (QWidget* w : group)
            bar->addWidget(w);
    }
    bar->addStretch(1);
}

OutputDocument& TFormPrint::Document() const {
    return CurrentOutput();
}

int TFormPrint::Copies() const {
    return EditKopien->value();
}

void TFormPrint::SetPrintJobs(std::unique_ptr<PrintJobs> jobs) {
    if (jobs) jobs_ = std::move(jobs);
}

// --- reports ---------------------------------------------------------------------------------

void TFormPrint::ClearOutputHook() {
    run_->ReportCleared();
    // A report names its table just before it clears the output; a loaded file names none.
    reportTable_ = TakeReportTable();
    loadedFile_.clear();
    setWindowTitle(Document().Caption);
    EditKopien->setValue(1);
    SyncOrientation();
    PageDisplay();
}

void TFormPrint::ShowOutputHook() {
    OutputDocument& d = Document();
    BtEmail->setVisible(d.MailMode > 0);
    UpdatePdfMailButton();
    setWindowTitle(d.Caption);
    SyncOrientation();
    if (d.MailMode >= 2) {
        // A report that arrives while a run is in progress is mailed when that run has ended.
        run_->MailAtOnce();
        return;
    }
    jobs_->UseDefaultPrinter();
    if (isVisible()) {
        FormLayout();
        ShownPage = 0;
        PageDisplay();
        Redraw();
        // A new report should not stay hidden behind the window that asked for it.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TFormPrint::SyncOrientation() {
    // A report that arrives during a run waits for its orientation until the run has ended: the
    // running job keeps the one it started with.
    if (run_->Busy()) return;
    const bool landscape = Document().Landscape;
    Renderer.Landscape = landscape;
    BtLandscape->setChecked(landscape);
    BtPortrait->setChecked(!landscape);
    FormLayout();
}

// --- preview ---------------------------------------------------------------------------------

void TFormPrint::FormLayout() {
    const QSize size = PreviewSurfaceSize(Image1->logicalDpiX(), Renderer.Zoom, Renderer.Landscape);
    if (Image1->size() != size) Image1->setFixedSize(size);
    const int client = ScrollBox1->viewport()->width();
    const int left = std::max(0, (client - size.width()) / 2);
    QWidget* area = ScrollBox1->widget();
    const QSize areaSize(std::max(client, size.width()), size.height());
    if (area->size() != areaSize) area->resize(areaSize);
    if (Image1->pos() != QPoint(left, 0)) Image1->move(left, 0);
}

void TFormPrint::PageDisplay() {
    const int last = Document().LastPage;
    ShownPage = std::clamp(ShownPage, 0, last);
    EditSeite->setText(QStringLiteral("%1/%2").arg(ShownPage + 1).arg(last + 1));
    // Wide enough for the largest page count on both sides, so that no digit is scrolled away.
    const QString widest = QString(QString::number(last + 1).size(), QLatin1Char('0'));
    const int width =
        EditSeite->fontMetrics().horizontalAdvance(widest + QLatin1Char('/') + widest) + 16;
    if (EditSeite->minimumWidth() != width) EditSeite->setFixedWidth(width);
    ButtonSeitezur->setEnabled(ShownPage > 0);
    ButtonSeiteVor->setEnabled(ShownPage < last);
}

void TFormPrint::Redraw() {
    Image1->update();
}

void TFormPrint::PaintPreview(QPainter& painter) {
    // A print, PDF or mail run may be between two pages: the screen still gets the preview, and
    // the run gets its target back.
    struct Restore {
        PageRenderer& r;
        OutputTarget saved;
        ~Restore() { r.Target = saved; }
    } restore{Renderer, Renderer.Target};
    Renderer.Target = OutputTarget::Preview;
    const int page = std::clamp(ShownPage, 0, Document().LastPage);
    Renderer.RenderPage(Document(), page, &painter);
}

void TFormPrint::ButtonSeitezurClick() {
    --ShownPage;
    PageDisplay();
    Redraw();
}

void TFormPrint::ButtonSeiteVorClick() {
    ++ShownPage;
    PageDisplay();
    Redraw();
}

void TFormPrint::EditSeiteClick() {
    const int count = Document().LastPage + 1;
    DialogRequest r{DialogKind::InputText,
                    QStringLiteral("Seite (max %1)").arg(count),
                    QStringLiteral("Neue Seite wählen"),
                    {},
                    {},
                    QString::number(ShownPage + 1)};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted) return;
    // Widened: the most negative number must not wrap round to the last page.
    ShownPage = int(std::clamp<qint64>(qint64(ReadInt(a.text)) - 1, 0, Document().LastPage));
    PageDisplay();
    Redraw();
}

void TFormPrint::ZoomClick(int zoom) {
    Renderer.Zoom = zoom;
    FormLayout();
    Redraw();
}

void TFormPrint::OrientationClick(bool landscape) {
    if (run_->Busy()) {
        // A running job keeps the orientation it started with.
        BtLandscape->setChecked(Renderer.Landscape);
        BtPortrait->setChecked(!Renderer.Landscape);
        return;
    }
    Renderer.Landscape = landscape;
    Document().Landscape = landscape;
    BtLandscape->setChecked(landscape);
    BtPortrait->setChecked(!landscape);
    FormLayout();
    Redraw();
}

void TFormPrint::Image1MouseDown(Qt::MouseButton button, QPoint point) {
    if (button != Qt::LeftButton) return;
    const QPoint inArea = Image1->pos() + point;
    const QSize box = ScrollBox1->viewport()->size();
    ScrollBox1->horizontalScrollBar()->setValue(inArea.x() - box.width() / 2);
    ScrollBox1->verticalScrollBar()->setValue(inArea.y() - box.height() / 2);
}

// --- window ----------------------------------------------------------------------------------

void TFormPrint::BtcloseClick() {
    close();
}

bool TFormPrint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) {
        FormLayout();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            isAncestorOf(qobject_cast<QWidget*>(watched))) {
            close();
            return true;
        }
    } else if (watched == EditSeite && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        EditSeiteClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPrint::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormPrint::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // the window system restored it; the page stays
    UpdatePdfMailButton();            // the configuration may have changed the mode meanwhile
    FitToolBarAtFirstShow();
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    FormLayout();
    ShownPage = 0;
    PageDisplay();
}

void TFormPrint::closeEvent(QCloseEvent* event) {
    // The document stays; the printer choice goes back to the default.
    jobs_->UseDefaultPrinter();
    SavePlacement();
    event->accept();
}

void TFormPrint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The holder grows by the scroll bar while the window is narrower than its tool bar.
    const bool cut = width() < PanelTool->minimumSizeHint().width();
    const int holder = PanelTool->sizeHint().height() +
                       (cut ? ToolHolder->horizontalScrollBar()->sizeHint().height() : 0);
    if (ToolHolder->height() != holder) ToolHolder->setFixedHeight(holder);
    FormLayout();
}

void TFormPrint::SavePlacement() {
    Placement p;
    p.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    WritePlacement(PlacementStore::UserStore, QStringLiteral("Print"), p);
}

TFormPrint* InstallOutputWindow(QWidget* parent) {
    auto* form = new TFormPrint(parent);
    FormPrint = form;
    SetClearOutputHook([form] { form->ClearOutputHook(); });
    SetShowOutputHook([form] { form->ShowOutputHook(); });
    return form;
}
