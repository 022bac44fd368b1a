/*
 * Builds, lays out and shows the program's own borderless message dialog. The constructor puts the
 * message label, three hidden icons and three hidden buttons on a gradient panel, and wires "Ja"
 * and "OK" to accept and "Nein" to reject. Prepare sets the texts for the language in force, sizes
 * the label, shows the icon and buttons that fit the kind, and fixes the dialog to the panel's
 * size. Execute centres the dialog and runs it modally. Run chains these: the open modal window or
 * the top-level window named "FormMain" becomes the parent, and the dialog is centred over
 * "FormMain".
 */
#include "app/ui/Dialogs.h"
#include "app/Global.h"
#include "language/Language.h"
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Button face at the top running into the highlight colour at the bottom, in 64 bands, with a
// single outer border and a lowered bevel inside it.
class GradientPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor top = palette().color(QPalette::Button);
        const QColor bottom = palette().color(QPalette::Highlight);
        const int steps = 64;
        const int h = height();
        // Band i covers rows h*i/64 up to h*(i+1)/64, so the bands cover the full height with no
        // gaps, whatever the height. For h = 100, band 0 is row 0 and band 1 is rows 1 and 2.
        // Colour i is top + (bottom - top) * i / 63, so band 0 is exactly the button colour and
        // band 63 exactly the highlight.
        for (int i = 0; i < steps; ++i) {
            const int y0 = h * i / steps;
            const int y1 = h * (i + 1) / steps;
            const auto mix = [&](int a, int b) { return a + (b - a) * i / (steps - 1); };
            p.fillRect(0, y0, width(), y1 - y0,
                       QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                              mix(top.blue(), bottom.blue())));
        }
        // The outer border is one pixel wide in the text colour. Inside it, dark lines on the top
        // and left edges at inset 2 and light lines on the bottom and right at inset 3 make the
        // bevel look lowered.
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(0, 0, width() - 1, height() - 1);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(2, 2, width() - 3, 2);
        p.drawLine(2, 2, 2, height() - 3);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(3, height() - 3, width() - 3, height() - 3);
        p.drawLine(width() - 3, 3, width() - 3, height() - 3);
    }
};

// All three icons share one spot at 12,16. They start hidden, and Prepare shows only the one that
// matches the kind.
QLabel* MakeIcon(QWidget* parent, const char* name, QStyle::StandardPixmap which) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    l->setGeometry(12, 16, 32, 32);
    l->hide();
    return l;
}

// The buttons are 75 by 30 pixels and start hidden. Prepare centres them using this width.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->resize(75, 30);
    b->hide();
    return b;
}

} // namespace

TFormDialogs::TFormDialogs(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("FormDialogs");
    setWindowTitle("Fehler");
    Panel1 = new GradientPanel(this);
    Panel1->setObjectName("Panel1");
    LabelText = new QLabel(Panel1);
    LabelText->setObjectName("LabelText");
    QFont f("Arial Narrow");
    f.setPixelSize(15);
    f.setBold(true);
    LabelText->setFont(f);
    // Plain text, so markup in a message is shown as it is written.
    LabelText->setTextFormat(Qt::PlainText);
    LabelText->move(54, 20);
    ImageError = MakeIcon(Panel1, "ImageError", QStyle::SP_MessageBoxCritical);
    ImageInfo = MakeIcon(Panel1, "ImageInfo", QStyle::SP_MessageBoxInformation);
    ImageQuestion = MakeIcon(Panel1, "ImageQuestion", QStyle::SP_MessageBoxQuestion);
    BtNein = MakeButton(Panel1, "BtNein", "&Nein");
    BtJa = MakeButton(Panel1, "BtJa", "&Ja");
    BtOk = MakeButton(Panel1, "BtOk", "&OK");
    connect(BtNein, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtJa, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormDialogs::Prepare(Kind kind, const QString& text) {
    // Like the other message boxes, the dialog speaks the language in force, not the language
    // file's: a German file with the setting ENGLISH still gives English buttons.
    const bool english = EnglishInForce();
    setWindowTitle(english ? QStringLiteral("Error") : QStringLiteral("Fehler"));
    BtJa->setText(english ? QStringLiteral("&Yes") : QStringLiteral("&Ja"));
    BtNein->setText(english ? QStringLiteral("&No") : QStringLiteral("&Nein"));
    LabelText->setText(text);
    // Wrapping is switched off first so that adjustSize measures the message as one line, even
    // when an earlier Prepare call turned wrapping on.
    LabelText->setWordWrap(false);
    LabelText->adjustSize();
    // A message wider than the screen would push the buttons out of reach: wrap it instead.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The limit is the available width minus 120: 1800 on a screen 1920 wide, or 1200 when there
    // is no screen. A wrapped label keeps that width and takes the height it needs to show every
    // line.
    const int maxLabel = screen ? screen->availableGeometry().width() - 120 : 1200;
    if (LabelText->width() > maxLabel) {
        LabelText->setWordWrap(true);
        LabelText->resize(maxLabel, LabelText->heightForWidth(maxLabel));
    }
    const int labelBottom = LabelText->y() + LabelText->height();
    // The panel is at least 200 wide; otherwise it ends 20 pixels past the label. A label 300 wide
    // at x 54 gives a panel width of 374.
    const int panelWidth = std::max(200, LabelText->x() + LabelText->width() + 20);
    int panelHeight = 0;
    if (kind == Question) {
        BtOk->hide();
        BtJa->show();
        BtNein->show();
        // Half the width of the pair plus the 20-pixel gap is (75 + 75 + 20) / 2 = 85. With a
        // panel 374 wide, "Ja" goes to x 102 and "Nein" to x 197, so the pair is centred.
        const int half = (BtJa->width() + BtNein->width() + 20) / 2;
        BtJa->move(panelWidth / 2 - half, labelBottom + 20);
        BtNein->move(BtJa->x() + BtJa->width() + 20, labelBottom + 20);
        BtJa->setDefault(true);
        BtJa->setFocus();
        panelHeight = BtNein->y() + BtNein->height() + 20;
    } else {
        BtJa->hide();
        BtNein->hide();
        BtOk->show();
        BtOk->move((panelWidth - BtOk->width()) / 2, labelBottom + 20);
        BtOk->setDefault(true);
        BtOk->setFocus();
        panelHeight = BtOk->y() + BtOk->height() + 20;
    }
    ImageError->setVisible(kind == Error);
    ImageInfo->setVisible(kind == Info);
    ImageQuestion->setVisible(kind == Question);
    Panel1->setGeometry(0, 0, panelWidth, panelHeight);
    // A fixed size matching the panel keeps the frameless dialog exactly as large as its content.
    setFixedSize(panelWidth, panelHeight);
}

bool TFormDialogs::Execute(QWidget* over) {
    // The dialog is centred over the window's frame when that window is shown; otherwise it is
    // centred over the primary screen's available area.
    QRect area = over && over->isVisible() ? over->frameGeometry() : QRect();
    if (area.isEmpty() && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    // Escape rejects the dialog, so it returns false even on an OK-only dialog.
    return exec() == QDialog::Accepted;
}

bool TFormDialogs::Run(Kind kind, const QString& text) {
    QWidget* main = nullptr;
    // If several top-level windows are named "FormMain", the last one found is used.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormMain") main = w;
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : main;
    // The dialog lives on the stack and is destroyed when Run returns.
    TFormDialogs dialog(parent);
    dialog.Prepare(kind, text);
    return dialog.Execute(main);
}
