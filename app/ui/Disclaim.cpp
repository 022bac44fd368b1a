/*
 * Builds the terms-of-use dialog: a list with no selection that fills the window and shows one row
 * per text line. Once the language is loaded and the form translated, the German or English terms
 * file is chosen by GermanLanguage. The file is looked for in the program folder and then in the
 * current folder, and is read only up to MaxTermsBytes. The bytes are converted from ANSI and
 * split into rows. If reading fails, the error is reported and the built-in German text is shown;
 * LoadedFrom is set only when a file was read.
 */
#include "app/ui/Disclaim.h"
#include "app/Ansi.h"
#include "app/TextFile.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/About.h"
#include "language/ui/Translate.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Shown when neither terms file can be read.
const char* const BuiltInTerms[] = {
    "Nutzungsbedingungen",
    "",
    "Dieses Programm dient der Erfassung, Anzeige und Aufzeichnung von Messwerten",
    "tragbarer Abgasanalysegeräte. Es ersetzt weder die Prüfung der Messgeräte",
    "noch die fachkundige Beurteilung der Messergebnisse.",
    "",
    "Die angezeigten und gespeicherten Werte stammen vom angeschlossenen Messgerät.",
    "Für Übertragungsfehler, unterbrochene Verbindungen und die daraus folgenden",
    "Werte wird keine Gewähr übernommen.",
    "",
    "Die Nutzung erfolgt auf eigene Verantwortung. Eine Haftung für Schäden, die",
    "aus der Nutzung des Programms oder der damit erstellten Berichte entstehen,",
    "ist ausgeschlossen, soweit das Gesetz dies zulässt.",
};

// Terms texts are short; anything much larger is not a terms file.
constexpr qint64 MaxTermsBytes = 1024 * 1024;

} // namespace

TFormDisclaim::TFormDisclaim(QWidget* parent) : QDialog(parent) {
    setObjectName("FormDisclaim");
    setWindowTitle(QString("Nutzungsbestimmungen ") + MakerName);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(ListBox1);
    resize(640, 480);

    LoadLanguage();
    TranslateForm(this);
    const QString name = GermanLanguage ? "Disclaim_de.txt" : "Disclaim_en.txt";
    // The program folder first, then the current folder.
    QString path = ProgramFile(name);
    if (!QFileInfo::exists(path)) path = FindFileNoCase(QDir::currentPath() + "/", name);
    QByteArray bytes;
    QString why;
    if (ReadTextFile(path, MaxTermsBytes, bytes, &why) == TextFileStatus::Read) {
        QString text = FromAnsi(bytes);
        // "\r\n" has to be replaced before a lone '\r', or each Windows line break would become
        // two rows. "a\r\nb\r" becomes "a\nb\n", splits into "a", "b" and "", and the trailing
        // empty entry is dropped, which leaves two rows.
        text.replace("\r\n", "\n").replace('\r', '\n');
        QStringList lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        ListBox1->addItems(lines);
        LoadedFrom = path;
    } else {
        // The message names the file and the reason given by ReadTextFile. The fallback text is
        // German whatever the language.
        ErrorBox(name + ": " + why);
        for (const char* line : BuiltInTerms)
            ListBox1->addItem(QString::fromUtf8(line));
    }
}
