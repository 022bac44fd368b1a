#include "app/ui/PrintChild.h"
#include "diagrams/DiagramReport.h"
#include "diagrams/ui/Diagramm.h"
#include "tables/MeasurementTable.h"
#include "tables/ui/Daten.h"
#include <QComboBox>

namespace {

// The page on the screen: the window's profile, time scale and page, and the mixed-units flag
// of its last drawing. The report reads the window's table file afresh, read-only, as a drawing
// does.
void PrintDiagramWindow(TFormDiagramm* form) {
    DiagramReportPage page;
    page.title = form->TableFileName;
    page.profile = form->EditProfil->currentText();
    page.timeScale = form->TimeScaleIndex();
    page.page = form->Page();
    page.mixedUnits = form->MixedUnits();
    // No time scale chosen (or one beyond the list): the window selects the first, as it does
    // for a drawing.
    if (form->EditZeit->currentIndex() != page.timeScale)
        form->EditZeit->setCurrentIndex(page.timeScale);
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(ResolveTablePath(form->TablePath));
    PrintDiagram(table, page);
}

} // namespace

void PrintChildWindow(QWidget* child) {
    if (auto* table = qobject_cast<TFormdaten*>(child))
        table->PrintReport();
    else if (auto* diagram = qobject_cast<TFormDiagramm*>(child))
        PrintDiagramWindow(diagram);
}
