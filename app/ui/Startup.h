#pragma once
// The long-lived windows of a run, created after the main window in their fixed order, and the
// wiring that lets the main window reach them and the device links.
class TFormMain;
class TFormEingang;

// Creates, in this order and hidden: the dongle driver, the profile window, the output window
// (with the one printer), the language window, the mail assistant, the profile entry dialog,
// the message dialog, the acquisition window (which opens the saved link at once) and the
// bridge test panel. Then fills in the main window's links and child-window commands.
// Returns the acquisition window.
TFormEingang* CreateStartupWindows(TFormMain& main);
