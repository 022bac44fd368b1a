// What a diagram drawing costs for its profile: it opens the profile table again each time (so
// that changes made in the profile window show), selects its profile and reads the entries.
// Items are drawings; the window draws at most ten times a second.
#include "diagrams/ProfileText.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void OpenSelectRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Profile.ADT");
    std::vector<ProfileRow> rows;
    const int profiles = int(state.range(0));
    for (int p = 0; p < profiles; ++p)
        for (int mw = 1; mw <= 8; ++mw) {
            ProfileRow r;
            r.profile = QStringLiteral("PROFIL %1").arg(p, 3, 10, QLatin1Char('0'));
            r.entry.Messwert = mw;
            r.entry.Bezeichnung = ProfileValueText(mw);
            DefaultScale(mw, r.entry.Von, r.entry.Bis);
            rows.push_back(r);
        }
    WriteProfileTable(path, rows);
    const QString name = rows[rows.size() / 2].profile;
    for (auto _ : state) {
        DbfTable table;
        OpenProfileTable(table, QStringLiteral("PRIMARY"), path);
        SelectProfile(table, name);
        auto entries = ReadProfileEntries(table);
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = double(rows.size());
}

} // namespace

// 4 profiles is the delivered table; 250 profiles of eight entries is far beyond use.
BENCHMARK(OpenSelectRead)->Arg(4)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
