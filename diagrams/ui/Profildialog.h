#pragma once
// The entry dialog of a diagram profile: measured value, scale, unit and colour of one entry.
// One dialog exists per EditProfileEntry call. It keeps German texts, or English ones when the
// program runs in another language; it is not translated from the language file.
#include "diagrams/Profile.h"
#include <QDialog>
#include <QLineEdit>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

// A numeric edit that shows its value as a whole number while it does not have the focus and
// keeps the value itself: an entry of 0,5 stays 0,5 unless the user types another number.
class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* parent = nullptr);
    double Value() const { return value_; }
    void SetValue(double value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowValue();
    double value_ = 0;
};

class TFormProfildialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormProfildialog(QWidget* parent = nullptr);

    // Fills the dialog from an entry, then updates the units and checks the scale.
    void SetEntry(const ProfileEntry& entry);
    // The entry as the dialog stands (Messwert from EditNr, the label from the list).
    ProfileEntry Entry() const;
    int Color() const { return color_; } // 0x00BBGGRR
    void SetColor(int farbe);

    void EditMesswertChange(int index);
    void BtFarbeClick();
    void UnitUpdate();
    void ScaleCheck();

    QLabel* Label1 = nullptr; // "Messwert"
    QComboBox* EditMesswert = nullptr;
    QLineEdit* EditNr = nullptr;
    QLabel* Label2 = nullptr; // "Skala von"
    TNumberEdit* EditMin = nullptr;
    QLabel* Labeleinh1 = nullptr;
    QLabel* Label3 = nullptr; // "Skala bis"
    TNumberEdit* EditMax = nullptr;
    QLabel* Labeleinh2 = nullptr;
    QLabel* Label4 = nullptr; // "Farbe"
    QFrame* Shapecolor = nullptr;
    QPushButton* BtFarbe = nullptr;
    QPushButton* BtOk = nullptr;
    QPushButton* BtAbbruch = nullptr;

private:
    int color_ = 0;
};

// Edits the current row of the profile table in the entry dialog and writes it back when the user
// confirms; true when the row was written.
bool EditProfileEntry(DbfTable& table, QWidget* parent = nullptr);
