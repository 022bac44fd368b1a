#include "app/ui/CommandLine.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "language/Language.h"
#include <QDir>

QStringList FileArguments(const QStringList& args, const QString& folder) {
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.isEmpty() || a.startsWith(QLatin1Char('-'))) continue;
        const QString word = CapitalizeSpelled(a);
        if (i == 0 && (word == QLatin1String("ENGLISH") || word == QLatin1String("GERMAN")))
            continue;
        files << QDir::cleanPath(QDir(folder).absoluteFilePath(a));
    }
    return files;
}

QString AlreadyRunningText() {
    return EnglishInForce() ? QStringLiteral("KURIM is already running.")
                            : QStringLiteral("KURIM läuft bereits.");
}
