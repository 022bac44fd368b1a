#pragma once
// Pictures shared by the tool buttons of several windows.
#include <QIcon>

class QAbstractButton;

// The program's icon at every size the build rendered (PNG: no SVG support is needed to show it).
QIcon ProgramIcon();

// The printer of the print buttons: the desktop theme's, or a drawn one where the theme has none.
QIcon PrinterIcon();

// The help buttons show a large bold question mark instead of a picture.
void ShowAsHelpButton(QAbstractButton* button);
