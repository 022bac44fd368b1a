#include "tables/ui/TableMessages.h"
#include "app/StrHolder.h"
#include "language/ui/Translate.h"

TFormTableMessages::TFormTableMessages(QWidget* parent) : QWidget(parent) {
    setObjectName("TableMessages");
    StrHolder1 = new TStrHolder("StrHolder1", TableMessageDefaults(), this);
}

QString TableErrorText(const TableError& error) {
    TFormTableMessages list;
    TranslateForm(&list); // the language chosen now, also after a switch
    return error.TextIn(list.StrHolder1->Strings);
}

QString TableMessageText(int message, const QStringList& args) {
    return TableErrorText(TableError(QString(), message, args));
}
