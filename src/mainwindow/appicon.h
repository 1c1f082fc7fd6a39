#pragma once

#include <QIcon>

// The application's icon, the picture ":/icons/app_icon.png", decoded only when something first
// asks for its sizes or a pixmap of it. Nothing on the way to the window's first paint does: the
// system takes a window's icon when the window is handed to it, and the offscreen platform never.
QIcon applicationIcon();
