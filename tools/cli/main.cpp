// kurim-cli: the headless companion of the program. Commands live in their own files.
#include "Cli.h"
#include "app/Global.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

static std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

CliRegistrar::CliRegistrar(CliCommand command) {
    Registry().push_back(command);
}

const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

static void Usage() {
    std::fprintf(stderr, "usage: kurim-cli COMMAND [options]\n");
    for (const auto& c : CliCommands())
        std::fprintf(stderr, "  %s\n", c.usage);
}

// Commands that measure and draw text need a GUI application; they never open a window, so
// they run offscreen unless a platform is asked for.
static std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    for (const auto& c : CliCommands())
        if (c.needsGui && argc > 1 && std::strcmp(argv[1], c.name) == 0) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char** argv) {
    const auto app = MakeApplication(argc, argv);
    InitProgramFolder(QCoreApplication::applicationFilePath());
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == "--help" || args.first() == "-h") {
        Usage();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : CliCommands())
        if (name == QLatin1String(c.name)) return c.run(args);
    std::fprintf(stderr, "kurim-cli: unknown command '%s'\n", qPrintable(name));
    Usage();
    return 2;
}
