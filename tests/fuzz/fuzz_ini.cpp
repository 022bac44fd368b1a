// Settings files as a damaged disk or another program may leave them: read as Kurim.ini (the
// settings) and as KURIMWIN.INI (window placements), every key walked, one key written back.
// A key written and saved must read back; a placement read is never beyond the clamp.
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "fuzz/FuzzSupport.h"
#include "link/PortMap.h"
#include <QCoreApplication>
#include <QDir>
#include <cmath>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Fuzzer fuzzer("INI reader (settings, window placements)", 60000, argc, argv);
    fuzzer.AddSeeds({"tests/fixtures/fuzz/ini"});
    SetDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    const QString folder = QFileInfo(FuzzTempPath("Kurim.ini")).path() + QLatin1Char('/');
    ProgramFolder = folder;
    WindowStateFile = folder + "KURIMWIN.INI";
    const QString settings = folder + "Kurim.ini";
    return fuzzer.Run([&](const QByteArray& input, const FuzzSeed&) {
        FuzzWriteFile(settings, input);
        FuzzWriteFile(WindowStateFile, input);

        LoadSettings();
        FuzzCheck(std::isfinite(Settings.AktivO2) && std::isfinite(Settings.Bezugo2),
                  "settings numbers are finite");
        SaveSettings();
        LoadSettings();
        ComPortPath(int(1 + fuzzer.Below(MaxComPort)));

        for (const char* window : {"Main", "Aktuell", "Daten", "Eingang"}) {
            if (const auto p = ReadPlacement(PlacementStore::WindowStateFile, window)) {
                const QRect& r = p->rect;
                FuzzCheck(std::abs(qint64(r.left())) <= kMaxPlacement &&
                              std::abs(qint64(r.top())) <= kMaxPlacement &&
                              r.width() <= 2 * kMaxPlacement && r.height() <= 2 * kMaxPlacement,
                          "a placement stays inside the clamp");
                FuzzCheck(p->state >= 0 && p->state <= 2, "a placement state is 0..2");
            }
        }

        IniFile ini(WindowStateFile);
        const QStringList sections = ini.Sections();
        for (const QString& section : sections) {
            for (const QString& key : ini.Keys(section)) {
                ini.ReadString(section, key);
                ini.ReadInteger(section, key, 0);
                ini.ReadBool(section, key, false);
            }
        }
        // The program writes to sections of its own names, whatever else the file holds.
        const QString section = fuzzer.Below(2) ? QStringLiteral("Main") : QStringLiteral("Daten");
        ini.WriteString(section, "FuzzKey", "Wert \u00e4 1");
        ini.DeleteKey(section, "Left");
        if (ini.Save()) {
            const IniFile again(WindowStateFile);
            FuzzCheck(again.ReadString(section, "FuzzKey") == QStringLiteral("Wert \u00e4 1"),
                      "a key saved reads back");
        }
    });
}
