#include "mainwindow/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace screenfit {

namespace {

// Set on a window from its showing until the window manager has framed it.
const char* const kAwaitingFrame = "screenfit_awaitingFrame";

QSize frameMargins(const QWidget* window)
{
    return window->frameGeometry().size() - window->geometry().size();
}

// Until the window manager has framed a new window, its frame is not known (the frame geometry
// is the client area): the frame of a window it has framed stands in for it.
QSize assumedFrameMargins(const QWidget* window)
{
    const QSize own = frameMargins(window);
    if (!own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && other->windowType() == Qt::Window) {
            const QSize margins = frameMargins(other);
            if (!margins.isNull())
                return margins;
        }
    }
    return own;
}

class ShowFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType() || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        // Menus, tool tips and completer lists place themselves beside what opened them.
        const Qt::WindowType windowType = widget->windowType();
        if (!widget->isWindow() || windowType == Qt::Popup || windowType == Qt::ToolTip || windowType == Qt::Desktop)
            return QObject::eventFilter(watched, event);
        if (type == QEvent::Show) {
            widget->setProperty(kAwaitingFrame, true);
            fitToScreen(widget);
        } else if (widget->property(kAwaitingFrame).toBool() && !frameMargins(widget).isNull()) {
            // Framed now: fitted again with the frame it really has.
            widget->setProperty(kAwaitingFrame, false);
            fitToScreen(widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void keepWindowsOnScreen()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new ShowFilter(qApp));
}

QRect fittedFrame(const QRect& frame, const QSize& margins, const QSize& minimum, const QRect& available)
{
    if (available.isEmpty())
        return frame;
    QSize size = frame.size().boundedTo(available.size());
    size = size.expandedTo(minimum + margins);
    QPoint at = frame.topLeft();
    // Past the right or bottom edge: back inside; then past the left or top edge, which wins for
    // a window larger than the screen, so that its title bar and menus stay in reach.
    at.setX(std::min(at.x(), available.right() + 1 - size.width()));
    at.setY(std::min(at.y(), available.bottom() + 1 - size.height()));
    at.setX(std::max(at.x(), available.left()));
    at.setY(std::max(at.y(), available.top()));
    return QRect(at, size);
}

void fitToScreen(QWidget* window)
{
    // A maximized window keeps its state: where a window manager maximizes it this changes
    // nothing, and where none does it is still kept on the screen.
    if (!window || !window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect client = window->geometry();
    const QSize margins = assumedFrameMargins(window);
    const QRect frame(window->frameGeometry().topLeft(), client.size() + margins);
    // A window with a layout has the layout's minimum as its own.
    const QSize minimum = window->minimumSize();
    const QRect fitted = fittedFrame(frame, margins, minimum, screen->availableGeometry());
    if (fitted == frame)
        return;
    if (fitted.size() != frame.size())
        window->resize(fitted.size() - margins);
    window->move(fitted.topLeft());
}

} // namespace screenfit
