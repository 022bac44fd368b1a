#include "app/ui/MdiChild.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

void MaximizeWhenActivated(QMdiSubWindow* sub) {
    if (!sub || sub->isMaximized()) return;
    QTimer::singleShot(0, sub, [sub] {
        // Every child window hears the main window's activation; only the one in front
        // maximises. Maximising another would bring it to the front over the active one.
        const QMdiArea* area = sub->mdiArea();
        if (area && area->activeSubWindow() != sub) return;
        if (sub->isVisible() && !sub->isMaximized() && !sub->isMinimized()) sub->showMaximized();
    });
}
