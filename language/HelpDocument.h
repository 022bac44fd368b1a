#pragma once
// The help documents: one PDF per window in the program folder's "Hilfe/", in the language in
// force. Opened by the desktop's PDF program; when there is none the message says what to install.
#include <QString>

// Opens Hilfe/<topic>.pdf (with "_GB" in the English program). When nothing can show a PDF the
// message says which program to install.
bool OpenHelpDocument(const QString& topic);
// The message for a help document that could not be opened with shell code `code`.
QString HelpErrorText(int code);
