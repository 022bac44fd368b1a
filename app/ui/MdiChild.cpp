#include "app/ui/MdiChild.h"
#include "app/ui/Desktop.h"
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTimer>

namespace {
int arranging = 0; // an arrangement of child windows is running
} // namespace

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

void CloseChildWindow(QWidget* form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

void ArrangeChildWindows(QMdiArea* area, void (QMdiArea::*arrange)()) {
    ++arranging;
    (area->*arrange)();
    --arranging;
}

TChildPlacement::TChildPlacement(QMdiSubWindow* sub, PlacementStore store, const QString& section,
                                 bool keepMinimum)
    : QObject(sub), sub_(sub), store_(store), section_(section), keepMinimum_(keepMinimum) {
    setObjectName(QStringLiteral("ChildPlacement"));
    if (keepMinimum_) sub->setMinimumSize(sub->minimumSizeHint());
    sub->installEventFilter(this);
}

int TChildPlacement::Restore(QSize size) {
    const auto stored = ReadPlacement(store_, section_);
    const QMdiArea* area = sub_->mdiArea();
    // The part of the area that shows without scrolling; children lie in its coordinates.
    const QRect visible = area ? QRect(QPoint(0, 0), area->viewport()->size()) : QRect();
    const QSize minimum = sub_->minimumSize();
    QRect r;
    if (stored && stored->rect.isValid()) {
        r = stored->rect;
    } else {
        if (!size.isValid()) size = QSize(visible.width() * 3 / 4, visible.height() * 3 / 4);
        r = QRect(QPoint(0, 0), size.expandedTo(minimum));
    }
    if (!visible.isEmpty()) r = FitIntoArea(r, QMargins(), visible, minimum);
    normal_ = r;
    sub_->setGeometry(r);
    return stored ? stored->state : 0;
}

void TChildPlacement::Save() const {
    Placement p;
    p.rect = normal_;
    p.state = sub_->isMaximized() ? 2 : sub_->isMinimized() ? 1 : 0;
    if (p.rect.isValid()) WritePlacement(store_, section_, p);
}

void TChildPlacement::GeometryChanged() {
    const QRect g = sub_->geometry();
    if (arranging) {
        arranged_ = true;
        arrangedRect_ = g;
        return;
    }
    if (sub_->isMaximized() || sub_->isMinimized()) return;
    // A maximised child that the area resizes with itself is briefly not marked maximised.
    if (const QMdiArea* area = sub_->mdiArea();
        area && g.topLeft() == QPoint(0, 0) &&
        (g.size() == area->viewport()->size() || g.size() == area->size()))
        return;
    // Back from maximised to where the arrangement put it: still the arrangement's place.
    if (arranged_ && g == arrangedRect_) return;
    arranged_ = false;
    normal_ = g;
}

bool TChildPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sub_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            GeometryChanged();
            break;
        case QEvent::Close:
            Save();
            break;
        case QEvent::LayoutRequest:
            // The content's minimum changed (a translated caption, longer values).
            if (keepMinimum_ && !sub_->isMinimized() &&
                sub_->minimumSize() != sub_->minimumSizeHint())
                sub_->setMinimumSize(sub_->minimumSizeHint());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

TChildPlacement* ChildPlacement(const QWidget* form) {
    auto* sub = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
    return sub ? sub->findChild<TChildPlacement*>(QStringLiteral("ChildPlacement"),
                                                  Qt::FindDirectChildrenOnly)
               : nullptr;
}
