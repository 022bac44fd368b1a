/*
 * Builds a modal dialog that edits one diagram profile entry: a list of measured values with the
 * chosen number beside it, two number fields for the scale, unit labels and a colour swatch.
 * SetEntry fills the widgets from a ProfileEntry, then takes the unit from the list position and
 * fills a 0 to 0 scale with defaults. Entry reads the widgets back. EditProfileEntry ties the
 * dialog to a table: it reads the current row, runs the dialog and writes the entry only on OK.
 * TNumberEdit keeps a double apart from its text, so the text shown can differ from the value
 * stored.
 */
#include "diagrams/ui/Profildialog.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "language/ui/Translate.h"
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// The value starts at 0, and ShowValue at the end gives the field its first text.
TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight);
    // A number with a comma or a point; the whole value is typed, not only whole numbers. The
    // scale fields of the profile table hold ten digits and three decimals with a sign: more is
    // refused while typing, not stored as an empty field or rounded away after OK.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]{0,10}([.,][0-9]{0,3})?")), this));
    // Each user edit parses the typed text into value_ at once. setText does not emit textEdited,
    // so ShowValue and SetValue never feed back into value_.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { value_ = ReadNumber(text); });
    ShowValue();
}

void TNumberEdit::SetValue(double value) {
    value_ = value;
    ShowValue();
}

// The text is only derived from value_ and never read back. With focus it shows up to 15
// significant digits with a comma, so 2.5 shows as 2,5 and 3 as 3. Without focus it shows
// FormatFixed's text with both arguments 0.
void TNumberEdit::ShowValue() {
    if (hasFocus()) // the whole value while it is edited
        setText(QString::number(value_, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
    else
        setText(FormatFixed(0, 0, value_));
}

// The base handler runs first, and hasFocus() already reports the new state, so ShowValue picks
// the editing form here and the unfocused form on leaving.
void TNumberEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    ShowValue();
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    ShowValue();
}

TFormProfildialog::TFormProfildialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FormProfildialog");
    SetHelpTopic(this, "Profil");
    setWindowTitle("Diagrammprofil");
    setModal(true);

    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    Label1 = label("Label1", "Messwert");
    EditMesswert = new QComboBox(this);
    EditMesswert->setObjectName("EditMesswert");
    for (int i = 0; i < kProfileValueCount; ++i)
        EditMesswert->addItem(ProfileValueText(i));
    EditMesswert->setMaxVisibleItems(kProfileValueCount);
    EditMesswert->setMinimumWidth(120);
    EditNr = new QLineEdit(this);
    EditNr->setObjectName("EditNr");
    // Only SetEntry and EditMesswertChange write this field, and Entry takes Messwert from it, so
    // it is kept out of user input.
    EditNr->setReadOnly(true);
    EditNr->setFocusPolicy(Qt::NoFocus);
    EditNr->setAlignment(Qt::AlignRight);
    EditNr->setFixedWidth(44);

    Label2 = label("Label2", "Skala von");
    EditMin = new TNumberEdit(this);
    EditMin->setObjectName("EditMin");
    Labeleinh1 = label("Labeleinh1", QString());
    Label3 = label("Label3", "Skala bis");
    EditMax = new TNumberEdit(this);
    EditMax->setObjectName("EditMax");
    Labeleinh2 = label("Labeleinh2", QString());
    Label1->setBuddy(EditMesswert);
    Label2->setBuddy(EditMin);
    Label3->setBuddy(EditMax);
    for (QLabel* unit : {Labeleinh1, Labeleinh2})
        unit->setMinimumWidth(44);

    Label4 = label("Label4", "Farbe");
    Shapecolor = new QFrame(this);
    Shapecolor->setObjectName("Shapecolor");
    Shapecolor->setFrameShape(QFrame::Box);
    Shapecolor->setAutoFillBackground(true);
    Shapecolor->setFixedSize(64, 24);
    BtFarbe = new QPushButton("...", this);
    BtFarbe->setObjectName("BtFarbe");
    BtFarbe->setFixedWidth(36);
    BtFarbe->setAutoDefault(false); // Return confirms the dialog, it does not open the colours

    BtOk = new QPushButton("OK", this);
    BtOk->setObjectName("BtOk");
    BtOk->setDefault(true);
    BtAbbruch = new QPushButton("Abbruch", this);
    BtAbbruch->setObjectName("BtAbbruch");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(EditMesswert, 0, 1);
    grid->addWidget(EditNr, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(EditMin, 1, 1);
    grid->addWidget(Labeleinh1, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(EditMax, 2, 1);
    grid->addWidget(Labeleinh2, 2, 2);
    grid->addWidget(Label4, 3, 0);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(Shapecolor);
    colorRow->addWidget(BtFarbe);
    colorRow->addStretch(1);
    grid->addLayout(colorRow, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtOk);
    buttons->addWidget(BtAbbruch);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(16, 16, 16, 12);
    all->addLayout(grid);
    all->addSpacing(12);
    all->addLayout(buttons);
    // The dialog cannot be resized; its size is what the layout asks for with the texts set so
    // far.
    setFixedSize(sizeHint());

    // The texts follow the language in force when the dialog is made.
    if (!GermanLanguage) {
        setWindowTitle("Diagram profile");
        Label1->setText("Value");
        Label2->setText("From");
        Label3->setText("To");
        Label4->setText("Color");
        BtAbbruch->setText("Cancel");
    }

    connect(EditMesswert, &QComboBox::activated, this, &TFormProfildialog::EditMesswertChange);
    connect(BtFarbe, &QPushButton::clicked, this, &TFormProfildialog::BtFarbeClick);
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtAbbruch, &QPushButton::clicked, this, &QDialog::reject);
    SetColor(0);
}

// Only the low 24 bits are kept, so 0x7F0000FF is stored as 0x0000FF. The swatch shows
// ProfileColor's conversion through the Window role, which autoFillBackground paints.
void TFormProfildialog::SetColor(int farbe) {
    color_ = farbe & 0xFFFFFF;
    QPalette pal = Shapecolor->palette();
    pal.setColor(QPalette::Window, ProfileColor(color_));
    Shapecolor->setPalette(pal);
}

void TFormProfildialog::SetEntry(const ProfileEntry& e) {
    // EditNr keeps the raw number even when it is outside the list, so Entry gives it back
    // unchanged while Bezeichnung comes out empty.
    EditNr->setText(QString::number(e.Messwert));
    // A number outside the list selects nothing.
    EditMesswert->setCurrentIndex(e.Messwert >= 0 && e.Messwert < kProfileValueCount ? e.Messwert
                                                                                     : -1);
    EditMin->SetValue(e.Von);
    EditMax->SetValue(e.Bis);
    Labeleinh1->setText(e.Einheit);
    Labeleinh2->setText(e.Einheit);
    SetColor(e.Farbe);
    // UnitUpdate replaces the entry's unit with the unit of the list position, or with an empty
    // text when nothing is selected.
    UnitUpdate();
    ScaleCheck();
}

ProfileEntry TFormProfildialog::Entry() const {
    ProfileEntry e;
    e.Messwert = ReadInt(EditNr->text());
    e.Bezeichnung = EditMesswert->currentIndex() >= 0 ? EditMesswert->currentText() : QString();
    e.Von = EditMin->Value();
    e.Bis = EditMax->Value();
    e.Einheit = Labeleinh1->text();
    e.Farbe = color_;
    return e;
}

void TFormProfildialog::UnitUpdate() {
    const int i = EditMesswert->currentIndex();
    const QString unit = i >= 0 && i < kProfileValueCount ? UnitText(i) : QString();
    Labeleinh1->setText(unit);
    Labeleinh2->setText(unit);
}

void TFormProfildialog::ScaleCheck() {
    double von = 0, bis = 0;
    // A scale of 0 to 0 counts as unset. DefaultScale fills it for the chosen value, and nothing
    // changes when it returns false.
    if (EditMin->Value() == 0 && EditMax->Value() == 0 &&
        DefaultScale(EditMesswert->currentIndex(), von, bis)) {
        EditMin->SetValue(von);
        EditMax->SetValue(bis);
    }
    // Reversed ends are swapped, so 100 to 20 becomes 20 to 100; equal ends stay.
    if (EditMin->Value() > EditMax->Value()) {
        const double low = EditMax->Value();
        EditMax->SetValue(EditMin->Value());
        EditMin->SetValue(low);
    }
}

// activated fires only on a user choice. The index replaces the number in EditNr. A scale already
// set is kept, because ScaleCheck only fills a 0 to 0 scale.
void TFormProfildialog::EditMesswertChange(int index) {
    EditNr->setText(QString::number(index));
    UnitUpdate();
    ScaleCheck();
}

void TFormProfildialog::BtFarbeClick() {
    // The request carries the dialog's title and the current colour as QColor's "#rrggbb" name.
    DialogRequest r{DialogKind::Color, {}, windowTitle(), {}, {}, ProfileColor(color_).name()};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted) return;
    // A cancel, or a text QColor cannot parse, leaves the colour as it was. ProfileFarbe turns the
    // chosen colour back into the stored number.
    const QColor c = QColor::fromString(a.text);
    if (c.isValid()) SetColor(ProfileFarbe(c));
}

bool EditProfileEntry(DbfTable& table, QWidget* parent) {
    // With no current record, the dialog opens only when the table is not in Browse state;
    // otherwise false is returned without a dialog.
    if (table.CurrentRecord() < 0 && table.EditState() == DbfTable::State::Browse) return false;
    TFormProfildialog dialog(parent);
    dialog.SetEntry(CurrentProfileEntry(table));
    if (dialog.exec() != QDialog::Accepted) return false;
    WriteProfileEntry(table, dialog.Entry());
    return true;
}
