#pragma once
// What every window of the program does the same way on the desktop: F1 opens the help topic of
// the window in front, Tab and Shift+Tab leave table grids, Escape closes modal windows, every
// top-level window fits the screen it opens on, and dialogs know which window to return to.
#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

class QMdiArea;
class QMdiSubWindow;
class QTableView;
class QWidget;

// Names the help topic (Hilfe/<topic>.pdf) of a window; each window does so where it is built.
void SetHelpTopic(QWidget* window, const QString& topic);
// The help topic of a window: its own or that of a window that owns it; "kurim" when none names
// one. For the main window, the topic of its active child window.
QString HelpTopicFor(QWidget* window);
// Opens the help topic of `window` (its help button; F1 does the same for the window in front).
bool OpenHelpFor(QWidget* window);

// Keeps the column heads of a grid whole: a column narrower than its head is widened, now and
// whenever a head changes (a language's titles).
void KeepColumnHeadsWhole(QTableView* view);

// The window F1 is about: the modal window in front, else the active window, else the last
// window that was active.
QWidget* WindowInFront();

// The geometry (client area) a window of `frame` margins gets so that its frame lies inside
// `available`: shrunk to fit (not below `minimum`), then moved inside.
QRect FitIntoArea(const QRect& geometry, const QMargins& frame, const QRect& available,
                  const QSize& minimum);
// Fits a shown top-level window onto its screen's available area, frame included. Windows that
// are maximised or full screen are left alone.
void FitWindowToScreen(QWidget* window);

class TDesktopFilter : public QObject {
    Q_OBJECT
public:
    explicit TDesktopFilter(QObject* parent = nullptr);
    ~TDesktopFilter() override;
    // The one filter while it exists; installed on the application.
    static TDesktopFilter* Instance();

    // The top-level window that was active last (not a popup, not a modal dialog).
    QWidget* LastActiveWindow() const { return lastActive_; }
    // Milliseconds since one of the program's modal windows closed (a large number when none has).
    qint64 SinceModalClosed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool KeyPress(QObject* watched, QEvent* event);
    QPointer<QWidget> lastActive_;
    QElapsedTimer modalClosed_;
};

// Keeps the child window of an MDI area that was in front last and gives it the front back
// whenever the area's top-level window is activated again (after a dialog, the output window, an
// error box). Qt would give the focus back to the window's last focus widget, which may lie in
// another child window, and the area would then bring that one to the front.
class TFrontChild : public QObject {
    Q_OBJECT
public:
    // Follows the activations of `area` and watches the activation of `window` (its top level).
    TFrontChild(QMdiArea* area, QWidget* window);

    // Makes `child` (a child window's widget) the active child window with the keyboard focus.
    void Activate(QWidget* child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();
    QMdiArea* area_;
    QPointer<QMdiSubWindow> front_;
};

// Gives `window` the front, now and once more after the window manager has handed the front to
// the parent of a message box that just closed. Nothing happens to a window that is gone or hidden,
// nor while a modal window is open.
void GiveFrontBack(const QPointer<QWidget>& window);
