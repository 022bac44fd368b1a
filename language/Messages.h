#pragma once
// Message lists in the language in force, without any window.
//
// A message list is addressed by index; its German texts are built in. The language files
// translate it like a window's string list: entries "<holder>.Strings[n]" of its section. The
// table layer's errors ([TableMessages]) and the application's own messages ([Application]) are
// such lists.
#include <QString>
#include <QStringList>

// The texts of the list `holder` of section `section`: `defaults` with each entry the loaded
// language file has for them. Loads the language on first use. The result is kept until the
// section changes (a language switch, an edit in the language window), so asking once a second is
// cheap. In collecting mode the list's texts are added to the section first, as a window's are.
QStringList TranslatedMessages(const QString& section, const QString& holder,
                               const QStringList& defaults);

// Called when collecting mode added a section to the translation table (the language window
// lists it then).
extern void (*TranslationGrew)();

// The application's own messages ([Application] "StrHolder1").
enum AppMessage {
    amInternalError, // a programming error ended a command; its English detail follows
    amUnknownError,  // an error without any text ended a command
    AppMessageCount
};
const QStringList& AppMessageDefaults();
QString AppMessageText(int message);
// "Internal error" in the language in force, a blank line, and the detail.
QString InternalErrorText(const QString& detail);
