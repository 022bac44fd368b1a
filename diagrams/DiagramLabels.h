#pragma once
// The texts of the diagram picture: the labels, units and tick values of the scale columns and the
// time axis fitted to their room (set smaller, then shortened, or left out), and the notices of
// the top band. Kept apart from the geometry and the painting because the window, the report and
// the label tests plan the same texts without painting them.
#include "diagrams/Profile.h"
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QPaintDevice;
struct DiagramLayout;

// The warning drawn when the rows' unit markers differ, in the current language.
QString MixedUnitsMessage(bool german);

// The line that names the entries whose field the table lacks ("Nicht in der Tabelle: SO2").
QString MissingFieldsMessage(const QStringList& names, bool german);
// The name an entry is known by in that line: its label, else its measured value's name.
QString EntryName(const ProfileEntry& entry);

// --- Fitting the labels ------------------------------------------------------------------------

// Fonts of the diagram: the size-8 font of scales and time labels, the size-12 font of the
// mixed-units warning (sizes in points on a 96-dpi picture).
struct DiagramFonts {
    int smallPixels = 11;
    int largePixels = 16;
    QString family = QStringLiteral("Arial");
};

// The smallest size a label is set in to fit its column: 6 pt on a 96-dpi picture.
constexpr int kDiagramMinPixels = 8;

// The forms a label may shrink to when its column is too narrow, longest first: a name and its
// ever shorter beginnings; a tick value with its decimals, then with fewer. The window and the
// report try them in this order.
QStringList Shortened(const QString& name);
QStringList Shortened(double value, int decimals);

// A text of the picture as it is painted.
struct DiagramText {
    QRect rect;      // its box, filled with the background before the text is written
    int pixels = 11; // font size
    QString text;
    QColor ink;
};
// The texts of the scale columns and of the time axis, fitted to the picture. A label, unit or
// tick value wider than its column is set smaller (down to kDiagramMinPixels), then shortened
// (tick values lose decimals, names their end), so that it neither runs into the neighbouring
// column nor is cut by it; a tick value that would overlap the unit above it is left out (its
// tick line stays). A time label that would touch the one before it or run past the right edge
// is left out (its grid line stays).
struct DiagramTexts {
    std::vector<DiagramText> scales;
    std::vector<DiagramText> time;
};
DiagramTexts PlanDiagramTexts(const DiagramLayout& layout,
                              const DiagramFonts& fonts = DiagramFonts(),
                              QPaintDevice* device = nullptr);
