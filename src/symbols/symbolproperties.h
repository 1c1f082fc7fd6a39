#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>

struct SymbolProperty
{
    QString name;
    QString value;
    // Every word of the "justify" list, separated by single spaces ("left bottom").
    QString justify;
    double x = 0.0; // mm, file frame
    double y = 0.0;
    double rotation = 0.0; // degrees
    QColor colour = QColor(0, 0, 0);
    bool hidden = false;
    bool colourSet = false;
};

// A symbol's properties by name, in name order, as one flat list: a map node per property cost
// the installed libraries (120,000 properties) a tenth of their records. The key of an entry is
// its property's name; insert and operator[] set it.
class SymbolProperties
{
    using List = QList<SymbolProperty>;

    template <typename Base, typename Value> class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using difference_type = qsizetype;
        using value_type = SymbolProperty;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Base it)
            : m_it(it)
        { }
        // An iterator converts to a const iterator, as QMap's does.
        template <typename B, typename V>
        Iterator(const Iterator<B, V>& other)
            : m_it(other.base())
        { }

        const QString& key() const { return m_it->name; }
        Value& value() const { return *m_it; }
        Value& operator*() const { return *m_it; }
        Value* operator->() const { return &*m_it; }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_it;
            return before;
        }
        Iterator& operator--()
        {
            --m_it;
            return *this;
        }
        template <typename B, typename V> bool operator==(const Iterator<B, V>& other) const
        {
            return m_it == other.base();
        }
        Base base() const { return m_it; }

    private:
        Base m_it{};
    };

public:
    using iterator = Iterator<List::iterator, SymbolProperty>;
    using const_iterator = Iterator<List::const_iterator, const SymbolProperty>;

    qsizetype size() const { return m_list.size(); }
    qsizetype count() const { return m_list.size(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    void clear() { m_list.clear(); }

    iterator begin() { return iterator(m_list.begin()); }
    iterator end() { return iterator(m_list.end()); }
    const_iterator begin() const { return const_iterator(m_list.cbegin()); }
    const_iterator end() const { return const_iterator(m_list.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    iterator find(const QString& name)
    {
        const qsizetype i = indexOf(name);
        return i < 0 ? end() : iterator(m_list.begin() + i);
    }
    const_iterator find(const QString& name) const { return constFind(name); }
    const_iterator constFind(const QString& name) const
    {
        const qsizetype i = indexOf(name);
        return i < 0 ? end() : const_iterator(m_list.cbegin() + i);
    }
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // A copy of the property, or `fallback` when there is none.
    SymbolProperty value(const QString& name, const SymbolProperty& fallback = SymbolProperty()) const
    {
        const qsizetype i = indexOf(name);
        return i < 0 ? fallback : m_list.at(i);
    }
    QStringList keys() const
    {
        QStringList names;
        names.reserve(m_list.size());
        for (const SymbolProperty& p : m_list)
            names.append(p.name);
        return names;
    }

    // Replaces the property of that name or adds it; its name is set to `name`.
    iterator insert(const QString& name, SymbolProperty property)
    {
        property.name = name;
        const auto at = lowerBound(name);
        if (at != m_list.end() && at->name == name) {
            *at = std::move(property);
            return iterator(at);
        }
        return iterator(m_list.insert(at, std::move(property)));
    }
    // The property of that name, added empty when missing.
    SymbolProperty& operator[](const QString& name)
    {
        const auto at = lowerBound(name);
        if (at != m_list.end() && at->name == name)
            return *at;
        SymbolProperty added;
        added.name = name;
        return *m_list.insert(at, std::move(added));
    }
    SymbolProperty operator[](const QString& name) const { return value(name); }
    // Number of properties removed (0 or 1).
    qsizetype remove(const QString& name)
    {
        const qsizetype i = indexOf(name);
        if (i < 0)
            return 0;
        m_list.removeAt(i);
        return 1;
    }
    iterator erase(const_iterator it)
    {
        const qsizetype i = it.base() - m_list.cbegin();
        return iterator(m_list.erase(m_list.cbegin() + i));
    }
    void squeeze() { m_list.squeeze(); }
    void reserve(qsizetype size) { m_list.reserve(size); }

private:
    List::iterator lowerBound(const QString& name)
    {
        return std::lower_bound(m_list.begin(), m_list.end(), name,
                                [](const SymbolProperty& p, const QString& n) { return p.name < n; });
    }
    qsizetype indexOf(const QString& name) const
    {
        const auto at = std::lower_bound(m_list.cbegin(), m_list.cend(), name,
                                         [](const SymbolProperty& p, const QString& n) { return p.name < n; });
        return at != m_list.cend() && at->name == name ? at - m_list.cbegin() : -1;
    }

    List m_list;
};
