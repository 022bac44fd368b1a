// The search for an unplugged analyser: what one look costs (the polling loop looks every
// second tick while the device is away), against this machine's real sysfs and against a tree of
// 64 serial ports of which one is the lost USB adapter.
#include "app/Global.h"
#include "link/DeviceIdentity.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text + "\n");
}

// The look as the loop makes it while the device is away: by USB identity, then by path.
void BM_FindDeviceAgain(benchmark::State& state) {
    const bool fake = state.range(0) != 0;
    QTemporaryDir sys, home;
    if (fake) {
        for (int i = 0; i < 64; ++i) {
            const QString tty = QStringLiteral("ttyS%1").arg(i);
            const QString dev = sys.path() + "/devices/platform/serial8250/" + tty;
            QDir().mkpath(dev);
            const QString entry = sys.path() + "/class/tty/" + tty;
            QDir().mkpath(entry);
            QFile::link(dev, entry + "/device");
            Write(entry + "/uevent", "MAJOR=4\nDEVNAME=" + tty.toLatin1());
        }
        qputenv("KURIM_SYSFS", sys.path().toLocal8Bit());
    }
    qputenv("KURIM_HOME", home.path().toLocal8Bit());
    InitProgramFolder(QString());
    TDeviceIdentity lost;
    lost.path = QStringLiteral("/dev/serial/by-id/usb-QAN_Heron_0001-if00-port0");
    lost.pathIsLink = true;
    lost.vendor = QStringLiteral("10c4");
    lost.product = QStringLiteral("8310");
    lost.serial = QStringLiteral("0001");
    for (auto _ : state)
        benchmark::DoNotOptimize(FindDeviceAgain(lost, 17));
    qunsetenv("KURIM_SYSFS");
    qunsetenv("KURIM_HOME");
}
BENCHMARK(BM_FindDeviceAgain)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("fake_tree_of_64")
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
