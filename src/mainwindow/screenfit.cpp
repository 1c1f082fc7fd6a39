#include "mainwindow/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace screenfit {

namespace {

class ShowFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Menus, tool tips and completer lists place themselves beside what opened them.
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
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
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - client.size();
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
