#pragma once

#include "sexprtokens.h"
#include "snode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SexprRef;

// A whole parsed file held as the file's bytes and one compact token (8 bytes) per atom, string
// or list, each list followed by its elements: a large schematic costs about twice its size
// instead of a node with a string of its own per atom. Atoms and strings stay views of the
// bytes (a string with escapes is decoded once into storage of its own); a reader decodes only
// the texts it takes. Read-only once parsed.
class SexprTree
{
public:
    // Sees each element of a top-level list as it is read, with the place of that list among the
    // top-level expressions (from 0): a check of every element then reads each one while it is
    // at hand instead of walking the whole tree again. The element is valid during the call only.
    using ElementVisitor = std::function<void(uint32_t topLevel, const SexprNode& element)>;

    // Reads the file as SNode::parseFile does and parses it: the same syntax, limits and messages.
    static bool parseFile(const QString& path, SexprTree& tree, QString* error, const ElementVisitor& visit = {});
    static bool parseUtf8(QByteArray utf8, SexprTree& tree, QString* error, const ElementVisitor& visit = {});

    // The synthetic list of every top-level expression.
    SexprRef root() const;

private:
    friend class SexprParser;
    friend class SexprRef;

    enum TokenKind : uint32_t { List = 0, Atom = 1, String = 2, DecodedString = 3 };
    struct Token
    {
        // List: its number of elements; atom or string: byte offset of the text; decoded string:
        // its index in m_decoded.
        uint32_t value = 0;
        // Low 30 bits: for a list, the index just past it and everything inside it; otherwise
        // the text's length in bytes. High 2 bits: the TokenKind.
        uint32_t packed = 0;

        TokenKind kind() const { return TokenKind(packed >> 30); }
        uint32_t low() const { return packed & 0x3FFFFFFFu; }
    };
    static Token makeToken(TokenKind kind, uint32_t value, uint32_t low)
    {
        return Token{value, (uint32_t(kind) << 30) | low};
    }

    // Appends one parsed expression (a top-level one or an element of a top-level list).
    void appendElement(const SexprTokens& element);

    // Tokens live in chunks of a fixed size: a growing array would copy itself and, for a while,
    // hold twice what it needs.
    static constexpr int ChunkBits = 16;
    static constexpr uint32_t ChunkMask = (uint32_t(1) << ChunkBits) - 1;
    const Token& token(uint32_t i) const { return m_chunks[i >> ChunkBits][i & ChunkMask]; }
    Token& token(uint32_t i) { return m_chunks[i >> ChunkBits][i & ChunkMask]; }
    uint32_t tokenCount() const { return m_count; }
    void push(const Token& t)
    {
        if ((m_count >> ChunkBits) == m_chunks.size())
            m_chunks.push_back(std::make_unique<Token[]>(size_t(ChunkMask) + 1));
        token(m_count++) = t;
    }

    QByteArray m_text;
    std::vector<std::unique_ptr<Token[]>> m_chunks;
    uint32_t m_count = 0;
    std::vector<std::string> m_decoded;
};

// One expression of a SexprTree, or none (a lookup that found nothing). Navigates as SNode does:
// `head`, `find`, `findAll`, `child`. Cheap to copy; valid while its tree is.
class SexprRef
{
public:
    SexprRef() = default;

    explicit operator bool() const { return m_tree != nullptr; }
    // So that code written for the SNode pointers of lookups reads the same: `at->child(1)`.
    const SexprRef* operator->() const { return this; }

    int kind() const;
    bool isList() const { return m_tree && token().kind() == SexprTree::List; }
    // Atom: the characters as written; string: the decoded content; list or none: empty.
    QString text() const;
    // The same as UTF-8 bytes, without a copy.
    QByteArrayView bytes() const;
    // The text as a number, as QString::toDouble reads it; 0 and false for a list.
    double toDouble(bool* ok = nullptr) const;
    bool textIs(QLatin1StringView text) const
    {
        return m_tree && !isList() && bytes() == QByteArrayView(text.data(), text.size());
    }

    // Elements of a list, head included; 0 for anything else.
    qsizetype size() const { return isList() ? qsizetype(token().value) : 0; }
    // Element i of a list; none when out of range or not a list.
    SexprRef child(qsizetype i) const;
    QString head() const;
    bool headIs(QLatin1StringView name) const;
    bool headIs(const char* name) const { return headIs(QLatin1StringView(name)); }
    // First element that is a list headed by `name`; none when there is none.
    SexprRef find(QLatin1StringView name) const;
    SexprRef find(const char* name) const { return find(QLatin1StringView(name)); }
    QList<SexprRef> findAll(QLatin1StringView name) const;
    QList<SexprRef> findAll(const char* name) const { return findAll(QLatin1StringView(name)); }

    // The expression as a tree of its own, for readers that take one.
    SNode toSNode() const;

    // Tells expressions of one tree apart (a key for maps).
    uint32_t index() const { return m_index; }
    bool operator==(const SexprRef& other) const { return m_tree == other.m_tree && m_index == other.m_index; }

    class Iterator
    {
    public:
        Iterator(const SexprTree* tree, uint32_t index)
            : m_tree(tree)
            , m_index(index)
        { }
        SexprRef operator*() const { return SexprRef(m_tree, m_index); }
        Iterator& operator++()
        {
            m_index = SexprRef(m_tree, m_index).next();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const SexprTree* m_tree;
        uint32_t m_index;
    };
    struct Range
    {
        Iterator first;
        Iterator last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };
    // The elements of a list, head included; nothing for anything else.
    Range children() const;

private:
    friend class SexprTree;
    SexprRef(const SexprTree* tree, uint32_t index)
        : m_tree(tree)
        , m_index(index)
    { }
    const SexprTree::Token& token() const { return m_tree->token(m_index); }
    // The index just past this expression.
    uint32_t next() const { return token().kind() == SexprTree::List ? token().low() : m_index + 1; }

    const SexprTree* m_tree = nullptr;
    uint32_t m_index = 0;
};

inline size_t qHash(const SexprRef& ref, size_t seed = 0)
{
    return qHash(ref.index(), seed);
}
