#pragma once
// Pictures shared by the tool buttons of several windows.
#include <QIcon>

// The printer of the print buttons: the desktop theme's, or a drawn one where the theme has none.
QIcon PrinterIcon();
