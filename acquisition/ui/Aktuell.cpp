#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "app/ui/Desktop.h"
#include "language/ui/Translate.h"
#include "app/ui/MdiChild.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFormAktuell> FormAktuell;

namespace {

// The window's designed size, at which captions are 32 and values 64 pixels high; both scale
// with the window in proportion, up and down, but never below a size that can still be read.
constexpr int DesignHeight = 760;
constexpr int DesignWidth = 1000;
constexpr int CaptionPixels = 32;
constexpr int ValuePixels = 64;
constexpr int MinCaptionPixels = 11;
constexpr int MinValuePixels = 14;
// Space of the layout around the two columns (margins and the gap between them) and inside a
// value frame (border and padding).
constexpr int LayoutSpacing = 24 + 24 + 40;
constexpr int RowSpacing = 6;  // between the rows of the grid
constexpr int GridMargin = 16; // above and below the grid
constexpr int FrameSpacing = 2 + 8 + 6;

// The widest texts a value label shows, per label in the order of values_: a value never gets
// cut when these fit.
const char* const WidestValue[] = {"-123,4 °C", "1234 °C",   "-123,45 hPa", "123,4 %",    "12,34",
                                   "21,0 Vol%", "21,0 Vol%", "12345 mg/m³", "12345 mg/m³"};

// The widest of `texts` at a pixel size of the window's face.
int WidestAt(int pixels, const QStringList& texts) {
    QFont f("Arial");
    f.setPixelSize(pixels);
    const QFontMetrics m(f);
    int widest = 1;
    for (const QString& t : texts)
        widest = std::max(widest, m.horizontalAdvance(t));
    return widest;
}

// The pixel size at which every text fits `width`, starting from `pixels`. Text widths do not
// follow the size exactly (glyphs snap to whole pixels): the size found is checked, and lowered
// until it fits.
int FittingPixels(int pixels, int minimum, int width, const QStringList& texts) {
    const int widest = WidestAt(pixels, texts);
    if (widest > width) pixels = int(pixels * double(width) / widest);
    while (pixels > minimum && WidestAt(pixels, texts) > width)
        --pixels;
    return std::max(minimum, pixels);
}

QString ValueText(int mv, int decimals, const QString& unit) {
    if (!CurrentValues.Present[mv]) return "-";
    return FormatFixed(0, decimals, CurrentValues.Values[mv]) + unit;
}

} // namespace

TFormAktuell::TFormAktuell(QWidget* parent) : QWidget(parent) {
    setObjectName("FormAktuell");
    SetHelpTopic(this, "Anzeige");
    setWindowTitle("aktuelle Meßdaten");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    StrHolder1 = new TStrHolder("StrHolder1", {"Wirkungsgrad", "Abgasverlust"}, this);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(RowSpacing);
    const auto addRow = [&](int row, int column, const char* captionName, const QString& caption,
                            const char* valueName) {
        auto* c = new QLabel(caption, this);
        c->setObjectName(captionName);
        c->setStyleSheet("color: navy;");
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The window may get smaller than the texts at their present size: the fonts follow
        // the window (ScaleFonts), not the other way round.
        c->setMinimumHeight(1);
        auto* v = new QLabel("-", this);
        v->setObjectName(valueName);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFrameShape(QFrame::Box);
        v->setStyleSheet("color: black; background: white; padding-right: 8px;");
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->setMinimumHeight(1);
        grid->addWidget(c, row * 2, column);
        grid->addWidget(v, row * 2 + 1, column);
        captions_ << c;
        values_ << v;
        return std::pair{c, v};
    };
    labelTL = addRow(0, 0, "LabelTLText", "Lufttemperatur", "labelTL").second;
    LabelTg = addRow(1, 0, "LabelTgText", "Abgastemperatur", "LabelTg").second;
    LabelP = addRow(2, 0, "LabelPText", "Zug/Druck", "LabelP").second;
    std::tie(LabelEtaText, Labeleta) = addRow(3, 0, "LabelEtaText", StrHolder1->at(0), "Labeleta");
    Labellambda = addRow(4, 0, "LabelLambdaText", "Lambda", "Labellambda").second;
    LabelO2 = addRow(0, 1, "LabelO2Text", "O2", "LabelO2").second;
    LabelCo2 = addRow(1, 1, "LabelCo2Text", "CO2", "LabelCo2").second;
    LabelCo = addRow(2, 1, "LabelCoText", "CO", "LabelCo").second;
    LabelNox = addRow(3, 1, "LabelNoxText", "NOx", "LabelNox").second;
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* bar = new QWidget(this);
    bar_ = bar;
    bar->setObjectName("PanelBottom");
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, palette().color(QPalette::Button));
    bar->setPalette(barPal);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    BtClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "", bar);
    BtClose->setObjectName("BtClose");
    BtClose->setToolTip("Schließen");
    BtClose->setFixedSize(40, 32);
    Progressbar = new QProgressBar(bar);
    Progressbar->setObjectName("Progressbar");
    Progressbar->setRange(0, 1200);
    Progressbar->setValue(0);
    Progressbar->setTextVisible(false);
    Progressbar->setFixedHeight(18);
    // The trend of these values since the program started.
    BtVerlauf = new QPushButton("Verlauf", bar);
    BtVerlauf->setObjectName("BtVerlauf");
    BtVerlauf->setToolTip("Verlauf der Meßwerte zeigen");
    BtVerlauf->setFixedHeight(32);
    BtVerlauf->setEnabled(false);
    connect(BtVerlauf, &QPushButton::clicked, this, [this] {
        if (showTrend_) showTrend_();
    });
    barLayout->addWidget(BtClose);
    barLayout->addWidget(BtVerlauf);
    barLayout->addWidget(Progressbar, 1);

    // The value grid keeps a margin; the bottom bar runs from edge to edge.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(24, GridMargin, 24, GridMargin);
    padded->addLayout(grid);
    outer->addLayout(padded);
    outer->addStretch(1);
    outer->addWidget(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormAktuell::Timer1Timer);
    connect(BtClose, &QPushButton::clicked, this, &TFormAktuell::BtCloseClick);
    Timer1->start();
    ScaleFonts();
}

void TFormAktuell::Dispdata() {
    LabelTg->setText(ValueText(mvTGAS, 0, " °C"));
    labelTL->setText(ValueText(mvTLUFT, 1, " °C"));
    if (CurrentValues.Present[mvEta]) {
        Labeleta->setText(ValueText(mvEta, 1, " %"));
        LabelEtaText->setText(StrHolder1->at(0));
    } else if (CurrentValues.Present[mvQa]) {
        Labeleta->setText(ValueText(mvQa, 1, " %"));
        LabelEtaText->setText(StrHolder1->at(1));
    } else {
        Labeleta->setText("-"); // the caption keeps what it showed last
    }
    Labellambda->setText(ValueText(mvLambda, 2, ""));
    LabelO2->setText(ValueText(mvO2, 1, " Vol%"));
    LabelCo2->setText(ValueText(mvCO2, 1, " Vol%"));
    const QString toxUnit = Settings.MG ? " mg/m³" : " ppm";
    LabelCo->setText(ValueText(mvCO, 0, toxUnit));
    LabelNox->setText(ValueText(mvNOx, 0, toxUnit));
    LabelP->setText(ValueText(mvP, 2, " hPa"));
    ScaleFonts(); // a longer text may need smaller digits to stay whole
}

void TFormAktuell::Timer1Timer() {
    Dispdata();
    Progressbar->setValue(Clamp(NoDataTicks, Progressbar->minimum(), Progressbar->maximum()));
}

void TFormAktuell::BtCloseClick() {
    CloseChildWindow(this);
}

bool TFormAktuell::eventFilter(QObject* watched, QEvent* event) {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (watched != sub || !sub) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate) {
        MaximizeWhenActivated(sub);
    } else if (event->type() == QEvent::Close) {
        // The window is released with its frame; the next "Anzeige" creates a new one.
        if (FormAktuell == this) FormAktuell = nullptr;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormAktuell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TranslateForm(this);
    Timer1Timer();
}

void TFormAktuell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ScaleFonts();
}

void TFormAktuell::ScaleFonts() {
    const double scale = std::min(double(height()) / DesignHeight, double(width()) / DesignWidth);
    // Each column is half of what the margins and the gap leave.
    const int column = std::max(1, (width() - LayoutSpacing) / 2);
    QStringList captionTexts;
    for (const QLabel* l : captions_)
        captionTexts << l->text();
    captionTexts << StrHolder1->Strings; // the efficiency row shows either caption
    QStringList valueTexts;
    for (int i = 0; i < values_.size(); ++i) {
        valueTexts << values_[i]->text();
        if (i < int(std::size(WidestValue))) valueTexts << QString::fromUtf8(WidestValue[i]);
    }
    QFont captionFont("Arial");
    captionFont.setPixelSize(FittingPixels(std::max(MinCaptionPixels, int(CaptionPixels * scale)),
                                           MinCaptionPixels, column, captionTexts));
    QFont valueFont("Arial");
    valueFont.setPixelSize(FittingPixels(std::max(MinValuePixels, int(ValuePixels * scale)),
                                         MinValuePixels, column - FrameSpacing, valueTexts));
    for (QLabel* l : captions_)
        if (l->font() != captionFont) l->setFont(captionFont);
    for (QLabel* l : values_)
        if (l->font() != valueFont) l->setFont(valueFont);

    // The window never gets smaller than the texts at the smallest fonts: names and values stay
    // whole at every size it allows.
    const int least = std::max(WidestAt(MinCaptionPixels, captionTexts),
                               WidestAt(MinValuePixels, valueTexts) + FrameSpacing);
    QFont minCaption("Arial");
    minCaption.setPixelSize(MinCaptionPixels);
    QFont minValue("Arial");
    minValue.setPixelSize(MinValuePixels);
    const int rows = (captions_.size() + 1) / 2;
    const int rowHeight = QFontMetrics(minCaption).height() + QFontMetrics(minValue).height() + 2;
    const QSize minimum(2 * least + LayoutSpacing + 1,
                        rows * rowHeight + (2 * rows - 1) * RowSpacing + 2 * GridMargin +
                            bar_->sizeHint().height());
    if (minimumSize() != minimum) setMinimumSize(minimum);
}

void TFormAktuell::SetShowTrend(std::function<void()> showTrend) {
    showTrend_ = std::move(showTrend);
    BtVerlauf->setEnabled(bool(showTrend_));
}

TFormAktuell* ShowCurrentValues(QMdiArea* area) {
    if (!FormAktuell) {
        auto* form = new TFormAktuell;
        QMdiSubWindow* sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setObjectName("FormAktuellFrame");
        sub->setWindowIcon(form->style()->standardIcon(QStyle::SP_ComputerIcon));
        (new TChildPlacement(sub, PlacementStore::UserStore, "Aktuell", true))->Restore();
        sub->installEventFilter(form);
        FormAktuell = form;
    }
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(FormAktuell->parentWidget());
    if (sub) {
        sub->show();
        area->setActiveSubWindow(sub);
        sub->showMaximized();
    } else {
        FormAktuell->show();
    }
    return FormAktuell;
}
