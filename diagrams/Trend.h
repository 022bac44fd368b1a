#pragma once
// The trend: the newest minutes of the live-value history drawn with a diagram profile, the
// right edge being now and the time labels minutes before now ("-15" ... "0"). Logic only; the
// window "Verlauf" shows it every second.
#include "diagrams/Diagram.h"
#include "diagrams/History.h"
#include <array>

// The spans of the trend: N divisions of D seconds.
extern const std::array<TimeScale, 4> TrendSpans; // "5 min", "15 min", "60 min", "240 min"
int EffectiveTrendSpan(int chosen);               // none or beyond the list: 0

// The layout of the newest span of `history` on a W x H picture, its curves read (empty cells
// and values not present as gaps) and the newest value of each entry kept for the top band.
// `until` (milliseconds since the epoch, 0: the newest sample) freezes the picture at a moment.
DiagramLayout LayoutTrend(const std::vector<ProfileEntry>& entries, int width, int height, int span,
                          const LiveHistory& history, qint64 until = 0);

// The index of the newest sample at or before `until` (0: the newest of all); -1 when none.
int TrendNewest(const LiveHistory& history, qint64 until = 0);

// The newest value of an entry as the top band shows it ("O2 20,90"); "-" for a value that is
// not present.
QString TrendValueText(const ProfileEntry& entry, const HistorySample* newest);

// PaintDiagram, then the newest value of each entry in the top band, in its colour and the order
// of the scales.
void PaintTrend(QPainter& painter, const DiagramLayout& layout, const LiveHistory& history,
                qint64 until = 0, bool german = true, const DiagramFonts& fonts = DiagramFonts());
