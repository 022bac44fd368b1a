#pragma once
// The main window's print command for its active child, and the print buttons of the table and
// diagram windows: the table report of a table window, the diagram report of a diagram window.
class QWidget;

// Prints `child` when it is a table or a diagram window; any other window is left alone.
void PrintChildWindow(QWidget* child);
