#pragma once
// The main window's toolbar and menu bar, built from tables of their items. Each item becomes
// the member of TFormMain that names it and calls one of its commands.
class TFormMain;

// The toolbar panel (TFormMain::PanelTop) with its buttons, "Daten aktiv" and the logo.
void BuildMainToolbar(TFormMain& main);
// The menu bar with its menus, the shortcuts and the hints shown in the status line.
void BuildMainMenus(TFormMain& main);
