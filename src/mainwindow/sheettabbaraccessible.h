#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// What accessibility tools see of a SheetTabBar: a page tab list whose children are one page tab
// per sheet (its name, selected when current, pressed to switch to it), then the two scroll
// buttons, as they see a QTabBar. The bar draws its tabs itself, so without this a screen reader
// would find one nameless widget. A factory for QAccessible::installFactory.
QAccessibleInterface* sheetTabBarAccessible(const QString& className, QObject* object);
