#pragma once
// The printer set-up ("Drucker Setup"): KURIM's own dialog. It opens at once; a worker thread asks
// the print system for its printers, their options and the default printer, and fills the
// dialog when the answer comes. A print server that does not answer is named within the print
// system's time limit, and printing into a PDF file can be chosen all the same.
#include "output/ui/Printer.h"
#include <QDialog>
#include <memory>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

class TFormPrinterSetup : public QDialog {
public:
    // `copies` and `landscape` are the output window's; the dialog offers them with the printer.
    TFormPrinterSetup(std::shared_ptr<PrintSystem> system, const PrinterChoice& choice, int copies,
                      bool landscape, QWidget* parent = nullptr);

    PrinterChoice Choice() const;
    int Copies() const;
    bool Landscape() const;
    bool Asking() const { return asking_; } // the print system has not answered yet

    QLabel* LabelStatus = nullptr;
    QComboBox* EditDrucker = nullptr;
    QLineEdit* EditDatei = nullptr;
    QToolButton* BtDatei = nullptr;
    QComboBox* EditPapier = nullptr;
    QComboBox* EditSeiten = nullptr;
    QComboBox* EditFarbe = nullptr;
    QRadioButton* RbHoch = nullptr;
    QRadioButton* RbQuer = nullptr;
    QSpinBox* EditKopien = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void Answered(const std::optional<PrinterList>& list);
    void PrinterChanged();
    void ChooseFile();
    void UpdateOk();
    const PrinterDescription* Selected() const;

    PrinterChoice choice_;
    PrinterList list_;
    bool asking_ = true;
};

// Readable names of the print system's keywords, for the set-up's lists.
QString MediaText(const QString& keyword);
QString SidesText(const QString& keyword);
QString ColorModeText(const QString& keyword);
