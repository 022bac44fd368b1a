// Barcodes: the modules drawn are decoded against the symbology, and the Code 128 tables are
// checked against zint wherever zint makes the same choice of code set.
#include "output/Barcode.h"
#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <zint.h>

namespace {

std::vector<bool> ZintModules(int symbology, const QByteArray& data) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = symbology;
    if (symbology == BARCODE_GS1_128) s->input_mode = GS1_MODE;
    EXPECT_LT(ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                              int(data.size())),
              ZINT_ERROR)
        << s->errtxt << " " << data.constData();
    std::vector<bool> m(size_t(s->width));
    for (int x = 0; x < s->width; ++x)
        m[size_t(x)] = (s->encoded_data[0][x >> 3] >> (x & 7)) & 1;
    return m;
}

// Run lengths of alternating bars and spaces, bar first.
std::vector<int> Runs(const std::vector<bool>& m) {
    std::vector<int> runs;
    for (size_t i = 0; i < m.size();) {
        size_t j = i;
        while (j < m.size() && m[j] == m[i])
            ++j;
        runs.push_back(int(j - i));
        i = j;
    }
    return runs;
}

// Code 128 symbols as width strings of six elements (the stop has seven).
std::vector<std::string> Code128Symbols(const std::vector<bool>& m) {
    const std::vector<int> runs = Runs(m);
    std::vector<std::string> out;
    for (size_t i = 0; i < runs.size(); i += 6) {
        std::string s;
        for (size_t j = i; j < std::min(runs.size(), i + (runs.size() - i == 7 ? 7 : 6)); ++j)
            s += char('0' + runs[j]);
        out.push_back(s);
        if (s.size() == 7) break;
    }
    return out;
}

int CheckValue(const std::vector<int>& values) { // values: start, data...; without check
    long sum = values[0];
    for (size_t i = 1; i < values.size(); ++i)
        sum += long(values[i]) * long(i);
    return int(sum % 103);
}

} // namespace

TEST(Barcode, Code128PatternsHaveTheSymbologyShape) {
    // Every symbol: three bars and three spaces over 11 modules, the bars an even number of them.
    for (int v = 0; v < 106; ++v) {
        const std::vector<bool> m = Code128Modules({v});
        ASSERT_EQ(m.size(), 11u + 13u) << v; // the symbol and the stop pattern
        const std::vector<bool> symbol(m.begin(), m.begin() + 11);
        EXPECT_EQ(Runs(symbol).size(), 6u) << v;
        int bars = 0;
        for (bool b : symbol)
            bars += b;
        EXPECT_EQ(bars % 2, 0) << v;
        EXPECT_TRUE(symbol[0]);
        EXPECT_FALSE(symbol[10]) << v;
    }
    // And no two symbols alike.
    std::map<std::vector<bool>, int> seen;
    for (int v = 0; v < 106; ++v)
        EXPECT_TRUE(seen.emplace(Code128Modules({v}), v).second) << v;
}

TEST(Barcode, Code128AgreesWithZintWhereZintChoosesTheSameSet) {
    // Every character of set B, in two halves (zint takes at most 60 characters).
    for (int from : {32, 80}) {
        QString half;
        for (int c = from; c < from + 48; ++c)
            half += QChar(c);
        EXPECT_EQ(Code128Modules(Code128Values('B', half, false)),
                  ZintModules(BARCODE_CODE128B, half.toLatin1()));
    }
    EXPECT_EQ(Code128Modules(Code128Values('B', "Hello, World!", false)),
              ZintModules(BARCODE_CODE128B, "Hello, World!"));
    // GS1-128 of all-digit data is start C, FNC1 and digit pairs in zint too.
    EXPECT_EQ(Code128Modules(Code128Values('C', "0112345678901231", true)),
              ZintModules(BARCODE_GS1_128, "[01]12345678901231"));
    EXPECT_EQ(Code128Modules(Code128Values('C', "9096979899", true)),
              ZintModules(BARCODE_GS1_128, "[90]96979899"));
    // Data opening with control characters starts in set A.
    EXPECT_EQ(Code128Modules(Code128Values('A',
                                           QString("\x01\x02"
                                                   "ABC"),
                                           false)),
              ZintModules(BARCODE_CODE128, "\x01\x02"
                                           "ABC"));
}

TEST(Barcode, Ean128VariantsDecode) {
    struct Case {
        int kind;
        const char* text;
        std::vector<int> data; // values after start and FNC1
        const char* start;     // published start pattern of the forced set
    };
    const Case cases[] = {
        {BarcodeEan128A, "AB\x01", {33, 34, 65}, "211412"},
        {BarcodeEan128B, "Ab~", {33, 66, 94}, "211214"},
        {BarcodeEan128C, "001299", {0, 12, 99}, "211232"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> symbols = Code128Symbols(BarcodeModules(c.kind, c.text));
        ASSERT_EQ(symbols.size(), 2 + c.data.size() + 2);
        EXPECT_EQ(symbols.front(), c.start);
        EXPECT_EQ(symbols[1], "411131"); // FNC1
        EXPECT_EQ(symbols.back(), "2331112");
        std::vector<int> values{103 + (c.kind - BarcodeEan128A), 102};
        values.insert(values.end(), c.data.begin(), c.data.end());
        for (size_t i = 0; i < c.data.size(); ++i)
            EXPECT_EQ(symbols[2 + i], Code128Symbols(Code128Modules({c.data[i]}))[0]);
        const std::vector<int> got =
            Code128Values(char('A' + c.kind - BarcodeEan128A), c.text, true);
        ASSERT_EQ(got.size(), values.size() + 1);
        EXPECT_EQ(got.back(), CheckValue(values));
        EXPECT_EQ(symbols[symbols.size() - 2], Code128Symbols(Code128Modules({got.back()}))[0]);
    }
}

TEST(Barcode, TextTheSetCannotCarryDrawsNothing) {
    struct Case {
        int kind;
        const char* text;
    };
    const Case cases[] = {
        {BarcodeEan128A, "abc"},  {BarcodeEan128B, "\x01"}, {BarcodeEan128C, "123"},
        {BarcodeEan128C, "12a4"}, {BarcodeEan128B, ""},     {BarcodeCode39Extended, ""},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(BarcodeModules(c.kind, c.text).empty()) << c.kind << " " << c.text;
    EXPECT_TRUE(BarcodeModules(BarcodeEan128B, QString::fromUtf8("Grüße")).empty());
    EXPECT_TRUE(BarcodeModules(BarcodeCode39Extended, QString::fromUtf8("Grüße")).empty());
    EXPECT_TRUE(BarcodeModules(BarcodeEan128C, QString::fromUtf8("１２")).empty()); // wide digits
}

TEST(Barcode, Code39ExtendedDecodes) {
    // Published Code 39 patterns, bar first; w = wide element. Extended: "a" is "+A".
    const std::map<std::string, char> table = {
        {"nwnnwnwnn", '*'}, {"wnnnnwnnw", 'A'}, {"nnwnnwnnw", 'B'},
        {"wnnwnnnnw", '1'}, {"nwnnnwnwn", '+'},
    };
    const std::vector<int> runs = Runs(BarcodeModules(BarcodeCode39Extended, "1ab"));
    const int narrow = *std::min_element(runs.begin(), runs.end());
    std::string decoded;
    for (size_t i = 0; i + 9 <= runs.size(); i += 10) {
        std::string p;
        for (size_t j = i; j < i + 9; ++j)
            p += runs[j] > narrow ? 'w' : 'n';
        ASSERT_TRUE(table.count(p)) << p;
        decoded += table.at(p);
        if (i + 9 < runs.size()) {
            EXPECT_EQ(runs[i + 9], narrow); // the gap between characters
        }
    }
    EXPECT_EQ(decoded, "*1+A+B*");
}
