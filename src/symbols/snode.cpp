#include "snode.h"

#include "sexprparser.h"

#include <QFile>

bool SNode::parse(const QString& text, SNode& root, QString& error)
{
    return parseUtf8(text.toUtf8(), root, error);
}

bool SNode::parseUtf8(const QByteArray& utf8, SNode& root, QString& error)
{
    SexprParser parser(utf8.constData(), utf8.size());
    return parser.parseAll(root, error);
}

bool SNode::parseFile(const QString& path, SNode& root, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // Text-mode semantics without the cost of Qt's text-mode reads: carriage returns vanish, so
    // CR LF files give the same lines and columns as LF files.
    if (bytes.contains('\r'))
        bytes.removeIf([](char c) { return c == '\r'; });
    // A leading byte-order mark is not part of the text.
    qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    SexprParser parser(bytes.constData() + skip, bytes.size() - skip);
    return parser.parseAll(root, error);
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
