#pragma once
// Small measurement tables and profiles for the diagram tests, written through the table layer.
#include "diagrams/Diagram.h"
#include "diagrams/Profile.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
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

// The profiles delivered in data/Profile.ADT of the source tree, by name.
inline std::vector<std::pair<QString, std::vector<ProfileEntry>>>
DeliveredDiagramProfiles(const QString& path) {
    DbfTable profiles;
    OpenProfileTable(profiles, "PRIMARY", path);
    std::vector<std::pair<QString, std::vector<ProfileEntry>>> out;
    for (const QString& name : ProfileNames(profiles)) {
        SelectProfile(profiles, name);
        out.push_back({name, ReadProfileEntries(profiles)});
    }
    return out;
}

// For every profile, time scale, and the first and the last page on a W x H picture: every tick
// value, label and unit is written, inside its column and ending 2 pixels before its right edge,
// not below 6 pt, overlapping no other; time labels do not touch and end inside the picture.
inline void
ExpectLabelsFit(const std::vector<std::pair<QString, std::vector<ProfileEntry>>>& profiles,
                QSize size, QPaintDevice* device) {
    for (const auto& [name, entries] : profiles)
        for (int scale = 0; scale < int(TimeScales.size()); ++scale)
            for (int page : {1, 99}) {
                SCOPED_TRACE(QString("%1 %2x%3 %4 page %5")
                                 .arg(name)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(TimeScales[size_t(scale)].text)
                                 .arg(page)
                                 .toStdString());
                const DiagramLayout l =
                    LayoutDiagram(entries, size.width(), size.height(), scale, page);
                const DiagramTexts texts = PlanDiagramTexts(l, DiagramFonts(), device);
                size_t wanted = 0;
                for (const DiagramColumn& c : l.columns)
                    wanted += c.labelled ? c.ticks.size() + 1 + !c.entry.Einheit.isEmpty() : 0;
                ASSERT_EQ(texts.scales.size(), wanted);
                for (size_t i = 0; i < texts.scales.size(); ++i) {
                    const DiagramText& t = texts.scales[i];
                    ASSERT_GE(t.pixels, kDiagramMinPixels);
                    ASSERT_FALSE(t.text.isEmpty());
                    const int column = t.rect.right() / 30;
                    ASSERT_GE(t.rect.left(), column * 30) << t.text.toStdString();
                    ASSERT_LE(t.rect.right(), column * 30 + 27) << t.text.toStdString();
                    QFont font("Arial");
                    font.setPixelSize(t.pixels);
                    ASSERT_LE(QFontMetrics(font, device).horizontalAdvance(t.text), t.rect.width());
                    for (size_t j = i + 1; j < texts.scales.size(); ++j)
                        ASSERT_FALSE(t.rect.intersects(texts.scales[j].rect))
                            << t.text.toStdString() << " / " << texts.scales[j].text.toStdString();
                }
                ASSERT_FALSE(texts.time.empty());
                for (size_t i = 1; i < texts.time.size(); ++i)
                    ASSERT_GT(texts.time[i].rect.left(), texts.time[i - 1].rect.right() + 1)
                        << texts.time[i - 1].text.toStdString() << " "
                        << texts.time[i].text.toStdString();
                ASSERT_LE(texts.time.back().rect.right(), size.width() - 1);
            }
}
