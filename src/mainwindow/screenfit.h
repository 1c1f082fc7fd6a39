#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps every window of the application inside the screen it opens on: a window or dialog
// larger than the screen's available area (a laptop's 1366 by 768, less its panels) is made
// smaller, down to its minimum size, and one that would reach past an edge is moved back
// inside. Done as each window is shown, so that every dialog, message box and editor window
// is covered without each sizing itself for the screen. GUI thread only.
namespace screenfit {

// Installs the rule on the application, once; later calls do nothing.
void keepWindowsOnScreen();

// Where a window whose frame is `frame` (with `margins`: the frame's extra width and height
// around the client area) and whose client area may not shrink below `minimum` goes on a
// screen whose available area is `available`: the same when it fits, else smaller and moved
// inside. The result is the frame.
QRect fittedFrame(const QRect& frame, const QSize& margins, const QSize& minimum, const QRect& available);

// Applies fittedFrame to a shown or about-to-be-shown top-level widget.
void fitToScreen(QWidget* window);

} // namespace screenfit
