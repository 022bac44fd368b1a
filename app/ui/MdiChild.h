#pragma once
// Child windows of the main window: they maximise themselves each time they become active, come
// back where they lay last (fitted into the main window's area), and keep that place through an
// arrangement of the windows until the user moves them.
#include "app/Global.h"
#include <QObject>
#include <QRect>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Called when `sub` is activated: maximises it once the activation has settled (the MDI area
// would undo a change made during the activation itself), unless it is minimised or gone.
void MaximizeWhenActivated(QMdiSubWindow* sub);

// Closes the child window `form` is shown in (its frame), or `form` itself when it has none.
void CloseChildWindow(QWidget* form);

// Cascades or tiles the children of `area` ("Überlappend", "Nebeneinander"). A child keeps the
// placement it had before as the one it stores, until the user moves or resizes it.
void ArrangeChildWindows(QMdiArea* area, void (QMdiArea::*arrange)());

// The normal placement of one child window in a placement store section: put where it lay last
// when created, followed while the user moves and resizes it (not while it is maximised or
// minimised, not through an arrangement), written when the child closes. Owned by its frame.
class TChildPlacement : public QObject {
    Q_OBJECT
public:
    // With `keepMinimum` the frame gets the content's minimum size, so that neither the user nor
    // an arrangement makes the child smaller than its content can be shown (the area scrolls
    // instead).
    TChildPlacement(QMdiSubWindow* sub, PlacementStore store, const QString& section,
                    bool keepMinimum = false);

    // Puts the frame at its stored normal placement fitted into the area's visible part, or, with
    // none stored, at the area's top left with `size` (none given: three quarters of the area),
    // never below the frame's minimum. Call before the frame is shown. Returns the stored state
    // (0 normal, 1 minimised, 2 maximised; 0 when none is stored).
    int Restore(QSize size = QSize());
    // The normal placement the child stores.
    QRect NormalRect() const { return normal_; }
    // Writes the normal placement and the state (also done when the frame closes).
    void Save() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GeometryChanged();
    QMdiSubWindow* sub_;
    PlacementStore store_;
    QString section_;
    bool keepMinimum_;
    QRect normal_;
    bool arranged_ = false; // lies where an arrangement put it
    QRect arrangedRect_;
};

// The placement of the child window `form` is shown in; nullptr when it has none.
TChildPlacement* ChildPlacement(const QWidget* form);
