// KURIM: start-up and the message loop.
#include "app/Global.h"
#include "app/ProgramInfo.h"
#include "app/Utils.h"
#include "app/ui/Application.h"
#include "app/ui/CommandLine.h"
#include "app/ui/Desktop.h"
#include "app/ui/GuiDialogs.h"
#include "app/ui/Icons.h"
#include "app/ui/Main.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/Startup.h"
#include "language/DeliveredFiles.h"
#include "language/Language.h"
#include "language/ui/Translate.h"
#include <QDir>
#include <csignal>
#include <QTimer>

namespace {

// The language options and the files to open, taken from the command line. Returns the files.
QStringList ReadCommandLine(const QStringList& args) {
    SetLanguageCommandLine(args);
    return FileArguments(args, QDir::currentPath());
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists: no display is needed for them.
    if (const int code = AnswerInfoOption(argc, argv, KurimHelpText); code >= 0) return code;
    // A file-size limit makes a table write fail with EFBIG, which the table window reports;
    // the signal would end the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication app(argc, argv);
    app.setOrganizationName("QAN");
    app.setApplicationName("KURIM");
    app.setQuitOnLastWindowClosed(false); // the program ends with the main window, not before
    app.setWindowIcon(ProgramIcon());
    app.setDesktopFileName(QStringLiteral("kurim")); // Wayland finds the icon through the entry
    InitProgramFolder(QCoreApplication::applicationFilePath());
    const QStringList files = ReadCommandLine(app.arguments().mid(1));
    InstallGuiDialogs();
    TDesktopFilter desktop(&app);

    // One KURIM per program folder: a second start hands its files to the running one, which
    // comes to the front, and ends.
    TSingleInstance instance(InstanceName(ProgramFolder));
    if (!instance.Claim()) {
        const bool handedOver = instance.HandOver(files);
        if (!handedOver || files.isEmpty()) {
            LoadSettings();
            LoadLanguageState();
            ApplyQtTranslations();
            InfoBox(AlreadyRunningText());
        }
        return 0;
    }
    // Newer delivered files reach the per-user copies; what stays as the user changed it is said
    // once the main window is up.
    const QList<KeptCopyNote> keptCopies = RefreshDeliveredCopies();

    // The long-lived windows, main window first; the others follow it in their fixed order and
    // stay hidden until asked for.
    TFormMain main;
    QObject::connect(&main, &TFormMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    CreateStartupWindows(main);

    // Settings are read once every long-lived window exists.
    LoadSettings();
    ApplyQtTranslations(); // the setting `language` may make English the language in force

    // Maximized at start unless the last run left the window in its normal size.
    const auto placement = ReadPlacement(PlacementStore::WindowStateFile, "Main");
    if (placement && placement->state == 0)
        main.show();
    else
        main.showMaximized();

    QObject::connect(&instance, &TSingleInstance::activationRequested, &main,
                     [&main](const QStringList& paths) {
                         main.BringToFront();
                         main.OpenFileArguments(paths);
                     });
    // The files of this start are opened once the main window is up.
    main.OpenFileArguments(files);
    if (!keptCopies.isEmpty())
        QTimer::singleShot(0, &main, [keptCopies] {
            for (const KeptCopyNote& note : keptCopies)
                InfoBox(KeptCopyText(note));
        });
    return app.exec();
}
