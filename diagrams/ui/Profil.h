#pragma once
// The profile window: the user picks a diagram profile, creates and deletes profiles, and adds,
// edits and deletes their entries. It is made once at start-up, where the profile list is built,
// and shown modally from the main window's menu.
#include "tables/TableModel.h"
#include <QDialog>
#include <initializer_list>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class TStrHolder;
class DbfTable;

// The grid's view of the profile table: scales as whole numbers, the colour as a swatch, titles
// the language layer may replace.
class TProfileModel : public TableModel {
    Q_OBJECT
public:
    TProfileModel(DbfTable* table, QObject* parent);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value,
                       int role = Qt::EditRole) override;
    static constexpr int kFarbeColumn = 5;

private:
    QHash<int, QString> titles_;
};

class TFormProfile : public QDialog {
    Q_OBJECT
public:
    explicit TFormProfile(QWidget* parent = nullptr);
    ~TFormProfile() override;

    // Handlers, named as a reader of the description expects them.
    void FormCreate(); // builds the profile list; a table that cannot be opened is shown once
    void FormShow();
    void EditProfilChange(int index);
    void BtProfNeuClick();
    void BtLoeschClick();
    void BtNeuClick();
    void BtEditClick();
    void btDeleteClick();
    void dbsBtnFirstClick();
    void dbSBtnLastClick();
    void BtCloseClick();
    void BtHilfeClick();

    DbfTable* Table() const { return table_; }
    bool TableOpen() const;

    QToolButton* BtClose = nullptr;
    QToolButton* BtHilfe = nullptr;
    QLabel* Label1 = nullptr; // "Profil"
    QComboBox* EditProfil = nullptr;
    QPushButton* BtProfNeu = nullptr;
    QPushButton* BtLoesch = nullptr;
    QToolButton* dbsBtnFirst = nullptr;
    QToolButton* dbSBtnLast = nullptr;
    QToolButton* BtNeu = nullptr;
    QToolButton* BtEdit = nullptr;
    QToolButton* btDelete = nullptr;
    QTableView* dbGrid = nullptr;
    TStrHolder* T = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ToolRow;
    void BuildControls();
    QWidget* BuildTopBar();
    QBoxLayout* BuildEntryBar();
    QTableView* BuildGrid();
    // Makes the tool buttons of `rows` in order, each added to `row` and bound to its handler.
    void MakeToolButtons(QWidget* parent, QBoxLayout* row, std::initializer_list<ToolRow> rows);
    void SelectShown(const QString& name); // SelectProfile, the grid on the table's current row
    void SyncGrid();
    void UpdateButtons();
    template <typename F> void Guarded(F&& action);

    DbfTable* table_ = nullptr;
    TProfileModel* model_ = nullptr;
    bool restored_ = false; // the stored placement was applied
};

// The profile window of the run (made at start-up).
extern TFormProfile* FormProfile;
