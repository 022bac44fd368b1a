#pragma once
// Small measurement tables and profiles for the diagram tests, written through the table layer.
#include "diagrams/Profile.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"
#include <QString>
#include <functional>
#include <vector>

// One row of a test table; fields the table lacks are skipped.
struct DiagramTestRow {
    double dauer = 1;
    double o2 = 0;
    double co2 = 0;
    double qa = 0;
    QString unit = QStringLiteral("ppm");
    QString bezug; // empty: not referred
};

// The measurement fields up to a version: 1 without QA, 2 with QA, 3 with EinheitTox, 4 with
// BezugO2 (the template's full set).
inline std::vector<DbfField> DiagramTestFields(int version) {
    std::vector<DbfField> fields;
    for (const DbfField& f : MeasurementTemplateFields()) {
        const QString n = f.name.toUpper();
        if (n == "QA" && version < 2) continue;
        if (n == "EINHEITTOX" && version < 3) continue;
        if (n == "BEZUGO2" && version < 4) continue;
        fields.push_back(f);
    }
    return fields;
}

inline void WriteDiagramTestTable(const QString& path, const std::vector<DiagramTestRow>& rows,
                                  int version = 4,
                                  std::vector<DbfField> fields = std::vector<DbfField>()) {
    if (fields.empty()) fields = DiagramTestFields(version);
    CreateDbfFile(path, fields);
    DbfTable t;
    t.OpenPath(path);
    int n = 0;
    for (const DiagramTestRow& r : rows) {
        t.Append();
        const auto set = [&t](const char* name, double v) {
            if (t.HasField(name)) t.SetDouble(name, v);
        };
        set("NUMMER", ++n);
        set("DAUER", r.dauer);
        set("O2", r.o2);
        set("CO2", r.co2);
        set("QA", r.qa);
        if (t.HasField("EinheitTox")) t.SetText("EinheitTox", r.unit);
        if (t.HasField("BezugO2") && !r.bezug.isEmpty()) t.SetText("BezugO2", r.bezug);
        t.Post();
    }
}

// `count` rows of `dauer` seconds each, O2 rising by 1 per row from 0.
inline std::vector<DiagramTestRow> DiagramTestRamp(int count, double dauer) {
    std::vector<DiagramTestRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[size_t(i)].dauer = dauer;
        rows[size_t(i)].o2 = i;
    }
    return rows;
}

inline ProfileEntry DiagramTestEntry(int messwert, const QString& label, double von, double bis,
                                     int farbe = 0x0000FF, const QString& unit = "%") {
    ProfileEntry e;
    e.Messwert = messwert;
    e.Bezeichnung = label;
    e.Von = von;
    e.Bis = bis;
    e.Einheit = unit;
    e.Farbe = farbe;
    return e;
}
