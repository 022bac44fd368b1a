#pragma once
// Child windows of the main window maximise themselves each time they become active.
class QMdiSubWindow;

// Called when `sub` is activated: maximises it once the activation has settled (the MDI area
// would undo a change made during the activation itself), unless it is minimised or gone.
void MaximizeWhenActivated(QMdiSubWindow* sub);
