/*
 * Presents a SheetTabBar to accessibility tools as a tab list: one child per tab, then the bar's
 * real child widgets. The factory at the end builds the bar's interface, which creates a tab's
 * interface when it is first asked for, registers it with QAccessible and keeps its id in a hash.
 * A tab's interface stores just the bar and an index, and reads name, state and geometry from the
 * bar at each call. child() fills the hash, indexOfChild() searches it and the destructor releases
 * what it names.
 */
#include "mainwindow/sheettabbaraccessible.h"

#include "mainwindow/sheettabbar.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// One tab, known by its index: a tab has no object of its own. It stays valid while the bar has
// that many tabs.
class SheetTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SheetTabAccessible(SheetTabBar* bar, int index)
        : m_bar(bar)
        , m_index(index)
    { }

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? m_bar->tabText(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const bool current = m_index == m_bar->currentIndex();
        s.selected = current;
        // The keyboard focus sits on the bar widget, so the current tab reports it on the bar's
        // behalf.
        s.focused = current && m_bar->hasFocus();
        // Scrolled out of sight behind the arrow buttons, or the bar hidden.
        s.invisible = !m_bar->isVisible();
        s.offscreen = !m_bar->rect().intersects(m_bar->tabRect(m_index));
        s.disabled = !m_bar->isEnabled();
        return s;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // tabRect() is in the bar's coordinates, while tools expect screen ones: a tab at (40, 0)
        // in a bar whose corner is at (100, 500) on screen is reported at (140, 500), its size
        // unchanged.
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action part lies at another address than the
        // object, and the caller reads the void pointer as exactly that base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction())
            m_bar->setCurrentIndex(m_index);
    }

private:
    // Empties itself when the bar is destroyed, so an interface a tool still holds turns invalid
    // instead of dangling.
    QPointer<SheetTabBar> m_bar;
    int m_index;
};

class SheetTabBarAccessible : public QAccessibleWidget
{
public:
    explicit SheetTabBarAccessible(SheetTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    { }

    ~SheetTabBarAccessible() override
    {
        // The tabs have no QObject whose destruction would drop them from QAccessible's registry,
        // so they are released here by id.
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The tabs, then the scroll buttons (the bar's child widgets).
    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        const int tabs = bar()->count();
        if (index < 0)
            return nullptr;
        // With three tabs, index 3 is the first child widget, number 0 for the base class.
        if (index >= tabs)
            return QAccessibleWidget::child(index - tabs);
        // Made once per index and kept: tools hold on to what they were given.
        if (const auto it = m_tabs.constFind(index); it != m_tabs.constEnd())
            return QAccessible::accessibleInterface(it.value());
        auto* tab = new SheetTabAccessible(bar(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->role() == QAccessible::PageTab) {
            const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
            // Ids are searched because the hash maps index to id. A kept tab whose index is now
            // past the last tab counts as no child.
            for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
                if (it.value() == id)
                    return it.key() < bar()->count() ? it.key() : -1;
            }
            return -1;
        }
        const int widget = QAccessibleWidget::indexOfChild(child);
        return widget < 0 ? -1 : bar()->count() + widget;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates and tabAt() takes the bar's own.
        const int tab = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        if (tab >= 0)
            return child(tab);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    SheetTabBar* bar() const { return static_cast<SheetTabBar*>(widget()); }

    // Tab index to registered id; mutable because the const child() adds to it.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

} // namespace

QAccessibleInterface* sheetTabBarAccessible(const QString& className, QObject* object)
{
    // The exact class name is what justifies the static_cast; null leaves the object to other
    // factories.
    if (className == QLatin1String("SheetTabBar") && object && object->isWidgetType())
        return new SheetTabBarAccessible(static_cast<SheetTabBar*>(object));
    return nullptr;
}
