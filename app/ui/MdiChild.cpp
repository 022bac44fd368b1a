#include "app/ui/MdiChild.h"
#include <QMdiSubWindow>
#include <QTimer>

void MaximizeWhenActivated(QMdiSubWindow* sub) {
    if (!sub || sub->isMaximized()) return;
    QTimer::singleShot(0, sub, [sub] {
        if (sub->isVisible() && !sub->isMaximized() && !sub->isMinimized()) sub->showMaximized();
    });
}
