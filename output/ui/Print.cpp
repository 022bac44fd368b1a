#include "output/ui/Print.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "output/OutputExport.h"
#include "output/OutputFile.h"
#include "output/PrintScript.h"
#include "output/ui/Mail.h"
#include "output/ui/Printer.h"
#include <QApplication>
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

TFormPrint* FormPrint = nullptr;

namespace {

const QString kOutputFilter = QStringLiteral("Druckdateien (*.pmt);;Alle Dateien (*)");
const QString kPdfFilter = QStringLiteral("PDF-Dateien (*.pdf);;Alle Dateien (*)");

// The hourglass for the length of a scope, also when the scope is left by an exception.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

enum class Glyph { Printer, PrinterAll, Setup, Portrait, Landscape, Zoom, Pdf, Mail };

// Small drawn pictures for the tool bar; the platform's style has no printer or page pictures.
QIcon DrawnIcon(Glyph glyph) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    p.setPen(QPen(ink, 1.2));
    const auto sheet = [&](QRectF r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (double y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
        p.setPen(QPen(ink, 1.2));
    };
    const auto printer = [&](double dx, double dy, double s) {
        sheet(QRectF(dx + 6 * s, dy + 1.5 * s, 12 * s, 7 * s));
        p.setBrush(QColor(110, 120, 135));
        p.drawRoundedRect(QRectF(dx + 2 * s, dy + 8 * s, 20 * s, 9 * s), 2, 2);
        sheet(QRectF(dx + 6 * s, dy + 14 * s, 12 * s, 8.5 * s));
        p.setBrush(QColor(120, 220, 120));
        p.drawEllipse(QPointF(dx + 18.5 * s, dy + 10.5 * s), 1.2 * s, 1.2 * s);
    };
    switch (glyph) {
    case Glyph::Printer:
        printer(0, 0, 1);
        break;
    case Glyph::PrinterAll:
        sheet(QRectF(1, 1, 9, 11));
        printer(4, 4, 0.83);
        break;
    case Glyph::Setup:
        printer(0, 0, 0.8);
        p.setBrush(QColor(230, 180, 40));
        p.drawEllipse(QPointF(17.5, 17.5), 5, 5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(17.5, 17.5), 2, 2);
        break;
    case Glyph::Portrait:
        sheet(QRectF(5.5, 1.5, 13, 21));
        break;
    case Glyph::Landscape:
        sheet(QRectF(1.5, 5.5, 21, 13));
        break;
    case Glyph::Zoom:
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.5, 15.5), QPointF(21.5, 21.5));
        break;
    case Glyph::Pdf:
        sheet(QRectF(4.5, 1.5, 15, 21));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRect(QRectF(2, 12, 20, 8));
        p.setPen(Qt::white);
        {
            QFont f = p.font();
            f.setPixelSize(7);
            f.setBold(true);
            p.setFont(f);
        }
        p.drawText(QRectF(2, 12, 20, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    case Glyph::Mail:
        p.setBrush(QColor(255, 250, 220));
        p.drawRect(QRectF(1.5, 5.5, 21, 14));
        p.drawPolyline(QPolygonF({QPointF(1.5, 5.5), QPointF(12, 13.5), QPointF(22.5, 5.5)}));
        break;
    }
    return QIcon(pm);
}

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
    setWindowTitle(QStringLiteral("Ausgabe"));
    Mailer = [](int mode, const QString& sender, const QString& address, const QStringList& rows,
                const QString& subject) { MailOutput(mode, sender, address, rows, subject); };
    BuildControls();

    // Position and size as the last run left them; at first wide enough for the whole tool bar,
    // the mail button included.
    const int mailButton = std::max(BtEmail->sizeHint().width(), BtEmail->minimumWidth()) +
                           PanelTool->layout()->spacing();
    resize(std::max(980, PanelTool->sizeHint().width() + mailButton), 760);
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
    for (QToolButton* b : {BtSave, BtLoad, BtPdf, BtEmail})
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
    toolHolder->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolHolder->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolHolder->setWidgetResizable(true);
    toolHolder->setWidget(PanelTool);
    toolHolder->setFixedHeight(PanelTool->sizeHint().height());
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
    setWindowTitle(Document().Caption);
    EditKopien->setValue(1);
    SyncOrientation();
    PageDisplay();
}

void TFormPrint::ShowOutputHook() {
    OutputDocument& d = Document();
    BtEmail->setVisible(d.MailMode > 0);
    setWindowTitle(d.Caption);
    SyncOrientation();
    if (d.MailMode >= 2) {
        // A report that arrives while a run is in progress is mailed when that run has ended.
        if (busy_)
            mailPending_ = true;
        else
            MailRun();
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
    if (busy_) return;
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
    if (busy_) {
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
    FormLayout();
}

void TFormPrint::SavePlacement() {
    Placement p;
    p.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    WritePlacement(PlacementStore::UserStore, QStringLiteral("Print"), p);
}

// --- runs ------------------------------------------------------------------------------------

void TFormPrint::BeginRun(const QString& status) {
    busy_ = true;
    CancelRequested = false;
    PanelPrint->setCurrentWidget(BtAbbruch);
    LabelStatus->setText(status);
    LabelStatus->setVisible(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormPrint::EndRun() {
    QGuiApplication::restoreOverrideCursor();
    LabelStatus->setVisible(false);
    PanelPrint->setCurrentIndex(0);
    busy_ = false;
    SyncOrientation();
}

bool TFormPrint::Pump() {
    QCoreApplication::processEvents();
    return !CancelRequested;
}

void TFormPrint::RunPendingMail() {
    if (busy_ || !mailPending_) return;
    mailPending_ = false;
    if (Document().MailMode >= 2) MailRun();
}

void TFormPrint::BtAbbruchClick() {
    CancelRequested = true;
}

void TFormPrint::ButtonPrintClick() {
    PrintRun(false, Copies());
}

void TFormPrint::BtDruckAlleClick() {
    PrintRun(true, Copies());
}

void TFormPrint::PrintRun(bool allPages, int copies) {
    if (busy_) return;
    copies = std::max(1, copies);
    BeginRun(QStringLiteral("Druck läuft"));
    const int remembered = ShownPage;
    Renderer.Target = OutputTarget::Printer;
    QString error;
    bool jobOpen = false;
    try {
        for (int copy = 1; copy <= copies && !CancelRequested && error.isEmpty(); ++copy) {
            // A cancel pressed while the previous copy was drawn ends the run before the next
            // job starts: no further job, not even an empty sheet.
            if (copy > 1 && !Pump()) break;
            QPainter* painter = jobs_->StartJob(Document().Title, Renderer.Landscape, &error);
            if (!painter) break;
            jobOpen = true;
            if (allPages) {
                // The document is read anew for every page: a report may replace it meanwhile.
                for (int page = 0; page <= Document().LastPage; ++page) {
                    if (page > 0 && !jobs_->NewSheet(&error)) break;
                    LabelStatus->setText(QStringLiteral("Druck %1/%2: Seite %3/%4")
                                             .arg(copy)
                                             .arg(copies)
                                             .arg(page + 1)
                                             .arg(Document().LastPage + 1));
                    if (!Pump()) break;
                    ShownPage = page;
                    Renderer.RenderPage(Document(), page, painter);
                }
            } else {
                LabelStatus->setText(QStringLiteral("Druck %1/%2").arg(copy).arg(copies));
                Renderer.RenderPage(Document(), std::clamp(remembered, 0, Document().LastPage),
                                    painter);
            }
            jobs_->EndJob();
            jobOpen = false;
        }
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // Always: the job ends, the preview comes back with the page shown before.
    if (jobOpen) jobs_->EndJob();
    Renderer.Target = OutputTarget::Preview;
    ShownPage = remembered;
    PageDisplay();
    Redraw();
    EndRun();
    if (!error.isEmpty()) ErrorBox(error);
    RunPendingMail();
}

void TFormPrint::MailRun() {
    if (busy_) return;
    OutputDocument& d = Document();
    if (!d.MailAddress.contains(QLatin1Char('@'))) {
        ErrorBox(QStringLiteral("Keine gültige Email-Adresse (") + d.MailAddress +
                 QStringLiteral(")"));
        return;
    }
    BeginRun(QStringLiteral("Email wird vorbereitet"));
    const int remembered = ShownPage;
    QStringList rows;
    QString error;
    try {
        // Drawing every page also executes the pages' mail lines: sender and subject are known
        // afterwards. A cancel keeps the rows made so far.
        rows = MakeTextImage(
            d, Renderer,
            [this](int page, int count) {
                LabelStatus->setText(QStringLiteral("Email: Seite %1/%2").arg(page + 1).arg(count));
                if (!Pump()) return false;
                ShownPage = page;
                return true;
            },
            &error);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        rows = Renderer.TextImage;
    }
    Renderer.Target = OutputTarget::Preview;
    ShownPage = remembered;
    PageDisplay();
    Redraw();
    // The run is over before the mail leaves: the assistant is a window of its own.
    EndRun();
    if (!error.isEmpty()) {
        ErrorBox(error);
        RunPendingMail();
        return;
    }
    {
        // The mail program may take a while, and the window goes on processing events
        // meanwhile: a second press must not send the mail twice, nor may another run start
        // inside this one.
        struct Sending {
            TFormPrint* form;
            ~Sending() {
                form->busy_ = false;
                form->SyncOrientation();
            }
        } sending{this};
        busy_ = true;
        if (Mailer) Mailer(d.MailMode, d.MailSender, d.MailAddress, rows, d.MailSubject);
    }
    RunPendingMail();
}

bool TFormPrint::PdfRun(const QString& path) {
    if (busy_) return false;
    BeginRun(QStringLiteral("PDF wird geschrieben"));
    QString error;
    bool ok = false;
    try {
        ok = WritePdf(Document(), Renderer, path, &error, [this](int page, int count) {
            LabelStatus->setText(QStringLiteral("PDF: Seite %1/%2").arg(page + 1).arg(count));
            return Pump();
        });
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    Renderer.Target = OutputTarget::Preview;
    Redraw();
    const bool cancelled = CancelRequested;
    EndRun();
    if (!ok && !cancelled) ErrorBox(error);
    RunPendingMail();
    return ok;
}

void TFormPrint::BtEmailClick() {
    MailRun();
}

void TFormPrint::BtPdfClick() {
    if (busy_) return;
    DialogRequest r{DialogKind::SaveFile,
                    {},
                    QStringLiteral("Als PDF-Datei speichern"),
                    {},
                    kPdfFilter,
                    lastPdf_,
                    QStringLiteral("pdf")};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    lastPdf_ = a.text;
    PdfRun(a.text);
}

void TFormPrint::BtSetupClick() {
    if (busy_) return;
    RunPrinterSetup();
    FormLayout();
}

void TFormPrint::BtSaveClick() {
    if (busy_) return;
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
    if (busy_) return;
    DialogRequest r{DialogKind::OpenFile, {},       QStringLiteral("Aus Datei laden"), {},
                    kOutputFilter,        lastFile_};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    lastFile_ = a.text;
    LoadFile(a.text);
}

void TFormPrint::LoadFile(const QString& path) {
    if (busy_) return;
    // Loading does not finish like a report: the mail button stays as it is, and a mail mode in
    // the file starts no mailing.
    ClearOutput();
    QString error;
    bool ok = false;
    {
        WaitCursor wait;
        ok = LoadOutputFile(Document(), path, &error);
    }
    // Always: the window shows what was read, from the first page.
    setWindowTitle(Document().Caption);
    SyncOrientation();
    if (!isVisible()) show();
    FormLayout();
    ShownPage = 0;
    PageDisplay();
    Redraw();
    if (!ok) ErrorBox(error);
}

TFormPrint* InstallOutputWindow(QWidget* parent) {
    auto* form = new TFormPrint(parent);
    FormPrint = form;
    SetClearOutputHook([form] { form->ClearOutputHook(); });
    SetShowOutputHook([form] { form->ShowOutputHook(); });
    return form;
}
