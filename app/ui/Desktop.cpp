#include "app/ui/Desktop.h"
#include "app/Global.h"
#include "app/ui/Main.h"
#include "language/HelpDocument.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <limits>

namespace {

TDesktopFilter* instance = nullptr;

constexpr char kHelpTopic[] = "helpTopic";

// The frame a window manager puts around a window that has not been framed yet: a title bar
// and a thin border, as the common desktops draw them.
const QMargins kGuessedFrame(4, 30, 4, 4);

} // namespace

void SetHelpTopic(QWidget* window, const QString& topic) {
    window->setProperty(kHelpTopic, topic);
}

QString HelpTopicFor(QWidget* window) {
    for (QWidget* w = window; w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<TFormMain*>(w)) {
            // The main window (or a dialog it owns without a topic): its active child window.
            if (w != window) break;
            QMdiSubWindow* sub = main->MdiArea->activeSubWindow();
            if (sub && sub->widget()) return HelpTopicFor(sub->widget());
            return QStringLiteral("kurim");
        }
        const QString topic = w->property(kHelpTopic).toString();
        if (!topic.isEmpty()) return topic;
    }
    return QStringLiteral("kurim");
}

bool OpenHelpFor(QWidget* window) {
    return OpenHelpDocument(HelpTopicFor(window));
}

void KeepColumnHeadsWhole(QTableView* view) {
    const auto fit = [view](int first, int last) {
        QHeaderView* heads = view->horizontalHeader();
        for (int c = std::max(first, 0); c <= last && c < heads->count(); ++c)
            if (view->columnWidth(c) < heads->sectionSizeHint(c))
                view->setColumnWidth(c, heads->sectionSizeHint(c));
    };
    QAbstractItemModel* model = view->model();
    if (!model) return;
    fit(0, model->columnCount() - 1);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, view,
                     [fit](Qt::Orientation o, int first, int last) {
                         if (o == Qt::Horizontal) fit(first, last);
                     });
}

QWidget* WindowInFront() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (TDesktopFilter::Instance()) return TDesktopFilter::Instance()->LastActiveWindow();
    return nullptr;
}

QRect FitIntoArea(const QRect& geometry, const QMargins& frame, const QRect& available,
                  const QSize& minimum) {
    QRect r = geometry;
    const int maxWidth = available.width() - frame.left() - frame.right();
    const int maxHeight = available.height() - frame.top() - frame.bottom();
    r.setWidth(std::max({std::min(r.width(), maxWidth), minimum.width(), 1}));
    r.setHeight(std::max({std::min(r.height(), maxHeight), minimum.height(), 1}));
    // Right and bottom edges first, so that a window larger than the area keeps its title bar
    // and its left edge on the screen.
    const int right = r.right() + frame.right();
    if (right > available.right()) r.moveLeft(r.left() - (right - available.right()));
    const int bottom = r.bottom() + frame.bottom();
    if (bottom > available.bottom()) r.moveTop(r.top() - (bottom - available.bottom()));
    if (r.left() - frame.left() < available.left()) r.moveLeft(available.left() + frame.left());
    if (r.top() - frame.top() < available.top()) r.moveTop(available.top() + frame.top());
    return r;
}

void FitWindowToScreen(QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible()) return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    QScreen* screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QMargins frame;
    if (const QWindow* handle = window->windowHandle()) frame = handle->frameMargins();
    const bool framed = window->windowFlags().testFlag(Qt::FramelessWindowHint) == false;
    if (frame.isNull() && framed && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() == QLatin1String("xcb"))
        frame = kGuessedFrame;
    const QRect fitted = FitIntoArea(window->geometry(), frame, available, window->minimumSize());
    if (fitted != window->geometry()) window->setGeometry(fitted);
}

TDesktopFilter::TDesktopFilter(QObject* parent) : QObject(parent) {
    instance = this;
    if (qApp) qApp->installEventFilter(this);
}

TDesktopFilter::~TDesktopFilter() {
    if (instance == this) instance = nullptr;
}

TDesktopFilter* TDesktopFilter::Instance() {
    return instance;
}

qint64 TDesktopFilter::SinceModalClosed() const {
    return modalClosed_.isValid() ? modalClosed_.elapsed() : std::numeric_limits<qint64>::max();
}

bool TDesktopFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (KeyPress(watched, event)) return true;
        break;
    case QEvent::Polish:
        // A grid keeps Tab for moving between its cells; here Tab and Shift+Tab move on to the
        // next control, as everywhere else in the window (arrow keys move between cells).
        if (auto* view = qobject_cast<QTableView*>(watched)) view->setTabKeyNavigation(false);
        break;
    case QEvent::Show:
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w->isWindow() && !event->spontaneous() &&
            !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
              w->windowType() == Qt::SplashScreen)) {
            // Once now with the frame the window manager will probably draw, and once more when
            // it has drawn the real one.
            QPointer<QWidget> guard(w);
            QTimer::singleShot(0, w, [guard] { FitWindowToScreen(guard); });
            QTimer::singleShot(300, w, [guard] { FitWindowToScreen(guard); });
        }
        break;
    case QEvent::Hide:
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w->isWindow() && w->windowModality() != Qt::NonModal && !event->spontaneous())
            modalClosed_.restart();
        break;
    case QEvent::WindowActivate:
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w->isWindow() && w->windowModality() == Qt::NonModal &&
            w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            lastActive_ = w;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TDesktopFilter::KeyPress(QObject* watched, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // A key press travels up the parents; act once, for the widget that has the focus.
    if (widget != QApplication::focusWidget() && QApplication::focusWidget()) return false;
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        OpenHelpFor(WindowInFront());
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Dialogs close on Escape by themselves; a plain window shown modally does too.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !qobject_cast<QDialog*>(modal) && modal == widget->window()) {
            modal->close();
            return true;
        }
    }
    return false;
}

TFrontChild::TFrontChild(QMdiArea* area, QWidget* window) : QObject(area), area_(area) {
    setObjectName(QStringLiteral("FrontChild"));
    connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub) front_ = sub;
    });
    window->installEventFilter(this);
}

void TFrontChild::Activate(QWidget* child) {
    if (!child) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (!sub) return;
    front_ = sub;
    if (area_->activeSubWindow() != sub) area_->setActiveSubWindow(sub);
    sub->raise();
    // The focus goes into the child as well: a window's focus decides which child the MDI area
    // activates when the window is activated again.
    QWidget* focus = child->focusWidget();
    if (!focus || !child->isAncestorOf(focus)) {
        focus = child;
        for (QWidget* w = child->nextInFocusChain(); w && w != child; w = w->nextInFocusChain())
            if (child->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                focus = w;
                break;
            }
    }
    if (focus == child && !(child->focusPolicy() & Qt::TabFocus)) focus = sub;
    focus->setFocus(Qt::OtherFocusReason);
}

void TFrontChild::Restore() {
    QMdiSubWindow* sub = front_;
    if (!sub || !sub->isVisible() || !area_->subWindowList().contains(sub)) return;
    QWidget* focus = QApplication::focusWidget();
    if (area_->activeSubWindow() == sub && focus && sub->isAncestorOf(focus)) return;
    if (sub->widget()) Activate(sub->widget());
}

bool TFrontChild::eventFilter(QObject* watched, QEvent* event) {
    // Seen before Qt gives the focus back to the window's last focus widget.
    if (event->type() == QEvent::WindowActivate) Restore();
    return QObject::eventFilter(watched, event);
}

void GiveFrontBack(const QPointer<QWidget>& window) {
    if (!window || !window->isVisible()) return;
    const auto front = [window] {
        if (!window || !window->isVisible() || QApplication::activeModalWidget()) return;
        window->raise();
        window->activateWindow();
    };
    front();
    QTimer::singleShot(300, window, front);
}
