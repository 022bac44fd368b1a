/*
 * Moves texts between windows and the sections of the loaded language table. TranslateForm, called
 * as a window shows, loads the language on first use, fills FormMain's language menu, and in
 * collecting mode offers the window's current texts to its section, creating the section if
 * needed. It then applies the section. Entry keys such as "MnOeffnen.Caption" are matched
 * case-insensitively against the named objects the window owns. Helpers map Caption, Hint, Item,
 * Title and Strings onto the matching Qt widget kinds. LoadLanguage and SwitchLanguage reload the
 * table and install or remove Qt's German translator.
 */
#include "language/ui/Translate.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "language/Language.h"
#include "language/ui/Formlang.h"
#include <QAbstractItemModel>
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

// The components a window owns: its named descendants, without other windows that live inside
// it (MDI children, dialogs). Menus are separate windows to Qt but belong to their owner.
void CollectOwned(QObject* parent, QList<QObject*>& out) {
    // Skipping a widget with continue also skips its whole subtree, so nothing inside a nested
    // window is collected.
    for (QObject* child : parent->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (qobject_cast<QMdiSubWindow*>(w)) continue;
            if (w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
        }
        const QString name = child->objectName();
        // Objects without a name, or named with Qt's internal "qt_" prefix, are not listed. Their
        // children are still searched.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) out.append(child);
        CollectOwned(child, out);
    }
}

QList<QObject*> OwnedComponents(QWidget* window) {
    QList<QObject*> out;
    CollectOwned(window, out);
    return out;
}

// Components by name without regard to case; the first one wins when names collide.
QHash<QString, QObject*> OwnedByName(const QList<QObject*>& owned) {
    QHash<QString, QObject*> byName;
    // Keys are case-folded, so "mnoeffnen" in a file finds "MnOeffnen". The depth-first order of
    // CollectOwned decides which object wins a collision.
    for (QObject* o : owned)
        if (const QString key = o->objectName().toCaseFolded(); !byName.contains(key))
            byName.insert(key, o);
    return byName;
}

// A page of a QTabWidget plays the part of a tab sheet.
QTabWidget* TabOfPage(QObject* o, int* index) {
    auto* page = qobject_cast<QWidget*>(o);
    if (!page || !page->parentWidget()) return nullptr;
    // A tab page's parent is the tab widget's internal stack, and that stack's parent is the
    // QTabWidget itself.
    auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (!tabs) return nullptr;
    *index = tabs->indexOf(page);
    // indexOf returns -1 for a widget that is not one of the tab widget's pages.
    return *index >= 0 ? tabs : nullptr;
}

// Push and tool buttons play the parts of all button kinds; check and radio buttons do not.
QAbstractButton* PlainButton(QObject* o) {
    // Check and radio buttons are QAbstractButtons too, so they are excluded before the push and
    // tool button test.
    if (qobject_cast<QCheckBox*>(o) || qobject_cast<QRadioButton*>(o)) return nullptr;
    if (qobject_cast<QPushButton*>(o) || qobject_cast<QToolButton*>(o))
        return static_cast<QAbstractButton*>(o);
    return nullptr;
}

QAction* MenuItem(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a;
    // A submenu is reached through its menu action, so it is captioned like a plain item.
    if (auto* m = qobject_cast<QMenu*>(o)) return m->menuAction();
    return nullptr;
}

void SetCaption(QObject* o, const QString& v) {
    int tab = -1;
    // The tab test comes first because a page can be any widget type. Its entry must set the tab
    // text, not the page's own text.
    if (auto* tabs = TabOfPage(o, &tab))
        tabs->setTabText(tab, v);
    else if (auto* b = PlainButton(o))
        b->setText(v);
    else if (auto* c = qobject_cast<QCheckBox*>(o))
        c->setText(v);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(v);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(v);
    else if (auto* a = MenuItem(o))
        a->setText(v);
}

void SetHint(QObject* o, const QString& v) {
    int tab = -1;
    if (auto* tabs = TabOfPage(o, &tab))
        tabs->setTabToolTip(tab, v);
    else if (auto* a = MenuItem(o))
        a->setToolTip(v);
    else if (PlainButton(o) || qobject_cast<QCheckBox*>(o) || qobject_cast<QGroupBox*>(o) ||
             qobject_cast<QComboBox*>(o))
        static_cast<QWidget*>(o)->setToolTip(v);
}

QString ShownCaption(QObject* o) {
    int tab = -1;
    if (auto* tabs = TabOfPage(o, &tab)) return tabs->tabText(tab);
    // This accepts every QAbstractButton. CollectTexts only asks for the kinds it chose.
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* a = MenuItem(o)) return a->text();
    return {};
}

QString ShownHint(QObject* o) {
    int tab = -1;
    if (auto* tabs = TabOfPage(o, &tab)) return tabs->tabToolTip(tab);
    if (auto* a = MenuItem(o))
        return a->toolTip() == a->text().remove(QLatin1Char('&')) ? QString() : a->toolTip();
    if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
    return {};
}

QMenu* EmptyLanguageMenu(QWidget* mainWindow) {
    // Only top-level menu bar items are checked. The first one captioned "Sprache" (after removing
    // '&') decides, and it yields null when it already has items.
    for (QMenuBar* bar : mainWindow->findChildren<QMenuBar*>()) {
        for (QAction* a : bar->actions()) {
            QString text = a->text();
            text.remove(QLatin1Char('&'));
            if (a->menu() && text == QLatin1String("Sprache"))
                return a->menu()->actions().isEmpty() ? a->menu() : nullptr;
        }
    }
    return nullptr;
}

} // namespace

void ApplyTranslation(QWidget* window, const LanguageSection& section) {
    const QString base = FormBaseName(window->objectName());
    const QHash<QString, QObject*> owned = OwnedByName(OwnedComponents(window));
    for (const QString& line : section.lines) {
        const LanguageEntry e = SplitLanguageEntry(line);
        int n = -1;
        const LanguageProperty p = ParseLanguageProperty(e.property, &n);
        const QString v = LineBreaksFromPilcrow(e.value);
        // The window's own Caption line sets the title. The same line is still looked up as a
        // component below.
        if (p == LanguageProperty::Caption && e.component == base) window->setWindowTitle(v);
        QObject* o = owned.value(e.component.toCaseFolded());
        if (!o) continue;
        switch (p) {
        case LanguageProperty::Caption:
            SetCaption(o, v);
            break;
        case LanguageProperty::Hint:
            SetHint(o, v);
            break;
        case LanguageProperty::Item:
            // An index outside the combo box's items is ignored.
            if (auto* c = qobject_cast<QComboBox*>(o); c && n >= 0 && n < c->count())
                c->setItemText(n, v);
            break;
        case LanguageProperty::Title:
            // A table's model may index its columns without a check: no title beyond them.
            if (auto* t = qobject_cast<QTableView*>(o);
                t && t->model() && n >= 0 && n < t->model()->columnCount())
                t->model()->setHeaderData(n, Qt::Horizontal, v, Qt::DisplayRole);
            break;
        case LanguageProperty::Strings:
            // Out-of-range indices are ignored, so a language file cannot lengthen a Strings list.
            if (auto* s = qobject_cast<TStrHolder*>(o); s && n >= 0 && n < s->Strings.size())
                s->Strings[n] = v;
            break;
        case LanguageProperty::Other:
            break;
        }
    }
}

void CollectTexts(QWidget* window, LanguageSection& section) {
    const QString base = FormBaseName(window->objectName());
    // Offered first so that the window's caption heads the lines added to the section.
    OfferText(section, base + QLatin1String(".Caption"), window->windowTitle());
    const QList<QObject*> owned = OwnedComponents(window);
    // Each kind gets its own full pass over the owned list. New lines are therefore grouped by
    // kind in the order of the calls below: labels, buttons, group boxes, menu items, tabs, check
    // boxes, combo boxes, string holders, tables.
    auto pass = [&](auto accept, auto offer) {
        for (QObject* o : owned)
            if (accept(o)) offer(o, o->objectName() + QLatin1Char('.'));
    };
    auto caption = [&](QObject* o, const QString& k) {
        OfferText(section, k + QLatin1String("Caption"), ShownCaption(o));
    };
    auto hint = [&](QObject* o, const QString& k) {
        OfferText(section, k + QLatin1String("Hint"), ShownHint(o));
    };
    auto isTab = [](QObject* o) {
        int i;
        return TabOfPage(o, &i) != nullptr;
    };
    pass([](QObject* o) { return qobject_cast<QLabel*>(o) != nullptr; }, caption);
    pass([](QObject* o) { return PlainButton(o) != nullptr; },
         [&](QObject* o, const QString& k) {
             caption(o, k);
             hint(o, k);
         });
    pass([](QObject* o) { return qobject_cast<QGroupBox*>(o) != nullptr; }, caption);
    pass([](QObject* o) { return MenuItem(o) != nullptr; }, caption);
    pass(isTab, caption);
    pass([](QObject* o) { return qobject_cast<QCheckBox*>(o) != nullptr; },
         [&](QObject* o, const QString& k) {
             hint(o, k);
             caption(o, k);
         });
    pass([](QObject* o) { return qobject_cast<QComboBox*>(o) != nullptr; },
         [&](QObject* o, const QString& k) {
             hint(o, k);
             auto* c = static_cast<QComboBox*>(o);
             // Each item is offered with its index, for example "Cb.Item[2]".
             for (int i = 0; i < c->count(); ++i)
                 OfferText(section, k + QStringLiteral("Item[%1]").arg(i), c->itemText(i));
         });
    pass([](QObject* o) { return qobject_cast<TStrHolder*>(o) != nullptr; },
         [&](QObject* o, const QString& k) {
             const QStringList& s = static_cast<TStrHolder*>(o)->Strings;
             for (int i = 0; i < s.size(); ++i)
                 OfferText(section, k + QStringLiteral("Strings[%1]").arg(i), s[i]);
         });
    pass([](QObject* o) { return qobject_cast<QTableView*>(o) != nullptr; },
         [&](QObject* o, const QString& k) {
             QAbstractItemModel* m = static_cast<QTableView*>(o)->model();
             // A table without a model offers no titles.
             for (int i = 0; m && i < m->columnCount(); ++i)
                 OfferText(section, k + QStringLiteral("Title[%1]").arg(i),
                           m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
         });
}

void BuildLanguageMenu(QWidget* mainWindow) {
    QMenu* menu = EmptyLanguageMenu(mainWindow);
    if (!menu) return;
    // The guard makes an item do nothing once the main window is gone, instead of using a dangling
    // pointer.
    QPointer<QWidget> target(mainWindow);
    for (const LanguageMenuEntry& e : LanguageMenuEntries(ProgramFolder)) {
        QAction* item = menu->addAction(e.caption);
        // Names the item from the entry's position, so position 3 gives "MnSprache3".
        item->setObjectName(QStringLiteral("MnSprache%1").arg(e.position));
        const QString caption = e.caption;
        // Using the item as the context object drops the connection along with the item.
        QObject::connect(item, &QAction::triggered, item, [target, caption] {
            if (target) SwitchLanguage(caption, target);
        });
    }
}

void SwitchLanguage(const QString& caption, QWidget* mainWindow) {
    // The choice is stored before loading, so that LoadLanguage reads the new language.
    StoreLanguageChoice(caption);
    LoadLanguage();
    if (mainWindow) TranslateForm(mainWindow);
}

void ApplyQtTranslations() {
    // The guard persists across calls and tracks the one installed translator, and it becomes null
    // once that translator is deleted.
    static QPointer<QTranslator> german;
    if (!QCoreApplication::instance()) return;
    if (EnglishInForce()) {
        // Qt's own texts are English without a translator.
        if (german) {
            QCoreApplication::removeTranslator(german);
            delete german;
        }
        return;
    }
    // The German translator is installed at most once.
    if (german) return;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // When the file cannot be loaded or installed, the translator is freed and Qt's texts stay
    // English.
    if (!t->load(QStringLiteral("qtbase_de"), folder) || !QCoreApplication::installTranslator(t)) {
        delete t; // no translations installed: Qt's dialogs stay English
        return;
    }
    german = t;
}

void LoadLanguage() {
    // The editor's list is rebuilt only when this reports a rebuilt table.
    const bool rebuilt = LoadLanguageState();
    ApplyQtTranslations();
    TFormlang* editor = Formlang;
    // Collecting mode creates the language window when none exists yet.
    if (!editor && CollectMode) editor = EnsureLanguageWindow();
    if (editor) {
        if (rebuilt) editor->TableReloaded();
        editor->setWindowTitle(LanguageFile);
        if (CollectMode) editor->show();
    }
}

void TranslateForm(QWidget* window) {
    // Windows without an object name are skipped, since their section is found by name.
    if (!window || window->objectName().isEmpty()) return;
    if (!LanguageLoaded) LoadLanguage();
    const QString base = FormBaseName(window->objectName());
    int index = Translation.FindSection(base);
    // Filling the menu first means its new items are owned components, so collecting mode offers
    // their captions too.
    if (base == QLatin1String("FormMain")) BuildLanguageMenu(window);
    if (CollectMode) {
        if (index < 0) {
            // A window without a section gets a new empty one at the table's end, which TableGrew
            // can then list.
            Translation.sections.append({base, {}});
            index = Translation.Count() - 1;
        }
        CollectTexts(window, Translation.sections[index]);
        if (Formlang) Formlang->TableGrew();
    }
    // Without a section, and outside collecting mode, the window keeps its built-in texts.
    if (index >= 0) ApplyTranslation(window, Translation.sections[index]);
}
