#pragma once

#include "symbols/symboldef.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <cstdint>
#include <vector>

// Hands out one shared copy of every distinct pin list, shape list, point list and field order
// it is given. Libraries repeat these endlessly (every package variant of a part, every
// connector of a size), and the lists are implicitly shared, so identical content need only
// be held once: for the installed libraries that is about a quarter of their records. Equal
// means equal to the bit, so a shared list reads and writes exactly as the one it replaces;
// an edit detaches as it would from any copy.
class SymbolRecordPool
{
public:
    // Replaces the symbol's lists (and those of its units) by equal lists met before.
    void share(SymbolDef& symbol);

    void share(QList<SymbolPin>& pins);
    void share(QList<SymbolPrimitive>& primitives);
    void share(QList<QPointF>& points);
    void share(QStringList& names);

    // The text of UTF-8 `bytes` (`ascii` when they are plain ASCII); short ASCII texts met before
    // come back as the same shared string. Names, pin numbers and field names repeat across a
    // library set as much as within one file.
    QString text(QByteArrayView bytes, bool ascii);

private:
    struct Text
    {
        size_t hash = 0;
        QString text;
    };
    std::vector<Text> m_texts;
    std::vector<uint32_t> m_textSlots; // open addressing: index into m_texts plus one, 0 free

    QMultiHash<size_t, QList<SymbolPin>> m_pins;
    QMultiHash<size_t, QList<SymbolPrimitive>> m_primitives;
    QMultiHash<size_t, QList<QPointF>> m_points;
    QList<QStringList> m_orders; // a library uses a handful of field orders
};
