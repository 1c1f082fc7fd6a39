/*
 * Builds and searches a tree of SNode values. The parse entry points all end in parseUtf8, which
 * runs the parser over the bytes. The lookups scan direct children and return pointers into the
 * children list, so a result holds only until that list is changed or destroyed.
 */
#include "snode.h"

#include "sexprparser.h"

bool SNode::parse(const QString& text, SNode& root, QString* error)
{
    return parseUtf8(text.toUtf8(), root, error);
}

bool SNode::parseUtf8(const QByteArray& utf8, SNode& root, QString* error)
{
    SexprParser parser(utf8.constData(), utf8.size());
    return parser.parseAll(root, error);
}

bool SNode::parseFile(const QString& path, SNode& root, QString* error)
{
    QByteArray bytes;
    if (!SexprParser::readFile(path, bytes, error))
        return false;
    return parseUtf8(bytes, root, error);
}

const SNode* SNode::child(qsizetype i) const
{
    if (kind != List || i < 0 || i >= children.size())
        return nullptr;
    return &children[i];
}

QString SNode::head() const
{
    if (kind != List || children.isEmpty() || children.first().kind == List)
        return QString();
    return children.first().text;
}

bool SNode::headIs(QAnyStringView name) const
{
    // A list that starts with another list has no head and matches no name, not even an empty one,
    // although head() returns an empty string for it.
    if (kind != List || children.isEmpty() || children.first().kind == List)
        return false;
    return QAnyStringView::equal(children.first().text, name);
}

const SNode* SNode::find(QAnyStringView name) const
{
    if (kind != List)
        return nullptr;
    for (const SNode& c : children) {
        if (c.kind == List && c.headIs(name))
            return &c;
    }
    return nullptr;
}

QList<const SNode*> SNode::findAll(QAnyStringView name) const
{
    QList<const SNode*> found;
    if (kind != List)
        return found;
    for (const SNode& c : children) {
        if (c.kind == List && c.headIs(name))
            found.append(&c);
    }
    return found;
}

bool hasHideAtom(const SNode& node, bool* found)
{
    // Cleared before the scan, so `found` mirrors the return value when nothing matches; a quoted
    // "hide" or a nested (hide) list does not count.
    if (found)
        *found = false;
    for (const SNode& c : node.children) {
        if (c.kind == SNode::Atom && c.text == QLatin1StringView("hide")) {
            if (found)
                *found = true;
            return true;
        }
    }
    return false;
}
