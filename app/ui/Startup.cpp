// Start-up: the long-lived windows after the main window, and their wiring.
#include "app/ui/Startup.h"
#include "acquisition/Polling.h"
#include "acquisition/ui/Eingang.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Main.h"
#include "app/ui/PrintChild.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Profil.h"
#include "diagrams/ui/Profildialog.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "language/ui/Formlang.h"
#include "link/Dongle.h"
#include "link/TcpBtle.h"
#include "link/ui/FormTCP.h"
#include "output/ui/Mail.h"
#include "output/ui/Print.h"
#include "tables/ui/Daten.h"

TFormEingang* CreateStartupWindows(TFormMain& main) {
    auto* dongle = new TFormDongle(&main);
    // The profile window builds its profile list now; a profile table it cannot open is reported
    // here, once, and the program runs on with an empty list.
    auto* profiles = new TFormProfile(&main);
    // The output window, a window of its own above the main window; reports reach it through
    // ClearOutput and ShowOutput.
    InstallOutputWindow(&main);
    EnsureLanguageWindow(); // hidden; shown from the menu or in collecting mode
    // The mail assistant, the profile entry dialog and the message dialog are there from the
    // start; each mailing, each entry edit and each message still gets a fresh one of its own.
    new TFormMail(&main);
    new TFormProfildialog(&main);
    new TFormDialogs(&main);
    // The acquisition window opens the saved link as it is created and runs the polling loop
    // from then on; the bridge client it drives is shared with the bridge test panel.
    auto* bridge = new TBridgeClient(&main);
    auto* eingang = new TFormEingang(dongle, bridge, &main);
    auto* formTcp = new TFormTCP(bridge, &main);
    main.setAcquisitionWindow(eingang);
    MainLinks links;
    links.EndBleMode = [eingang] { eingang->EndBleMode(); };
    links.StopBridge = [eingang] { eingang->StopBridge(); };
    links.CloseLink = [eingang] { eingang->CloseLink(); };
    links.LinkConnected = [eingang] { return eingang->LinkConnected(); };
    links.PortText = [eingang] { return eingang->PortText(); };
    links.ShowBridgeWindow = [formTcp, eingang] {
        // The panel connects to the bridge address the acquisition window uses now.
        formTcp->BridgeHost = eingang->Polling->BridgeHost;
        formTcp->BridgePort = eingang->Polling->BridgePort;
        formTcp->exec();
    };
    main.SetLinks(std::move(links));

    // The measurement table window and the diagram window. The table window's print and diagram
    // buttons reach the table report and the diagram window through the main window's entries,
    // when those are filled in.
    {
        MainChildren children = main.Children();
        // The print command of the active child: the table or the diagram report.
        children.PrintChild = PrintChildWindow;
        children.CreateTableWindow = [&main](QMdiArea* area, const QString& path) -> QWidget* {
            TFormdaten* form = CreateTableWindow(area, path);
            if (main.Children().PrintChild)
                form->SetPrintTable([&main](TFormdaten* f) {
                    if (main.Children().PrintChild) main.Children().PrintChild(f);
                });
            if (main.Children().CreateDiagramWindow)
                form->SetShowDiagram([&main](TFormdaten*) { main.DiagramCommand(); });
            return form;
        };
        // The diagram window of the table window's table; its print button reaches the diagram
        // report through the same entry as the main window's print command.
        children.CreateDiagramWindow = [&main](QMdiArea* area, const QString& path) -> QWidget* {
            TFormDiagramm* form = CreateDiagramWindow(area, path);
            if (main.Children().PrintChild)
                form->SetPrintDiagram([&main](TFormDiagramm* f) {
                    if (main.Children().PrintChild) main.Children().PrintChild(f);
                });
            return form;
        };
        children.ShowProfiles = [profiles] { profiles->exec(); };
        children.LoadOutputFile = [](const QString& path) -> QWidget* {
            if (!FormPrint) return nullptr;
            if (FormPrint->Busy()) {
                ShowInfoDialog(
                    EnglishInForce()
                        ? QString("The output window is busy: %1 was not loaded.").arg(path)
                        : QString("Das Ausgabefenster ist beschäftigt: %1 wurde nicht "
                                  "geladen.")
                              .arg(path));
                return nullptr;
            }
            FormPrint->LoadFile(path);
            FormPrint->raise();
            FormPrint->activateWindow();
            return FormPrint->isVisible() ? FormPrint : nullptr;
        };
        // The trend window and its history, which samples from now on.
        StartProgramHistory();
        children.ShowTrendWindow = [](QMdiArea* area) { ShowTrendWindow(area); };
        TFormVerlauf::OpenSavedTable = [&main](const QString& path) {
            return main.OpenTableIfNone(path);
        };
        children.PrinterSetup = [] {
            if (FormPrint) FormPrint->BtSetupClick();
        };
        children.TablePath = [](QWidget* window) {
            const auto* form = qobject_cast<TFormdaten*>(window);
            return form ? form->FullPath : QString();
        };
        main.SetChildren(std::move(children));
    }

    return eingang;
}
