#include "output/ui/Print.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "output/OutputExport.h"
#include "output/OutputFile.h"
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
#include <exception>
#include <memory>

TFormPrint* FormPrint = nullptr;

namespace {

const QString kOutputFilter = QStringLiteral("Druckdateien (*.pmt);;Alle Dateien (*)");

// The hourglass for the length of a scope, also when the scope is left by an exception.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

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

void TFormPrint::BuildControls() {
    PanelTool = new QWidget(this);
    PanelTool->setObjectName(QStringLiteral("PanelTool"));
    PanelTool->setAutoFillBackground(true);
    {
        QPalette pal = PanelTool->palette();
        pal.setColor(QPalette::Window, Qt::white);
        PanelTool->setPalette(pal);
    }
    auto* bar = new QHBoxLayout(PanelTool);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(3);

    // Picture above the caption, as on the main window's tool bar; the full text is the hint.
    const auto button = [](QWidget* parent, const char* name, const QString& caption,
                           const QString& hint, const QIcon& icon) {
        auto* b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setIcon(icon);
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The style's size hint leaves the caption too little room and elides it ("Sc…en").
        b->setMinimumWidth(std::max(44, b->fontMetrics().horizontalAdvance(caption) + 16));
        // Buttons keep their captions whole; the progress text takes what room is left.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return b;
    };
    const auto stock = [this](QStyle::StandardPixmap pixmap) {
        return style()->standardIcon(pixmap);
    };
    const auto separator = [bar] { bar->addSpacing(10); };

    Btclose = button(PanelTool, "Btclose", QStringLiteral("Schließen"),
                     QStringLiteral("Fenster schließen"), stock(QStyle::SP_DialogCloseButton));
    bar->addWidget(Btclose);
    separator();
    ButtonSeitezur = button(PanelTool, "ButtonSeitezur", QStringLiteral("Zurück"),
                            QStringLiteral("Seite zurück"), stock(QStyle::SP_ArrowLeft));
    bar->addWidget(ButtonSeitezur);
    EditSeite = new QLineEdit(PanelTool);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setReadOnly(true);
    EditSeite->setAlignment(Qt::AlignCenter);
    EditSeite->setToolTip(QStringLiteral("Aktuelle Seite, Click für Seitenwahl"));
    EditSeite->setFixedWidth(EditSeite->fontMetrics().horizontalAdvance(QStringLiteral("000/000")) +
                             16);
    EditSeite->setCursor(Qt::PointingHandCursor);
    EditSeite->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(EditSeite);
    ButtonSeiteVor = button(PanelTool, "ButtonSeiteVor", QStringLiteral("Vor"),
                            QStringLiteral("Seite vor"), stock(QStyle::SP_ArrowRight));
    bar->addWidget(ButtonSeiteVor);
    separator();

    zoomGroup_ = new QButtonGroup(this);
    BtZoom60 = button(PanelTool, "BtZoom60", QStringLiteral("60%"),
                      QStringLiteral("Verkleinern 60%"), DrawnIcon(Glyph::Zoom));
    btZoom80 = button(PanelTool, "btZoom80", QStringLiteral("80%"),
                      QStringLiteral("Verkleinern 80%"), DrawnIcon(Glyph::Zoom));
    btZoom100 = button(PanelTool, "btZoom100", QStringLiteral("100%"),
                       QStringLiteral("Normale Größe"), DrawnIcon(Glyph::Zoom));
    btzoom120 = button(PanelTool, "btzoom120", QStringLiteral("120%"),
                       QStringLiteral("Vergrößern 120%"), DrawnIcon(Glyph::Zoom));
    const int zooms[] = {60, 80, 100, 120};
    int i = 0;
    for (QToolButton* b : {BtZoom60, btZoom80, btZoom100, btzoom120}) {
        b->setCheckable(true);
        zoomGroup_->addButton(b, zooms[i++]);
        bar->addWidget(b);
    }
    btZoom80->setChecked(true);
    separator();

    orientationGroup_ = new QButtonGroup(this);
    BtPortrait = button(PanelTool, "BtPortrait", QStringLiteral("Hoch"),
                        QStringLiteral("Hochformat"), DrawnIcon(Glyph::Portrait));
    BtLandscape = button(PanelTool, "BtLandscape", QStringLiteral("Quer"),
                         QStringLiteral("Querformat"), DrawnIcon(Glyph::Landscape));
    for (QToolButton* b : {BtPortrait, BtLandscape}) {
        b->setCheckable(true);
        orientationGroup_->addButton(b);
        bar->addWidget(b);
    }
    BtPortrait->setChecked(true);
    separator();

    // The cancel button takes the place of the two print buttons while a run is in progress.
    PanelPrint = new QStackedWidget(PanelTool);
    PanelPrint->setObjectName(QStringLiteral("PanelPrint"));
    auto* printButtons = new QWidget(PanelPrint);
    auto* printRow = new QHBoxLayout(printButtons);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->setSpacing(3);
    ButtonPrint = button(printButtons, "ButtonPrint", QStringLiteral("Seite"),
                         QStringLiteral("Diese Seite drucken"), DrawnIcon(Glyph::Printer));
    BtDruckAlle = button(printButtons, "BtDruckAlle", QStringLiteral("Alle"),
                         QStringLiteral("Alle Seiten drucken"), DrawnIcon(Glyph::PrinterAll));
    printRow->addWidget(ButtonPrint);
    printRow->addWidget(BtDruckAlle);
    BtAbbruch = button(PanelPrint, "BtAbbruch", QStringLiteral("Abbruch"),
                       QStringLiteral("Abbruch"), stock(QStyle::SP_BrowserStop));
    PanelPrint->addWidget(printButtons);
    PanelPrint->addWidget(BtAbbruch);
    PanelPrint->setCurrentIndex(0);
    bar->addWidget(PanelPrint);

    LabelKopien = new QLabel(QStringLiteral("Kopien"), PanelTool);
    LabelKopien->setObjectName(QStringLiteral("LabelKopien"));
    EditKopien = new QSpinBox(PanelTool);
    EditKopien->setObjectName(QStringLiteral("EditKopien"));
    EditKopien->setRange(1, 99);
    EditKopien->setValue(1);
    LabelKopien->setBuddy(EditKopien);
    bar->addWidget(LabelKopien);
    bar->addWidget(EditKopien);
    BtSetup = button(PanelTool, "BtSetup", QStringLiteral("Drucker Setup"),
                     QStringLiteral("Drucker Setup"), DrawnIcon(Glyph::Setup));
    bar->addWidget(BtSetup);
    separator();

    BtSave = button(PanelTool, "BtSave", QStringLiteral("Speichern"),
                    QStringLiteral("Ausdruck speichern"), stock(QStyle::SP_DialogSaveButton));
    BtLoad = button(PanelTool, "BtLoad", QStringLiteral("Laden"), QStringLiteral("Aus Datei laden"),
                    stock(QStyle::SP_DialogOpenButton));
    BtPdf = button(PanelTool, "BtPdf", QStringLiteral("PDF"),
                   QStringLiteral("Als PDF-Datei speichern"), DrawnIcon(Glyph::Pdf));
    BtEmail = button(PanelTool, "BtEmail", QStringLiteral("Email"),
                     QStringLiteral("Report als Email"), DrawnIcon(Glyph::Mail));
    BtEmail->setVisible(false);
    BtPdfEmail = button(PanelTool, "BtPdfEmail", QStringLiteral("Report als PDF-Email"),
                        QStringLiteral("Report als PDF-Email"), DrawnIcon(Glyph::PdfMail));
    for (QToolButton* b : {BtSave, BtLoad, BtPdf, BtEmail, BtPdfEmail})
        bar->addWidget(b);
    bar->addStretch(1);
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

    connect(Btclose, &QToolButton::clicked, this, &TFormPrint::BtcloseClick);
    connect(ButtonSeitezur, &QToolButton::clicked, this, &TFormPrint::ButtonSeitezurClick);
    connect(ButtonSeiteVor, &QToolButton::clicked, this, &TFormPrint::ButtonSeiteVorClick);
    connect(zoomGroup_, &QButtonGroup::idClicked, this, &TFormPrint::ZoomClick);
    connect(BtPortrait, &QToolButton::clicked, this, [this] { OrientationClick(false); });
    connect(BtLandscape, &QToolButton::clicked, this, [this] { OrientationClick(true); });
    connect(ButtonPrint, &QToolButton::clicked, this, &TFormPrint::ButtonPrintClick);
    connect(BtDruckAlle, &QToolButton::clicked, this, &TFormPrint::BtDruckAlleClick);
    connect(BtAbbruch, &QToolButton::clicked, this, &TFormPrint::BtAbbruchClick);
    connect(BtSetup, &QToolButton::clicked, this, &TFormPrint::BtSetupClick);
    connect(BtSave, &QToolButton::clicked, this, &TFormPrint::BtSaveClick);
    connect(BtLoad, &QToolButton::clicked, this, &TFormPrint::BtLoadClick);
    connect(BtPdf, &QToolButton::clicked, this, &TFormPrint::BtPdfClick);
    connect(BtEmail, &QToolButton::clicked, this, &TFormPrint::BtEmailClick);
    connect(BtPdfEmail, &QToolButton::clicked, this, &TFormPrint::BtPdfEmailClick);

    // The window sees the keys before its controls: Enter closes it wherever the focus is.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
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

void TFormPrint::BtSaveClick() {
    if (run_->Busy()) return;
    DialogRequest r{DialogKind::SaveFile,
                    {},
                    QStringLiteral("Ausdruck speichern"),
                    {},
                    kOutputFilter,
                    lastFile_,
                    QStringLiteral("pmt")};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    lastFile_ = a.text;
    QString error;
    bool ok;
    {
        WaitCursor wait;
        ok = SaveOutputFile(Document(), a.text, &error);
    }
    if (!ok) ErrorBox(error);
}

void TFormPrint::BtLoadClick() {
    if (run_->Busy()) return;
    DialogRequest r{DialogKind::OpenFile, {},       QStringLiteral("Aus Datei laden"), {},
                    kOutputFilter,        lastFile_};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    lastFile_ = a.text;
    LoadFile(a.text);
}

void TFormPrint::LoadFile(const QString& path) {
    // Reading, checking and collecting a large file takes seconds: it runs on a thread of its
    // own into a document apart, while the window goes on (the 1-s samples are taken on this
    // thread). A file that is no output file, cannot be read, or has too many pages leaves the
    // shown output as it is.
    struct Loaded {
        bool ok = false;
        QString error;
        OutputDocument document;
    };
    if (!run_->Begin(QStringLiteral("Datei wird geladen"))) return;
    auto loaded = std::make_shared<Loaded>();
    const bool done = run_->AwaitBesideWindow(
        [loaded, path] { loaded->ok = LoadOutputFile(loaded->document, path, &loaded->error); });
    run_->End();
    // Cancelled, or a report arrived meanwhile: the newer output stays.
    if (!done) {
        run_->CarryOutPendingMail();
        return;
    }
    if (!loaded->ok) {
        ErrorBox(loaded->error);
        run_->CarryOutPendingMail();
        return;
    }
    // Loading does not finish like a report: the mail button stays as it is, and a mail mode in
    // the file starts no mailing.
    ClearOutput();
    Document() = std::move(loaded->document);
    loadedFile_ = path;
    setWindowTitle(Document().Caption);
    SyncOrientation();
    if (!isVisible()) show();
    FormLayout();
    ShownPage = 0;
    PageDisplay();
    Redraw();
}

TFormPrint* InstallOutputWindow(QWidget* parent) {
    auto* form = new TFormPrint(parent);
    FormPrint = form;
    SetClearOutputHook([form] { form->ClearOutputHook(); });
    SetShowOutputHook([form] { form->ShowOutputHook(); });
    return form;
}
