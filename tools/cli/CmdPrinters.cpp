// kurim-cli printers: the print queues as the printer set-up offers them, with their paper
// sizes, sides and colour modes; the default printer is marked with "*". Asked with the same
// time limit as the set-up: a print server that does not answer is named, not waited for.
#include "Cli.h"
#include "output/PrintSystem.h"
#include <cstdio>

static int Usage() {
    std::fprintf(stderr, "usage: kurim-cli printers [--server HOST:PORT|SOCKET]\n");
    return 2;
}

static int Run(const QStringList& args) {
    QString server;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else
            return Usage();
    }
    const auto system = MakeCupsPrintSystem(10000, server);
    const auto list =
        RunTimeLimited<PrinterList>([system] { return system->Printers(); }, system->QuestionMs());
    if (!list || !list->answered) {
        std::fprintf(stderr, "kurim-cli printers: %s\n",
                     PrintSystemSilentText().toLocal8Bit().constData());
        return 1;
    }
    for (const PrinterDescription& p : list->printers) {
        std::printf("%s %s%s%s\n", p.name == list->defaultQueue ? "*" : " ", qPrintable(p.name),
                    p.info.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + p.info + ")"),
                    p.accepting ? "" : " [accepts no jobs]");
        const auto line = [](const char* what, const QStringList& values, const QString& def) {
            if (values.isEmpty()) return;
            std::printf("    %s: %s (default %s)\n", what, qPrintable(values.join(", ")),
                        qPrintable(def.isEmpty() ? QStringLiteral("-") : def));
        };
        line("media", p.media, p.mediaDefault);
        line("sides", p.sides, p.sidesDefault);
        line("color", p.colorModes, p.colorModeDefault);
    }
    if (list->printers.isEmpty()) std::printf("no printers\n");
    return 0;
}

static CliRegistrar reg({"printers", "printers [--server HOST:PORT|SOCKET]", &Run, false});
