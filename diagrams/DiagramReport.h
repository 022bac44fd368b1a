#pragma once
// The diagram report: the page of the diagram window that is on the screen, as a print script
// laid out in millimetres on a landscape sheet. The plot area runs from 30 to 130 mm down and
// to 260 mm across; each labelled entry takes a 10 mm scale at its left with eleven ticks from
// Von to Bis. The same profile, time scale, page, effective scales and table rows as the window.
#include "diagrams/Diagram.h"
#include "tables/TableReport.h"
#include <QString>

// What the diagram window shows: its choices and the result of its last drawing.
struct DiagramReportPage {
    QString title;           // the table's file name as the window shows it
    QString profile;         // the profile chosen (capitals, umlauts spelled out)
    int timeScale = 0;       // position chosen in the time-scale list (none or beyond: the first)
    int page = 1;            // the page number, rounded
    bool mixedUnits = false; // set by the window's last drawing
};

// The warning the report prints for mixed units; German whatever the interface language.
QString DiagramReportWarning();

// Writes the report's lines to `sink`: the header, the warning, then (the profile read from
// ProgramFolder's Profile.ADT, or `profilePath`) the scales, the grid with the time axis and the
// curves read from `table`. A table or profile error ends the report with a TableError; the
// lines handed over before stay handed over.
void WriteDiagramReport(DbfTable& table, const DiagramReportPage& page, const ScriptSink& sink,
                        const QString& profilePath = QString());

// The report as the print button runs it: ClearOutput, the lines into the output document,
// ShowOutput.
void PrintDiagram(DbfTable& table, const DiagramReportPage& page);

// The mixed-units flag a drawing of that page sets in the window's picture (kurim-cli, which has
// no window to take it from).
bool DrawingMixedUnits(DbfTable& table, const DiagramReportPage& page,
                       const QString& profilePath = QString());
