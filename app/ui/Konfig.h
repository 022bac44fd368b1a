#pragma once
// The configuration dialog: on its first page data folder, O2 activity limit, mg/m³ display
// and O2 reference; on its page "Email" the mail programs and the PDF mail settings.
#include "output/Mail.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTabWidget;
class QDoubleSpinBox;
class QGroupBox;
class QLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class TStrHolder;

class TFormKonfig : public QDialog {
    Q_OBJECT
public:
    explicit TFormKonfig(QWidget* parent = nullptr);

    // `mail` is the section "Mail" of Kurim.ini as it stands.
    void FillFromSettings(const MailSettings& mail = ReadMailSettings());
    bool DiffersFromSettings(const MailSettings& mail = ReadMailSettings()) const;
    void StoreIntoSettings(); // the fields into Settings (without saving)
    MailSettings MailFields() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabAllgemein = nullptr;
    QWidget* TabEmail = nullptr;
    QLineEdit* EditDatendir = nullptr;
    QToolButton* BtDatendir = nullptr;
    QDoubleSpinBox* EditO2 = nullptr;
    QCheckBox* CB_mg = nullptr;
    QCheckBox* CBBezug = nullptr;
    QDoubleSpinBox* EditBezugO2 = nullptr;
    QCheckBox* CBbonus = nullptr;
    QLineEdit* EditSendCommand = nullptr;
    QLineEdit* EditComposeCommand = nullptr;
    QSpinBox* EditTimeout = nullptr;
    QLineEdit* EditRecipient = nullptr;
    QLineEdit* EditSender = nullptr;
    QComboBox* CBPdfMode = nullptr; // item 0 compose, item 1 send
    QPushButton* BtHilfe = nullptr;
    QPushButton* BtClose = nullptr;
    TStrHolder* StrHolder1 = nullptr;

    // Closing is refused, with the text a mailing would give, while the recipient or the
    // sender is one that every mailing would refuse.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* BuildFolderGroup();   // the data folder
    QGroupBox* BuildActivityGroup(); // the O2 activity limit of "Nur Betrieb"
    QGroupBox* BuildUnitGroup();     // mg/m³, O2 reference and bonus
    QLayout* BuildButtons();
    void BuildMailPage();
    void PickFolder();
};

// "Programmkonfiguration": refused while other windows are open; asks before it saves, and only
// when something changed on either page.
void ConfigurationCommand();
