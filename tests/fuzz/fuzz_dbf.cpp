// dBASE tables as a damaged disk, another program or a hostile sender may leave them: written to
// a file, opened, every row and field walked (directly, as text lines and as CSV), navigated
// back and forth, sorted by a field; now and then a row is edited and posted. Opening and
// reading give data or a TableError, never anything else.
#include "fuzz/FuzzSupport.h"
#include "tables/DbfTable.h"
#include "tables/TableText.h"
#include <QBuffer>
#include <QCoreApplication>
#include <cstdio>

namespace {

// Enough rows to reach every field kind and the deleted rows; bounds the work of a huge table.
constexpr int kRowsWalked = 400;

void WalkFields(const DbfTable& table) {
    for (int f = 0; f < table.FieldCount(); ++f) {
        table.AsText(f);
        table.AsDouble(f);
        table.AsInt(f);
        table.IsNull(f);
        table.DisplayText(f);
    }
    RowLine(table);
}

void ReadTable(DbfTable& table, Fuzzer& fuzzer) {
    FieldNamesLine(table);
    for (int f = 0; f < table.FieldCount(); ++f)
        table.FindField(table.Field(f).name);
    int walked = 0;
    for (table.First(); !table.Eof() && walked < kRowsWalked; table.Next(), ++walked)
        WalkFields(table);
    table.Last();
    for (int k = 0; k < 8 && !table.Bof(); ++k, table.Prior())
        WalkFields(table);
    const int count = table.RecordCount();
    for (int k = 0; k < 8 && count > 0; ++k) {
        const int record = table.RecordOfPosition(int(fuzzer.Below(count)));
        FuzzCheck(table.PositionOfRecord(record) >= 0, "a visible record has a position");
        for (int f = 0; f < table.FieldCount(); ++f) {
            table.TextAt(record, f);
            table.DoubleAt(record, f);
            table.IsNullAt(record, f);
            table.DisplayTextAt(record, f);
        }
    }
    if (count <= kRowsWalked) {
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        WriteCsv(table, csv);
    }
    if (table.FieldCount() > 0 && count <= kRowsWalked) {
        const QString field = table.Field(int(fuzzer.Below(table.FieldCount()))).name;
        table.SetIndex(field);
        table.First();
        if (!table.Eof()) {
            const QString low = table.AsText(0);
            table.SetRange({low}, {low});
            for (table.First(); !table.Eof(); table.Next())
                WalkFields(table);
            table.CancelRange();
        }
        table.SetIndex(QString());
    }
    table.Refresh();
}

void EditRow(DbfTable& table, Fuzzer& fuzzer) {
    if (table.FieldCount() == 0) return;
    table.OnWriteNote = [](const QString&) {};
    if (table.IsEmpty() || fuzzer.Below(2)) {
        table.Append();
    } else {
        table.First();
        table.Edit();
    }
    for (int f = 0; f < table.FieldCount(); ++f) {
        const DbfField& field = table.Field(f);
        switch (fuzzer.Below(3)) {
        case 0:
            table.SetNull(f);
            break;
        case 1:
            if (field.IsNumeric())
                table.SetDouble(f, double(fuzzer.Below(2000000)) / 7 - 1000);
            else
                table.SetText(f, QStringLiteral("Pr\u00fcfung %1").arg(fuzzer.Below(100000)));
            break;
        default:
            table.SetText(f, QString(int(fuzzer.Below(300)), QChar(u'\u00e4')));
        }
    }
    table.Post();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Fuzzer fuzzer("DBF reader", 80000, argc, argv);
    fuzzer.maxBytes = 64 * 1024;
    fuzzer.AddSeeds({"data/file.new", "tests/fixtures/fuzz/dbf"});
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Half of the rounds keep the seed's header and row count that fits the file, so that the
    // mutations reach the rows and fields instead of ending at the header check.
    fuzzer.shape = [&](const QByteArray& mutated, const FuzzSeed& seed) {
        if (fuzzer.Below(2) || seed.bytes.size() < 32) return mutated;
        const auto* h = reinterpret_cast<const uchar*>(seed.bytes.constData());
        const int headerLength = h[8] | h[9] << 8, recordLength = h[10] | h[11] << 8;
        if (headerLength > seed.bytes.size() || recordLength == 0) return mutated;
        QByteArray out = seed.bytes.left(headerLength) + mutated.mid(headerLength);
        const quint32 rows = quint32((out.size() - headerLength) / recordLength);
        for (int k = 0; k < 4; ++k)
            out[4 + k] = char((rows >> (8 * k)) & 0xFF);
        return out;
    };
    const QString path = FuzzTempPath("MESSUNG.DBF");
    long opened = 0, rounds = 0;
    const int result = fuzzer.Run([&](const QByteArray& input, const FuzzSeed&) {
        FuzzWriteFile(path, input);
        const bool edit = fuzzer.Below(4) == 0;
        ++rounds;
        try {
            DbfTable table;
            table.SetReadOnly(!edit);
            table.OpenPath(path);
            ++opened;
            ReadTable(table, fuzzer);
            if (edit) {
                EditRow(table, fuzzer);
                table.Close();
                DbfTable again;
                again.SetReadOnly(true);
                again.OpenPath(path);
                ReadTable(again, fuzzer);
            }
        } catch (const TableError&) {
            // The answer to a table that cannot be read or written.
        }
    });
    // How deep the mutations reach: a round whose table does not open tests the header check only.
    std::printf("DBF reader: %ld of %ld tables opened\n", opened, rounds);
    return result;
}
