#pragma once
// The message list of the table layer, the recorder, the import and the repair as windows show
// them: section "TableMessages" of the language files, entries by the indexes of TableMessage.
#include "tables/DbfTable.h"
#include <QWidget>

class TStrHolder;

// Never shown: it exists so that the language layer translates its list like any window's.
class TFormTableMessages : public QWidget {
    Q_OBJECT
public:
    explicit TFormTableMessages(QWidget* parent = nullptr);
    TStrHolder* StrHolder1 = nullptr;
};

// The texts in the user's language.
QString TableErrorText(const TableError& error);
QString TableMessageText(int message, const QStringList& args = {});
