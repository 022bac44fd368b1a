// kurim-cli: the headless companion of the program. Commands live in their own files.
#include "Cli.h"
#include "CommandHelp.h"
#include "app/ProgramInfo.h"
#include "app/Global.h"
#include "language/DeliveredFiles.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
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
    std::fprintf(stderr, "usage: kurim-cli COMMAND [options]   (kurim-cli --help explains them)\n");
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
    // Before any application object: --help and --version need no display and no settings.
    if (const int code = AnswerInfoOption(argc, argv, CliHelpText, true); code >= 0) return code;
    // A file-size limit makes a write fail with EFBIG, which the commands report; the signal
    // would end the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto app = MakeApplication(argc, argv);
    InitProgramFolder(QCoreApplication::applicationFilePath());
    for (const KeptCopyNote& note : RefreshDeliveredCopies())
        std::fprintf(stderr,
                     "kurim-cli: %s is kept as you changed it; a newer one came with this "
                     "version: %s\n",
                     qPrintable(note.copy), qPrintable(note.newer));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        Usage();
        return 2;
    }
    const QString name = args.takeFirst();
    for (const auto& c : CliCommands())
        if (name == QLatin1String(c.name)) return c.run(args);
    std::fprintf(stderr, "kurim-cli: unknown command '%s'\n", qPrintable(name));
    Usage();
    return 2;
}
