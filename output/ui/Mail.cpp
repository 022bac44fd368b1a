/*
 * Builds and runs the mail assistant window: a fixed-height panel with close and send buttons and
 * the sender, recipient and subject fields sits above a monospaced, unwrapped text editor.
 * MailOutput fills a fresh window from an output's rows and, depending on its mode, shows the
 * window modally or sends at once through Send. Send joins the editor's lines with CR LF and hands
 * them to SendMail with an "SMTP:" address. While BtSendenClick waits for SendMail, sending_ makes
 * done refuse to close; otherwise done stores the window's placement under "Mail". An event filter
 * on the panel keeps the fields stretched to its right edge.
 */
#include "Mail.h"
#include "app/Global.h"
#include "app/ui/Desktop.h"
#include "output/Mail.h"
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Positions on the panel above the text, in pixels.
constexpr int kFieldLeft = 70;
// Space left free between the right end of the fields and the panel's edge; PanelResize subtracts
// it from the panel width.
constexpr int kRightGap = 20;
// The lowest field starts at 100 and is 22 high, so it ends at 122, inside the 128 pixels.
constexpr int kPanelHeight = 128;
} // namespace

TFormMail::TFormMail(QWidget* parent) : QDialog(parent) {
    setObjectName("FormMail");
    SetHelpTopic(this, "Mail");
    setWindowTitle("Mail Assistent");
    // MailOutput keeps the window on its stack, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    Panel = new QWidget(this);
    Panel->setObjectName("Panel1");
    Panel->setFixedHeight(kPanelHeight);

    RxSpExit = new QToolButton(Panel);
    RxSpExit->setObjectName("RxSpExit");
    RxSpExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    RxSpExit->setIconSize(QSize(22, 22));
    RxSpExit->setToolTip("Schließen ohne zu senden");
    RxSpExit->setAutoRaise(true);
    RxSpExit->setGeometry(8, 8, 34, 34);

    BtSenden = new QPushButton("SENDEN", Panel);
    BtSenden->setObjectName("BtSenden");
    BtSenden->setGeometry(kFieldLeft, 8, 110, 34);
    QFont bold = BtSenden->font();
    bold.setBold(true);
    BtSenden->setFont(bold);
    BtSenden->setAutoDefault(false);

    auto caption = [this](const char* name, const char* text, int top) {
        auto* l = new QLabel(text, Panel);
        l->setObjectName(name);
        // Captions are kFieldLeft - 12 = 58 pixels wide, from x 8 to 66, leaving 4 pixels before
        // the fields at 70.
        l->setGeometry(8, top, kFieldLeft - 12, 24);
    };
    caption("Label1", "Absender", 52);
    caption("Label2", "Ziel", 76);
    caption("Label3", "Betreff", 100);

    LabelAbsender = new QLabel("-", Panel);
    LabelAbsender->setObjectName("LabelAbsender");
    LabelAbsender->setGeometry(kFieldLeft, 52, 300, 24);
    LabelAbsender->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelAbsender->setTextFormat(Qt::PlainText);

    EditZiel = new QLineEdit(Panel);
    EditZiel->setObjectName("EditZiel");
    EditZiel->setGeometry(kFieldLeft, 76, 300, 22);
    EditBetreff = new QLineEdit(Panel);
    EditBetreff->setObjectName("EditBetreff");
    EditBetreff->setGeometry(kFieldLeft, 100, 300, 22);

    memotext = new QPlainTextEdit(this);
    memotext->setObjectName("memotext");
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(10);
    // When no fixed-pitch font matches the requested family, the system's fixed font is used, so
    // every character keeps the same width.
    if (!QFontInfo(mono).fixedPitch()) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memotext->setFont(mono);
    memotext->setLineWrapMode(QPlainTextEdit::NoWrap);
    memotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel);
    layout->addWidget(memotext, 1);

    Panel->installEventFilter(this);
    connect(BtSenden, &QPushButton::clicked, this, &TFormMail::BtSendenClick);
    connect(RxSpExit, &QToolButton::clicked, this, &TFormMail::RxSpExitClick);

    // 500 x 400 centred on the screen, unless the last placement is remembered.
    resize(500, 400);
    // State 2 is what done writes for a maximized window; the normal rectangle is set first, so
    // leaving the maximized state returns to it.
    if (const auto p = ReadPlacement(PlacementStore::UserStore, "Mail"); p && p->rect.isValid()) {
        setGeometry(p->rect);
        if (p->state == 2) setWindowState(Qt::WindowMaximized);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    // Sets the field widths now, before any Resize event reaches the filter.
    PanelResize();
}

QString TFormMail::NoteText() const {
    const QString text = memotext->toPlainText();
    // An empty editor gives an empty note rather than a lone CR LF.
    if (text.isEmpty()) return {};
    QString note;
    // Every line, the last one included, gets CR LF: "a\nb" becomes "a\r\nb\r\n".
    for (const QString& line : text.split(QLatin1Char('\n')))
        note += line + QLatin1String("\r\n");
    return note;
}

int TFormMail::Send(bool skipDialog) {
    // The recipient is trimmed before the prefix; the sender is the label text as MailOutput set
    // it.
    return SendMail(EditBetreff->text(), NoteText(), skipDialog,
                    QStringLiteral("SMTP:") + EditZiel->text().trimmed(), LabelAbsender->text());
}

void TFormMail::BtSendenClick() {
    // The mail program may take a while and the window keeps processing events meanwhile: a
    // second press must not send the mail twice.
    BtSenden->setEnabled(false);
    RxSpExit->setEnabled(false);
    sending_ = true;
    // Passes true for skipDialog.
    const int result = Send(true);
    sending_ = false;
    BtSenden->setEnabled(true);
    RxSpExit->setEnabled(true);
    // A failed send keeps the window open, so that an edited text is not lost and a corrected
    // address can be sent.
    if (result == MailSent) accept();
}

void TFormMail::RxSpExitClick() {
    reject();
}

bool TFormMail::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel && event->type() == QEvent::Resize) PanelResize();
    return QDialog::eventFilter(watched, event);
}

void TFormMail::PanelResize() {
    for (QWidget* edit : {static_cast<QWidget*>(EditZiel), static_cast<QWidget*>(EditBetreff)})
        edit->resize(std::max(40, Panel->width() - edit->x() - kRightGap), edit->height());
    LabelAbsender->resize(std::max(40, Panel->width() - LabelAbsender->x() - kRightGap),
                          LabelAbsender->height());
}

void TFormMail::done(int result) {
    // Escape or the close box while the mail program runs: the window waits for its answer,
    // so that a failed send still finds the text to send again.
    if (sending_) return;
    Placement p;
    // When maximized, the normal geometry is stored, so the next window opens at its unmaximized
    // size and state 2 maximizes it again.
    p.rect = isMaximized() ? normalGeometry() : geometry();
    p.state = isMaximized() ? 2 : 0;
    // An invalid rectangle is not stored, so the constructor falls back to centring.
    if (p.rect.isValid()) WritePlacement(PlacementStore::UserStore, "Mail", p);
    QDialog::done(result);
}

void MailOutput(int mode, const QString& sender, const QString& address, const QStringList& rows,
                const QString& subject) {
    // Modes 5 and above neither show nor send anything.
    if (mode >= 5) return;
    // A fresh window for every mailing; nothing of it is kept.
    TFormMail form;
    form.EditBetreff->setText(subject);
    form.EditZiel->setText(address);
    form.LabelAbsender->setText(sender);
    form.memotext->setPlainText(rows.join(QLatin1Char('\n')));
    // Modes up to 2 show the window and wait for it; mode 4 sends with skipDialog true, mode 3
    // with false.
    if (mode <= 2)
        form.exec();
    else
        form.Send(mode == 4);
}
