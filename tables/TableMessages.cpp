// The table layer's errors and its message list: the English texts for the command line and the
// German entries of the list windows show (translated through the section "TableMessages").
#include "tables/TableError.h"
#include "tables/DbfFile.h"
#include <cstring>

// The English text becomes what(). A message of -1 means there is no list entry, and TextIn then
// returns that text.
TableError::TableError(const QString& text, int message, QStringList args)
    : std::runtime_error(text.toStdString()), message(message), args(std::move(args)) {}

// Uses the entry of `list` when it exists and is not empty, else the German default at the same
// index. When neither gives a text, or message is negative, the English what() text is returned.
QString TableError::TextIn(const QStringList& list) const {
    if (message < 0) return text();
    QString t = message < list.size() && !list[message].isEmpty()
                    ? list[message]
                    : TableMessageDefaults().value(message);
    if (t.isEmpty()) return text();
    // The arguments fill %1, %2 and so on in order, because each QString::arg call replaces the
    // lowest-numbered marker left. For tmValueTooWide the four arguments become value, field,
    // width and decimals.
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        // The program writing a locked table, when it cannot be told.
        if (message == tmLocked && i == 1 && a.isEmpty())
            a = tmAnotherProgram < list.size() && !list[tmAnotherProgram].isEmpty()
                    ? list[tmAnotherProgram]
                    : TableMessageDefaults()[tmAnotherProgram];
        t = t.arg(a);
    }
    return t;
}

// Built once, on the first call, as a function-local static. Entries are picked by position, so
// their order must match the TableMessage enum entry for entry. An index beyond the list gives an
// empty value() in TextIn, which then falls back to the English text.
const QStringList& TableMessageDefaults() {
    static const QStringList texts = {
        "Die Tabelle %1 kann nicht weiter beschrieben werden: der Datenträger ist voll. Alle "
        "gemeldeten Zeilen sind erhalten. Schaffen Sie Platz und drücken Sie START, um in "
        "derselben Tabelle weiterzuschreiben.",
        "Die Tabelle %1 kann nicht weiter beschrieben werden: Ihr Speicherkontingent ist "
        "erschöpft. Alle gemeldeten Zeilen sind erhalten. Löschen Sie nicht mehr benötigte "
        "Dateien oder lassen Sie das Kontingent erhöhen, dann START.",
        "Die Tabelle %1 hat die größte hier erlaubte Dateigröße erreicht. Alle gemeldeten Zeilen "
        "sind erhalten. Beginnen Sie eine neue Tabelle.",
        "Die Tabelle %1 liegt auf einem schreibgeschützten Datenträger. Wählen Sie eine Tabelle "
        "in einem beschreibbaren Ordner.",
        "Sie haben keine Schreibrechte für die Tabelle %1. Wählen Sie eine andere Tabelle oder "
        "lassen Sie die Rechte ändern.",
        "Der Datenträger der Tabelle %1 meldet einen Ein-/Ausgabefehler (entfernt oder "
        "defekt?). Prüfen Sie den Datenträger; die Zeilen, die er hält, sind erhalten.",
        "Die Tabelle %1 kann nicht geschrieben werden: %2",
        "Die Tabelle %1 wird gerade von %2 beschrieben. Beenden Sie dort die Aufzeichnung oder "
        "wählen Sie eine andere Tabelle.",
        "einem anderen Programm",
        "Die Tabelle %1 wurde gelöscht, umbenannt oder ersetzt. Die Aufzeichnung ist beendet; "
        "öffnen Sie die Tabelle erneut.",
        "Die Tabelle %1 ist beschädigt: ihr Kopf zählt %2 Zeilen, die Datei enthält nur %3 "
        "vollständige. Sie ist nur zum Lesen geöffnet. Reparieren Sie sie mit dem Befehl "
        "\"kurim-cli repair %1\" (eine Sicherungskopie wird angelegt).",
        "In die beschädigte Tabelle %1 kann erst nach der Reparatur geschrieben werden "
        "(\"kurim-cli repair %1\").",
        "Der Wert %1 passt nicht in das Feld %2 (%3 Stellen, %4 Nachkommastellen); das Feld "
        "bleibt leer.",
        "Im Ordner %1 kann keine Tabelle angelegt werden: %2. Wählen Sie einen anderen Ordner.",
        "%1 ist keine Tabellendatei, sondern ein Ordner oder ein Gerät.",
        "Die Tabelle %1 kann nicht geöffnet werden: %2",
        "Der Kopf der Tabelle %1 ist beschädigt (die Feldbreiten passen nicht zur Satzlänge); "
        "die Tabelle wird nicht gelesen.",
        "Die Tabelle %1 ist nur zum Lesen geöffnet.",
        "Der Text '%1' ist länger als das Feld %2 (%3 Zeichen) und wurde gekürzt.",
        "Die Tabelle %1 ist keine Messwerttabelle: das Feld %2 (%3 %4) ist kein Zahlenfeld.",
        "Die Tabelle %1 ist keine Messwerttabelle: das Feld %2 (%3 %4) ist kein Textfeld.",
        "Die Tabelle %1 ist keine Messwerttabelle: das Feld %2 (%3 %4) braucht mindestens %5 "
        "Zeichen.",
        "Die Datei %1 kann nicht importiert werden: das Feld %2 fehlt.",
        "Die Datei %1 kann nicht importiert werden: das Feld %2 (%3) ist kein Textfeld.",
        "Die Datei %1 kann nicht importiert werden: das Feld %2 (%3) ist kein Feld für ganze "
        "Zahlen.",
        "Die Datei %1 kann nicht importiert werden: das Feld %2 (%3) ist kein Zahlenfeld.",
        "'%1' ist kein gültiges Datum mit Uhrzeit (Zeile %2 von %3). Der Import endet hier; die "
        "Zeilen davor sind übernommen.",
        "Die Vorlage für neue Tabellen %1 fehlt.",
        "Die Vorlage für neue Tabellen %1 ist beschädigt.",
        "Die Vorlage für neue Tabellen %1 kann nicht gelesen werden.",
        "Die Datei %1 ist leer (0 Bytes).",
        "Die Datei %1 ist kürzer als der Kopf einer dBASE-Tabelle (%2 Bytes).",
        "Die Datei %1 ist keine dBASE-Tabelle (erstes Byte 0x%2).",
        "Der Kopf der Tabelle %1 ist beschädigt: seine Länge %2 ist zu klein.",
        "Der Kopf der Tabelle %1 ist beschädigt: seine Länge %2 reicht über das Dateiende (%3 "
        "Bytes).",
        "Der Kopf der Tabelle %1 ist beschädigt: die Satzlänge ist 0.",
        "Der Kopf der Tabelle %1 kann nicht vollständig gelesen werden.",
        "Der Kopf der Tabelle %1 ist beschädigt: die Feldbeschreibung %2 hat keinen gültigen "
        "Namen.",
        "Der Kopf der Tabelle %1 ist beschädigt: das Feld %2 hat den unbekannten Typ 0x%3.",
        "Der Kopf der Tabelle %1 ist beschädigt: das Feld %2 hat die Breite 0.",
        "Der Kopf der Tabelle %1 ist beschädigt: das Feld %2 vom Typ %3 hat die falsche Breite %4.",
        "Der Kopf der Tabelle %1 ist beschädigt: das Feld %2 hat %3 Nachkommastellen bei einer "
        "Breite von %4.",
        "Der Kopf der Tabelle %1 ist beschädigt: die Felder sind breiter als die Satzlänge %2.",
        "Der Kopf der Tabelle %1 ist beschädigt: den Feldbeschreibungen fehlt die Endmarke.",
        "Die Tabelle %1 hat keine Felder.",
        "Die Zeilen der Tabelle %1 können nicht gelesen werden (Datei gekürzt?).",
        "Nach einem Schreibfehler konnte die Tabelle %1 nicht auf ihre gemeldeten Zeilen "
        "zurückgesetzt werden (%2). Es wird nicht weiter in sie geschrieben. Prüfen Sie den "
        "Datenträger und reparieren Sie die Tabelle mit dem Befehl \"kurim-cli repair %1\".",
        "Die Tabelle %1 ist beschädigt: hinter den %2 gezählten Zeilen stehen weitere "
        "vollständige Zeilen. Sie ist nur zum Lesen geöffnet. Reparieren Sie sie mit dem Befehl "
        "\"kurim-cli repair %1\" (eine Sicherungskopie wird angelegt).",
        "Die Zeilenzahl der Tabelle %1 ist auf %2 zurückgegangen, obwohl schon %3 Zeilen "
        "geschrieben waren: ein anderes Programm hat die Tabelle verändert. Die Aufzeichnung ist "
        "beendet, nichts wurde überschrieben. Reparieren Sie die Tabelle mit dem Befehl "
        "\"kurim-cli repair %1\".",
        "Der Kopf der Tabelle %1 ist beschädigt: seine Länge %2 passt nicht zu seinen %3 Feldern; "
        "die Tabelle wird nicht gelesen.",
        "Diese Dateiablage kann keine Sperren setzen (Tabelle %1). Ein anderes Programm, das "
        "gleichzeitig in die Tabelle schreibt, wird dann nicht abgewiesen.",
        "Trotzdem ohne Sperre aufzeichnen?",
        "Der Ordner %1 wurde nicht gefunden.",
        "Die Tabelle %1 kann nicht angelegt werden.",
        "Die Tabelle %1 hat kein Feld %2.",
        "Die Tabelle %1 hat keine Zeile %2.",
        "Die Zeile %2 der Tabelle %1 kann nicht gelesen werden: %3",
        "Die Tabelle %1 hat keine aktuelle Zeile.",
        "Die Zeile, die in die Tabelle %1 geschrieben werden sollte, gibt es nicht mehr.",
        "Ein anderes Programm hat die Tabelle %1 geändert; die Zeile wurde nicht gelöscht.",
        "%1 ist keine Profiltabelle: das Feld %2 fehlt.",
        "%1 ist keine Profiltabelle: das Feld %2 ist kein Zahlenfeld.",
        "%1 ist keine Profiltabelle: das Feld %2 ist kein Textfeld.",
        "Die Datei %1 gibt es schon. Der Verlauf wird nur in eine neue Tabelle gespeichert.",
        "Abtastung ausgesetzt: %1 s",
    };
    // The reference points at the static list and stays valid until the program ends.
    return texts;
}

// FaultOfErrno sorts the errno into a category. Each named category returns its own entry with
// only the path as argument, and the system's text is used only in the generic fallback below.
TableError TableWriteError(const QString& path, int error) {
    const QString system = QString::fromLocal8Bit(strerror(error));
    switch (FaultOfErrno(error)) {
    // The texts for a full disk, an exhausted quota and the size limit tell the user that the rows
    // already reported are kept. The full-disk text also tells them that starting again continues
    // the same table.
    case WriteFault::DiskFull:
        return TableError(path + ": the disk is full; every row reported is kept. Free some "
                                 "space and start again to go on in the same table",
                          tmDiskFull, {path});
    case WriteFault::Quota:
        return TableError(path + ": the disk quota is used up; every row reported is kept", tmQuota,
                          {path});
    case WriteFault::FileTooLarge:
        return TableError(path + ": the file has reached the largest size allowed; every row "
                                 "reported is kept. Start a new table",
                          tmFileTooLarge, {path});
    case WriteFault::ReadOnlyFileSystem:
        return TableError(path + ": the file system is read-only", tmReadOnlyFileSystem, {path});
    case WriteFault::NoPermission:
        return TableError(path + ": no permission to write the table", tmNoPermission, {path});
    case WriteFault::IoError:
        return TableError(path + ": input/output error of the disk", tmIoError, {path});
    // WriteFault::Other leaves the switch without returning and reaches the general error after
    // it.
    case WriteFault::Other:
        break;
    }
    // The general error is tmOtherWrite, with the path as %1 and the system's message for the
    // errno as %2.
    return TableError(path + ": the table cannot be written (" + system + ")", tmOtherWrite,
                      {path, system});
}
