#pragma once
// Barcodes of the BC command: Code 39 extended (through zint) and EAN-128 with a forced Code 128
// set A, B or C. The zint of this platform cannot force a code set, so the EAN-128 variants are
// built here from the published Code 128 symbology: start code of the set, FNC1, the data, the
// modulo-103 check character and the stop pattern.
#include <QString>
#include <vector>

class QPainter;

enum BarcodeKind {
    BarcodeCode39Extended = 1,
    BarcodeEan128A = 2,
    BarcodeEan128B = 3,
    BarcodeEan128C = 4
};

// The modules of a barcode from left to right, true for a bar, without quiet zones. Empty when
// the text is empty or holds a character the code cannot carry (nothing is drawn then: a
// barcode that reads differently from its text is worse than none).
std::vector<bool> BarcodeModules(int kind, const QString& text);

// Code 128 symbol values in one forced set ('A', 'B' or 'C'), with FNC1 after the start code
// when fnc1 is set, followed by the check value; the stop code is not included. Empty when the
// text cannot be carried by the set (set C: an odd number of digits or a non-digit).
std::vector<int> Code128Values(char set, const QString& text, bool fnc1);
std::vector<bool> Code128Modules(const std::vector<int>& values); // adds the stop pattern

// Draws the modules with the top-left corner at (left, top): each module `module` pixels wide,
// `height` pixels high, turned by `angle` degrees counter-clockwise around that corner.
void DrawBarcode(QPainter& painter, const std::vector<bool>& modules, int left, int top, int height,
                 int module, int angle);
