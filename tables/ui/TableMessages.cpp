/*
 * Turns table errors and message numbers into text in the current language, looking the list up
 * again on each call.
 */
#include "tables/ui/TableMessages.h"
#include "language/Messages.h"

QStringList TableMessageList() {
    return TranslatedMessages(QStringLiteral("TableMessages"), QStringLiteral("StrHolder1"),
                              TableMessageDefaults());
}

QString TableErrorText(const TableError& error) {
    // Negative message numbers have no list entry and are shown as internal errors.
    if (error.message < 0) return InternalErrorText(error.text());
    return error.TextIn(TableMessageList()); // the language chosen now, also after a switch
}

QString TableMessageText(int message, const QStringList& args) {
    return TableErrorText(TableError(QString(), message, args));
}
