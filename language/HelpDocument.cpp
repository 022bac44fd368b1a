/*
 * Opens the help PDF for a window through the desktop's shell and turns a failed open into a
 * message box, with install advice added for failure code 31.
 */
#include "language/HelpDocument.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "language/Language.h"
#include <QCursor>
#include <QGuiApplication>

QString HelpErrorText(int code) {
    QString text = ShellErrorText(code);
    // 31: the help document exists, but no program on this system opens PDF files.
    if (code == 31)
        text += EnglishInForce()
                    ? QStringLiteral("\n\nNo program for PDF files is installed. Please install a "
                                     "PDF viewer, for example the package \"evince\" or "
                                     "\"okular\" (apt install evince).")
                    : QStringLiteral("\n\nEs ist kein Programm für PDF-Dateien installiert. Bitte "
                                     "installieren Sie einen PDF-Betrachter, zum Beispiel das "
                                     "Paket \"evince\" oder \"okular\" (apt install evince).");
    return text;
}

bool OpenHelpDocument(const QString& topic) {
    // The wait cursor needs a QGuiApplication; under a plain QCoreApplication the cast gives null
    // and the cursor is left alone.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Example: topic "FormMain" opens "Hilfe/FormMain_GB.pdf" in the English program and
    // "Hilfe/FormMain.pdf" in the German one.
    const QString suffix = EnglishInForce() ? QStringLiteral("_GB") : QString();
    const QString path = ProgramFile(QStringLiteral("Hilfe/") + topic + suffix + ".pdf");
    const int code = ShellOpenCode(path);
    // Restored before any message box, so the box never shows with a wait cursor.
    if (gui) QGuiApplication::restoreOverrideCursor();
    // Only a code above 32 counts as opened.
    if (code > 32) return true;
    InfoBox(HelpErrorText(code));
    return false;
}
