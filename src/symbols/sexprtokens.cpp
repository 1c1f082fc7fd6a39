/*
 * Reads the text and elements of flat-token expressions, and hands parsing to SexprParser.
 */
#include "sexprtokens.h"

#include "sexprparser.h"

QString SexprNode::text() const
{
    const QByteArrayView b = bytes();
    return token().ascii ? QString::fromLatin1(b) : QString::fromUtf8(b);
}

SexprNode SexprNode::at(qsizetype i) const
{
    // Starts at the head, then follows each element's end index past everything nested in it, so
    // the cost grows with i.
    uint32_t index = m_index + 1;
    for (; i > 0; --i)
        index = m_tokens->tokens[index].end;
    return SexprNode(*m_tokens, index);
}

std::optional<SexprNode> SexprNode::find(QByteArrayView name) const
{
    for (const SexprNode element : *this) {
        if (element.headIs(name))
            return element;
    }
    return std::nullopt;
}

bool parseSexprTokens(QByteArrayView text, SexprTokens& tokens, QString* error)
{
    SexprParser parser(text.data(), text.size());
    return parser.parseAll(tokens, error);
}
