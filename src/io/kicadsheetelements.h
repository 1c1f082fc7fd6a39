#pragma once

#include "symbols/sexprtree.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>

#include <utility>
#include <vector>

// The elements of a sheet's root list by their head ("symbol", "wire", "label" ...), each kind
// in file order, read in one walk. An import asks for each kind in turn; walking the whole root
// for each would read every element of a large sheet from memory once per kind.
class KicadSheetElements
{
public:
    explicit KicadSheetElements(const SexprRef& root);

    // The lists headed by `head`, in file order.
    const QList<SexprRef>& headed(QLatin1StringView head) const;
    const QList<SexprRef>& headed(const char* head) const { return headed(QLatin1StringView(head)); }
    // The first list headed by `head`; none when there is none.
    SexprRef first(QLatin1StringView head) const;
    SexprRef first(const char* head) const { return first(QLatin1StringView(head)); }

private:
    // A sheet has a few dozen kinds at most: a short list beats a hash of keys made per element.
    std::vector<std::pair<QByteArray, QList<SexprRef>>> m_kinds;
};
