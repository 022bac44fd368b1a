#pragma once
// The message list of the table layer, the recorder, the import and the repair as windows show
// them: section "TableMessages" of the language files, entries "StrHolder1.Strings[n]" by the
// indexes of TableMessage.
#include "tables/DbfTable.h"

// The texts in the user's language. An error without an entry of the list is a programming
// error: it is shown as "Interner Fehler" with its English text.
QString TableErrorText(const TableError& error);
QString TableMessageText(int message, const QStringList& args = {});
// The list in the user's language (the defaults where the language file has no entry).
QStringList TableMessageList();
