// Recorded analyser streams, mutated, cut into lines in pieces of any size and decoded by the
// decoder of the recording's analyser type (now and then of another one). The record must only
// ever hold finite numbers and a valid column map, whatever arrives.
#include "acquisition/Decoders.h"
#include "acquisition/LineCutter.h"
#include "app/Global.h"
#include "app/Values.h"
#include "fuzz/FuzzSupport.h"
#include <QCoreApplication>
#include <cmath>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Fuzzer fuzzer("telegram decoders and line cutting", 600000, argc, argv);
    fuzzer.AddSeeds({"tests/fixtures/fuzz/telegrams"});
    LineCutter cutter;
    return fuzzer.Run([&](const QByteArray& input, const FuzzSeed& seed) {
        ResetGlobalState();
        ResetVelaLayout();
        // "type6.txt" was recorded from analyser type 6.
        int type = seed.name.mid(4, 1).toInt();
        if (type == 0 || fuzzer.Below(8) == 0) type = int(1 + fuzzer.Below(DeviceTypeCount));
        DeviceType = type;
        Settings.MG = fuzzer.Below(2);
        Settings.BEZUG = fuzzer.Below(2);
        Settings.BONUS = fuzzer.Below(2);
        Settings.Bezugo2 = double(fuzzer.Below(250)) / 10;
        cutter.Clear();
        qsizetype at = 0;
        while (at < input.size()) {
            const qsizetype n = qsizetype(1 + fuzzer.Below(fuzzer.Below(4) ? 16 : 4096));
            const QByteArrayView piece =
                QByteArrayView(input).sliced(at, std::min(n, input.size() - at));
            cutter.Feed(piece, [&](QByteArrayView line) {
                FuzzCheck(line.size() <= LineCutter::MaxLineLength, "lines are bounded");
                DecodeLine(DeviceType, line);
                ReadIntBytes(line);
                ReadNumberBytes(line);
            });
            at += piece.size();
        }
        // The dongle path hands over what it received without cutting.
        if (fuzzer.Below(4) == 0) DecodeLine(DeviceType, input.left(8192));
        NoDataWatchStep();
        for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
            FuzzCheck(std::isfinite(CurrentValues.Values[mv]), "current values are finite");
            FuzzCheck(std::isfinite(PendingValues.Values[mv]), "pending values are finite");
        }
        for (const int column : CurrentVelaLayout().columns)
            FuzzCheck(column >= 0 && column <= MeasuredValueCount, "Vela columns map to values");
    });
}
