/*
 * Turns text into a row of modules (true for a black module) and paints them. Code128Values maps
 * the text to symbol values in code set A, B or C, adding a leading FNC1 and the checksum.
 * Code128Modules then expands each value into bar and space runs from kCode128. Other kinds go to
 * the zint library as extended Code 39. BarcodeModules picks the path by kind, and DrawBarcode
 * paints any row, with an empty row meaning nothing to draw.
 */
#include "Barcode.h"
#include <QPainter>
#include <memory>
#include <zint.h>

namespace {

// Bar and space widths of the Code 128 symbols 0..105 (bar first), then the stop pattern.
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kFnc1 = 102;
// The start codes for sets A, B and C are 103, 104 and 105, got as kStartA plus the set letter's
// distance from 'A'.
constexpr int kStartA = 103;
// Also the index of the stop pattern in kCode128, just past the last symbol value.
constexpr int kStop = 106;

std::vector<bool> Code39Extended(const QString& text) {
    QByteArray data;
    for (QChar c : text) {
        if (c.unicode() > 127) return {}; // Code 39 extended carries ASCII only
        data.append(char(c.unicode()));
    }
    if (data.isEmpty()) return {};
    // The deleter frees the zint symbol on every return path.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return {};
    symbol->symbology = BARCODE_EXCODE39;
    symbol->input_mode = DATA_MODE;
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                        int(data.size())) >= ZINT_ERROR)
        return {};
    std::vector<bool> modules(size_t(std::max(0, symbol->width)));
    for (int x = 0; x < symbol->width && x < 144 * 8; ++x)
        modules[size_t(x)] = (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1;
    return modules;
}

} // namespace

std::vector<int> Code128Values(char set, const QString& text, bool fnc1) {
    std::vector<int> values;
    values.push_back(kStartA + (set - 'A'));
    if (fnc1) values.push_back(kFnc1);
    if (set == 'C') {
        // Set C packs two digits per value, so odd-length text or any non-ASCII digit gives an
        // empty result; "1234" gives 12 and 34.
        if (text.size() % 2 != 0) return {};
        for (qsizetype i = 0; i < text.size(); i += 2) {
            const QChar a = text[i], b = text[i + 1];
            // isDigit also accepts digits of other scripts, hence the extra bound at '9'.
            if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9') return {};
            values.push_back((a.unicode() - '0') * 10 + (b.unicode() - '0'));
        }
    } else {
        for (QChar ch : text) {
            const int c = ch.unicode();
            // Set A takes codes 0..31 as 64..95 and 32..95 as 0..63, while set B takes 32..127 as
            // 0..95; anything else empties the result. A tab (9) in set A gives 73, and 'a' in set
            // A fails.
            if (set == 'A' && c < 32)
                values.push_back(c + 64);
            else if (c >= 32 && c < (set == 'A' ? 96 : 128))
                values.push_back(c - 32);
            else
                return {};
        }
    }
    // The checksum is the start value plus each later value times its position, mod 103. For set B
    // with FNC1 and "A": 104 + 102·1 + 33·2 = 272, and 272 mod 103 = 66.
    long sum = values[0];
    for (size_t i = 1; i < values.size(); ++i)
        sum += long(values[i]) * long(i);
    values.push_back(int(sum % 103));
    return values;
}

std::vector<bool> Code128Modules(const std::vector<int>& values) {
    std::vector<bool> modules;
    // An empty value list, as invalid text gives, yields no modules rather than a bare stop
    // pattern.
    if (values.empty()) return modules;
    auto put = [&](const char* widths) {
        bool bar = true;
        // Each digit is a run length, and runs alternate bar and space, starting with a bar.
        for (const char* w = widths; *w; ++w, bar = !bar)
            modules.insert(modules.end(), size_t(*w - '0'), bar);
    };
    for (int v : values)
        if (v >= 0 && v < kStop) put(kCode128[v]);
    put(kCode128[kStop]);
    return modules;
}

std::vector<bool> BarcodeModules(int kind, const QString& text) {
    if (text.isEmpty()) return {};
    switch (kind) {
    case BarcodeEan128A:
        return Code128Modules(Code128Values('A', text, true));
    case BarcodeEan128B:
        return Code128Modules(Code128Values('B', text, true));
    case BarcodeEan128C:
        return Code128Modules(Code128Values('C', text, true));
    default:
        // Every kind other than the three Code 128 ones is encoded as extended Code 39.
        return Code39Extended(text);
    }
}

void DrawBarcode(QPainter& painter, const std::vector<bool>& modules, int left, int top, int height,
                 int module, int angle) {
    if (modules.empty() || height <= 0) return;
    module = std::max(1, module);
    painter.save();
    painter.translate(left, top);
    // Rotating by -angle about the top-left corner turns the bars counterclockwise on screen.
    painter.rotate(-angle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Each run of adjacent black modules becomes one rectangle: modules 1,1,0,1 at module 2 give
    // rectangles at x 0 width 4 and x 6 width 2.
    for (size_t i = 0; i < modules.size();) {
        if (!modules[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < modules.size() && modules[j])
            ++j;
        painter.drawRect(int(i) * module, 0, int(j - i) * module, height);
        i = j;
    }
    painter.restore();
}
