#pragma once

#include "snode.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Parsed expressions held as one flat array of tokens, each list followed by its elements, over
// the text they were read from. Nothing is allocated per token: atoms and strings stay byte views
// of the text (a string with escapes is decoded once into storage of its own), and a reader
// copies out only the texts it keeps. The library reader parses each symbol into one of these,
// reused from symbol to symbol, instead of a tree of SNode.
class SexprTokens
{
public:
    struct Token
    {
        const char* bytes = nullptr; // atom: as written; string: the decoded content; list: null
        uint32_t size = 0;           // bytes of the text; for a list, its number of elements
        uint32_t end = 0;            // index just past this token and everything inside it
        uint8_t kind = SNode::List;
        bool ascii = true; // the text is plain ASCII
    };

    void clear()
    {
        tokens.clear();
        decoded.clear();
    }

    std::vector<Token> tokens;
    // Strings with escapes, decoded; a deque keeps the bytes of earlier ones where they are.
    std::deque<std::string> decoded;
};

// One token of a SexprTokens and the expression it starts. Cheap to copy; valid while its tokens
// are.
class SexprNode
{
public:
    SexprNode(const SexprTokens& tokens, uint32_t index)
        : m_tokens(&tokens)
        , m_index(index)
    { }

    int kind() const { return token().kind; }
    bool isList() const { return token().kind == SNode::List; }
    // Elements of a list; 0 for an atom or a string.
    qsizetype size() const { return isList() ? qsizetype(token().size) : 0; }
    // Atom or string text as bytes (UTF-8); empty for a list.
    QByteArrayView bytes() const { return QByteArrayView(token().bytes, qsizetype(isList() ? 0 : token().size)); }
    bool isAscii() const { return token().ascii; }
    // The text decoded, as SNode::text holds it.
    QString text() const;
    // Element i of a list (counted from 0, the head); the caller checks that i < size().
    SexprNode at(qsizetype i) const;
    // The head of a list when it is an atom or a string; empty otherwise.
    QByteArrayView headBytes() const
    {
        if (size() == 0)
            return {};
        const SexprNode head(*m_tokens, m_index + 1);
        return head.isList() ? QByteArrayView() : head.bytes();
    }
    // Whether this is a list headed by the atom or string `name`.
    bool headIs(QByteArrayView name) const
    {
        if (size() == 0)
            return false;
        const SexprNode head(*m_tokens, m_index + 1);
        return !head.isList() && head.bytes() == name;
    }
    // The first element that is a list headed by `name`; none when there is none.
    std::optional<SexprNode> find(QByteArrayView name) const;

    class Iterator
    {
    public:
        Iterator(const SexprTokens& tokens, uint32_t index)
            : m_tokens(&tokens)
            , m_index(index)
        { }
        SexprNode operator*() const { return SexprNode(*m_tokens, m_index); }
        Iterator& operator++()
        {
            m_index = m_tokens->tokens[m_index].end;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const SexprTokens* m_tokens;
        uint32_t m_index;
    };
    // The elements of a list, head included.
    Iterator begin() const { return Iterator(*m_tokens, m_index + 1); }
    Iterator end() const { return Iterator(*m_tokens, isList() ? token().end : m_index + 1); }

private:
    const SexprTokens::Token& token() const { return m_tokens->tokens[m_index]; }

    const SexprTokens* m_tokens;
    uint32_t m_index;
};

// Parses every top-level expression of UTF-8 `text` into `tokens` as the elements of one
// synthetic list, token 0: the same syntax, limits and messages as SNode::parseUtf8. The views
// point into `text`, which must outlive them.
bool parseSexprTokens(QByteArrayView text, SexprTokens& tokens, QString* error);
