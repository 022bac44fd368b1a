// kurim-sim: simulates analysers, the BLE dongle and the bridge program. Started under the name
// "Btle_server" it is the bridge program.
#include "Sim.h"
#include "app/Global.h"
#include "app/ProgramInfo.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

// A function-local static is built on first use, so registrars running in other files' static
// initializers can add modes before main, whatever order the files are initialized in.
static std::vector<SimMode>& Registry() {
    static std::vector<SimMode> modes;
    return modes;
}

// Modes are listed in registration order, and the language fixes no initialization order across
// files.
SimRegistrar::SimRegistrar(SimMode mode) {
    Registry().push_back(mode);
}

const std::vector<SimMode>& SimModes() {
    return Registry();
}

static void Usage() {
    std::fprintf(stderr, "usage:\n");
    for (const auto& m : SimModes())
        std::fprintf(stderr, "  kurim-sim %s\n", m.usage);
}

// The manual page kurim-sim(1) is made from this text at build time.
static std::string HelpText() {
    // "Usage:" is six characters, so the first mode follows it after one blank and each later one,
    // with the text now longer, is prefixed "  or:  ".
    std::string out = "Usage:";
    for (const auto& m : SimModes())
        out += std::string(out.size() > 6 ? "  or:  " : " ") + "kurim-sim " + m.usage + "\n";
    out += R"(Simulates what KURIM talks to. Without --dongle or --bridge it is a flue-gas
analyser sending its telegrams. With --dongle it prints the path of a
pseudo-terminal that answers the commands of the Bluetooth LE dongle and, once
connected, sends the channel telegrams of a simulated Wren. With --bridge it is
a TCP server speaking the bridge program's line protocol; started under the name
Btle_server (as the install provides it) it is the bridge program.

Analyser (without --dongle or --bridge):
  --type N          the analyser type 1 to 9, as in kurim-cli --help (default 3)
  --baud RATE       pace the telegrams like this baud rate (default: the
                    analyser's own)
  --seed N          the seed of the simulated values (default: random)
  --sets N          end after N sets of telegrams (default: never)
  --no-pace         send as fast as possible
  --pty             send into a new pseudo-terminal instead of standard output;
                    its path is printed first
  --link PATH       with --pty: a symbolic link PATH to the pseudo-terminal,
                    removed at the end
  --pause-every N   type 6: a pause of 12 s after every N sets (default 60,
                    0: never)

Dongle (--dongle):
  --devices N       simulated Wren analysers found by a scan (default 2)
  --silent          never answer
  --wrong-reply     answer every command with ERR
  --interval MS     milliseconds between telegrams (default 100)
  --link PATH       a symbolic link PATH to the pseudo-terminal
  --sysfs DIR       a sysfs tree in DIR in which the dongle's USB identity
                    leads to the pseudo-terminal (for KURIM_SYSFS)

Bridge (--bridge):
  --port P          the TCP port (default 30000)
  --devices N       simulated Wren analysers found by a scan (default 1)
  --slow-start MS   listen only after MS milliseconds
  --silent-after N  stop answering after N commands
  --silent-for MS   answer again after MS milliseconds of silence
  --scan-ms MS      a scan finds the devices after MS milliseconds (default 300)

Options:
  -h, --help        show this help and exit
      --version     print the version and exit

Environment:
  KURIM_SIM_BRIDGE  further options of the bridge mode, for a Btle_server that
                    KURIM starts
)";
    return out;
}

int main(int argc, char** argv) {
    // Before the application object: --help and --version need no display.
    if (const int code = AnswerInfoOption(argc, argv, HelpText); code >= 0) return code;
    QCoreApplication app(argc, argv);
    // applicationFilePath needs the application object, so this must come after it.
    InitProgramFolder(QCoreApplication::applicationFilePath());
    QStringList args = app.arguments().mid(1);
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    // baseName drops every extension, so "Btle_server.exe" in any letter case also counts;
    // prepending --bridge lets the flag search below pick the bridge mode without the flag on the
    // command line.
    if (base.compare("Btle_server", Qt::CaseInsensitive) == 0 && !args.contains("--bridge"))
        args.prepend("--bridge");
    // The first mode with an empty flag is kept as the fallback, while a mode whose flag appears
    // anywhere in the arguments wins at once; with both --dongle and --bridge given, the one
    // registered first wins.
    const SimMode* chosen = nullptr;
    for (const auto& m : SimModes()) {
        if (m.flag[0] == 0 && !chosen)
            chosen = &m;
        else if (m.flag[0] != 0 && args.contains(QLatin1String(m.flag))) {
            chosen = &m;
            break;
        }
    }
    // Without a default mode and without a known flag, nothing is chosen and the program ends with
    // status 2.
    if (!chosen) {
        Usage();
        return 2;
    }
    // The mode gets every argument, its own flag included, and its return value becomes the exit
    // status.
    return chosen->run(args);
}
