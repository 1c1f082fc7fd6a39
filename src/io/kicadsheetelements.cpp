#include "io/kicadsheetelements.h"

#include <algorithm>

KicadSheetElements::KicadSheetElements(const SexprRef& root)
{
    size_t last = 0;
    for (const SexprRef element : root.children()) {
        if (!element.isList())
            continue;
        const SexprRef head = element.child(0);
        if (!head || head.isList())
            continue;
        const QByteArrayView bytes = head.bytes();
        // Runs of one kind (wires after wires) are the rule.
        if (last >= m_kinds.size() || m_kinds[last].first != bytes) {
            const auto it =
                std::find_if(m_kinds.begin(), m_kinds.end(), [&](const auto& kind) { return kind.first == bytes; });
            last = size_t(it - m_kinds.begin());
            if (it == m_kinds.end())
                m_kinds.emplace_back(bytes.toByteArray(), QList<SexprRef>());
        }
        m_kinds[last].second.append(element);
    }
}

const QList<SexprRef>& KicadSheetElements::headed(QLatin1StringView head) const
{
    static const QList<SexprRef> none;
    const QByteArrayView bytes(head.data(), head.size());
    for (const auto& [kind, elements] : m_kinds) {
        if (kind == bytes)
            return elements;
    }
    return none;
}

SexprRef KicadSheetElements::first(QLatin1StringView head) const
{
    const QList<SexprRef>& elements = headed(head);
    return elements.isEmpty() ? SexprRef() : elements.first();
}
