#include "tables/TableReport.h"
#include "app/Utils.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/PrintSystem.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"
#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Suspends the table's bound views for the scan and leaves the table on its first row, whether
// the scan ends normally or by a table error.
class ScanGuard {
public:
    explicit ScanGuard(DbfTable& table) : table_(table) { table_.DisableControls(); }
    ~ScanGuard() {
        try {
            if (table_.IsOpen()) table_.First();
        } catch (const TableError&) {
            // The error that ended the scan is the one the user sees.
        }
        table_.EnableControls();
    }
    ScanGuard(const ScanGuard&) = delete;
    ScanGuard& operator=(const ScanGuard&) = delete;

private:
    DbfTable& table_;
};

// A numeric cell of the body: the field (-1 when the table lacks it) and its decimals.
struct Cell {
    int field;
    int decimals;
};

int FieldOrNone(const DbfTable& table, const char* name) {
    return table.IsOpen() ? table.FindField(QString::fromLatin1(name)) : -1;
}

// The row number's cell. A right-aligned text ends 1 mm before the cell's right edge and is
// clipped at its left edge, so the 7-mm cell has 6 mm for the number, less a little for the
// rounding of the printer's pixels. Arial's digits are all 0.556 em wide (the minus sign is
// narrower). A number that does not fit at the body's 8 pt is written at the largest size at
// which it fits: the framed cell first, empty, at 8 pt (a smaller font would shorten its frame),
// then the number over it without frames between a font line of its size and one of 8 pt.
void NumberCell(const ScriptSink& sink, const QString& number) {
    constexpr double kRoom = 5.9;                          // mm
    constexpr double kDigitMmPerPoint = 0.556 * 25.4 / 72; // mm per point of font size
    constexpr int kBodyPoints = 8;
    const double perPoint = double(number.size()) * kDigitMmPerPoint;
    if (number.isEmpty() || perPoint * kBodyPoints <= kRoom) {
        sink("TR007" + number);
        return;
    }
    const int points = std::max(1, int(kRoom / perPoint));
    sink(QStringLiteral("TR007"));
    sink(QStringLiteral("X-7"));
    sink(QStringLiteral("TD"));
    sink("ZE" + QString::number(points).rightJustified(3, QLatin1Char('0')) + "   Arial");
    sink("TR007" + number);
    sink(QStringLiteral("ZE008   Arial"));
    sink(QStringLiteral("TDLROU"));
}

} // namespace

bool WriteTableReport(DbfTable& table, int version, const QString& title,
                      const TableReportTexts& texts, const ScriptSink& sink) {
    ScanGuard guard(table);
    table.First(); // a table that is not open ends the report here with the layer's error

    const RowUnits reference = UnitsOfRow(table, version);

    for (const char* line : {"ORL", "ML020", "H+", "ZE012   Arial"})
        sink(QString::fromLatin1(line));
    sink("T+" + title);
    sink(QStringLiteral("NL"));
    sink(QStringLiteral("ZE008i  Arial"));
    sink("TR007" + texts.number);
    sink("TL030" + texts.time);
    sink("TR015" + texts.duration);
    for (const char* name : {"O2", "CO2", "CO", "NO", "SO2", "NO2", "NOx"})
        sink("TR015" + QString::fromLatin1(name));
    sink("TR015" + texts.airTemperature);
    sink("TR015" + texts.gasTemperature);
    for (const char* name : {"P", "Lambda", "Eta", "Qa"})
        sink("TR015" + QString::fromLatin1(name));
    sink(QStringLiteral("NL"));
    for (const char* line : {"TR007", "TL030", "TR015/s", "TR015/Vol%", "TR015/Vol%"})
        sink(QString::fromLatin1(line));
    for (int i = 0; i < 5; ++i)
        sink("TR015/" + reference.unit);
    for (const QString& line :
         {QStringLiteral("TR015/°C"), QStringLiteral("TR015/°C"), QStringLiteral("TR015/hPa"),
          QStringLiteral("TR015"), QStringLiteral("TR015/%"), QStringLiteral("TR015/%"),
          QStringLiteral("NL"), QStringLiteral("H-"), QStringLiteral("ZE008   Arial"),
          QStringLiteral("TDLROU")})
        sink(line);

    // Fields looked up once; a field the table lacks gives bare cells. QA counts from version 2.
    const int number = FieldOrNone(table, "NUMMER");
    const int time = FieldOrNone(table, "ZEIT");
    std::vector<Cell> cells{{FieldOrNone(table, "DAUER"), 0}};
    for (const ValueColumn& c : MeasurementValueColumns) {
        const bool used = QLatin1String(c.field) != QLatin1String("QA") || version >= 2;
        cells.push_back({used ? FieldOrNone(table, c.field) : -1, c.decimals});
    }

    // The units of a row as UnitsOfRow reads them, with the fields looked up once.
    const int unitField = version >= 3 ? FieldOrNone(table, "EinheitTox") : -1;
    const int bezugField = version >= 4 ? FieldOrNone(table, "BezugO2") : -1;
    auto unitsDiffer = [&] {
        return (unitField >= 0 && table.AsText(unitField).trimmed() != reference.unit) ||
               (bezugField >= 0 && table.DisplayText(bezugField) != reference.bezugO2);
    };

    bool mixed = false;
    const QString bareCell = QStringLiteral("TR015");
    for (; !table.Eof(); table.Next()) {
        NumberCell(sink, number >= 0 && !table.IsNull(number)
                             ? FormatFixed(0, 0, table.AsDouble(number))
                             : QString());
        sink("TL030" + (time >= 0 ? table.AsText(time) : QString()));
        for (const Cell& c : cells)
            sink(c.field >= 0 && !table.IsNull(c.field)
                     ? bareCell + FormatFixed(0, c.decimals, table.AsDouble(c.field))
                     : bareCell);
        sink(QStringLiteral("NL"));
        if (!mixed && unitsDiffer()) mixed = true;
    }
    return mixed;
}

QString TableMixedUnitsMessage(bool german) {
    return german ? QStringLiteral("ACHTUNG : In der Datei befinden sich gemischte Einheiten "
                                   "ppm,mg, mg bezogen")
                  : QStringLiteral("ATTENTION : Mixed Units in file, ppm,mg, mg referenced");
}

void PrintTableReport(DbfTable& table, int version, const QString& title,
                      const TableReportTexts& texts, bool german,
                      const std::function<void()>& afterReading) {
    // One report at a time: the window goes on while the rows are read, and a second press of
    // the print button would start a second report inside the first.
    static bool collecting = false;
    if (collecting) return;
    SetReportTable(table.FilePath()); // names the PDF of a mailing
    ClearOutput();
    bool mixed = false;
    if (table.IsOpen() && !table.FilePath().isEmpty() && QCoreApplication::instance()) {
        // A long table takes seconds: its rows are read through a handle of their own on a
        // worker thread while the window goes on (a recording into this very table keeps taking
        // its samples); the report holds the rows there were when it began.
        struct Collected {
            std::shared_ptr<OutputDocument> document;
            bool mixed = false;
            std::exception_ptr error;
        };
        const QString path = table.FilePath();
        collecting = true;
        const auto done = RunTimeLimited<Collected>(
            [path, version, title, texts] {
                Collected c;
                c.document = std::make_shared<OutputDocument>();
                try {
                    DbfTable own;
                    own.SetReadOnly(true);
                    own.OpenPath(path);
                    c.mixed = WriteTableReport(own, version, title, texts,
                                               [&c](const QString& l) { c.document->AddLine(l); });
                } catch (...) {
                    c.error = std::current_exception();
                }
                return c;
            },
            std::numeric_limits<int>::max());
        collecting = false;
        {
            // The table's own views stand on its first row afterwards, as after a scan.
            ScanGuard guard(table);
        }
        if (done->error) std::rethrow_exception(done->error);
        CurrentOutput() = std::move(*done->document);
        mixed = done->mixed;
    } else {
        mixed = WriteTableReport(table, version, title, texts,
                                 [](const QString& l) { AddOutputLine(l); });
    }
    if (afterReading) afterReading();
    if (mixed) InfoBox(TableMixedUnitsMessage(german));
    ShowOutput();
}
