/*
 * Packs parsed expressions into one flat token sequence over the file's bytes and navigates it by
 * index. Parsing resets the tree, takes over the bytes and runs the parser on them; appendElement
 * converts an element's tokens to the packed form. A SexprRef holds just a tree pointer and an
 * index, so lookups step from sibling to sibling through the stored end indices. A lookup that
 * finds nothing yields an empty reference, which further lookups accept.
 */
#include "sexprtree.h"

#include "sexprparser.h"
#include "sexprtokens.h"

#include <algorithm>

bool SexprTree::parseFile(const QString& path, SexprTree& tree, QString* error, const ElementVisitor& visit)
{
    QByteArray bytes;
    if (!SexprParser::readFile(path, bytes, error))
        return false;
    return parseUtf8(std::move(bytes), tree, error, visit);
}

bool SexprTree::parseUtf8(QByteArray utf8, SexprTree& tree, QString* error, const ElementVisitor& visit)
{
    tree = SexprTree();
    // Lengths and indices are packed in 30 bits; files are refused long before (readFile).
    if (utf8.size() >= qsizetype(1) << 30) {
        if (error)
            *error = QStringLiteral("text larger than 1024 MiB");
        return false;
    }
    // Moved in before the parser is built, because the parser reads this buffer and text tokens
    // are stored as offsets from its start.
    tree.m_text = std::move(utf8);
    SexprParser parser(tree.m_text.constData(), tree.m_text.size());
    return parser.parseAll(tree, error, visit);
}

SexprRef SexprTree::root() const
{
    return m_count == 0 ? SexprRef() : SexprRef(this, 0);
}

void SexprTree::appendElement(const SexprTokens& element)
{
    // Indices inside an element count from its own start, so list ends shift by the tokens already
    // held: with m_count 5, the list (a b) ending at 3 is stored at 5 as ending at 8, its atoms at
    // 6 and 7.
    const uint32_t base = m_count;
    const char* const text = m_text.constData();
    const char* const textEnd = text + m_text.size();
    for (const SexprTokens::Token& t : element.tokens) {
        if (t.kind == SNode::List) {
            push(makeToken(List, t.size, base + t.end));
        } else if (t.bytes >= text && t.bytes <= textEnd) {
            push(makeToken(t.kind == SNode::Atom ? Atom : String, uint32_t(t.bytes - text), t.size));
        } else {
            // Decoded escapes live in the element's own storage, which is reused for the next.
            push(makeToken(DecodedString, uint32_t(m_decoded.size()), t.size));
            m_decoded.emplace_back(t.bytes, t.size);
        }
    }
}

int SexprRef::kind() const
{
    if (!m_tree)
        return SNode::List;
    switch (token().kind()) {
    case SexprTree::List:
        return SNode::List;
    case SexprTree::Atom:
        return SNode::Atom;
    default:
        return SNode::String;
    }
}

QByteArrayView SexprRef::bytes() const
{
    if (!m_tree)
        return {};
    const SexprTree::Token& t = token();
    switch (t.kind()) {
    case SexprTree::List:
        return {};
    case SexprTree::DecodedString:
        return QByteArrayView(m_tree->m_decoded[t.value]);
    default:
        return QByteArrayView(m_tree->m_text.constData() + t.value, qsizetype(t.low()));
    }
}

QString SexprRef::text() const
{
    return isList() || !m_tree ? QString() : QString::fromUtf8(bytes());
}

double SexprRef::toDouble(bool* ok) const
{
    const QByteArrayView b = bytes();
    // Plain ASCII, as numbers are, reads the same from the bytes without a decoded copy.
    const bool ascii = std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? b.toDouble(ok) : text().toDouble(ok);
}

SexprRef SexprRef::child(qsizetype i) const
{
    if (i < 0 || i >= size())
        return {};
    // The first element sits right after its list; each step then jumps over a whole sibling,
    // nested lists included, so reaching element i takes i steps.
    uint32_t index = m_index + 1;
    for (; i > 0; --i)
        index = SexprRef(m_tree, index).next();
    return SexprRef(m_tree, index);
}

QString SexprRef::head() const
{
    const SexprRef first = child(0);
    return first && !first.isList() ? first.text() : QString();
}

bool SexprRef::headIs(QLatin1StringView name) const
{
    const SexprRef first = child(0);
    return first && first.textIs(name);
}

SexprRef SexprRef::find(QLatin1StringView name) const
{
    for (const SexprRef c : children()) {
        if (c.isList() && c.headIs(name))
            return c;
    }
    return {};
}

QList<SexprRef> SexprRef::findAll(QLatin1StringView name) const
{
    QList<SexprRef> found;
    for (const SexprRef c : children()) {
        if (c.isList() && c.headIs(name))
            found.append(c);
    }
    return found;
}

SexprRef::Range SexprRef::children() const
{
    // Two equal iterators make an empty range, so a loop never advances one, which would read a
    // token through a possibly null tree.
    if (!isList())
        return {Iterator(m_tree, 0), Iterator(m_tree, 0)};
    return {Iterator(m_tree, m_index + 1), Iterator(m_tree, next())};
}

SNode SexprRef::toSNode() const
{
    // Recurses once per nesting level and copies the texts, so the result does not depend on the
    // tree.
    SNode node;
    node.kind = kind();
    if (!isList()) {
        node.text = text();
        return node;
    }
    node.children.reserve(size());
    for (const SexprRef c : children())
        node.children.append(c.toSNode());
    return node;
}
