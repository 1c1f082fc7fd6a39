#pragma once

#include "sexprtokens.h"
#include "sexprtree.h"
#include "snode.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The state of one parse over UTF-8 bytes. Positions are byte offsets; lines and columns
// (columns in UTF-16 code units, both from 1) are worked out only when a message needs them,
// which keeps the hot loop free of bookkeeping.
class SexprParser
{
public:
    // Deeper input is refused: the tree is built and destroyed recursively, and KiCad files nest
    // about ten levels deep.
    static constexpr int MaxDepth = 512;

    SexprParser(const char* data, qsizetype size);

    // Reads a whole file as text: carriage returns dropped (CR LF becomes LF), a leading UTF-8
    // byte-order mark removed. Fails with "cannot open <path>: <reason>".
    static bool readFile(const QString& path, QByteArray& text, QString* error);

    bool parseAll(SNode& root, QString* error);
    // The same into flat tokens: token 0 is a synthetic list of every top-level expression.
    bool parseAll(SexprTokens& tokens, QString* error);
    // The same into a compact tree over this parser's text, which the tree owns. Top-level lists
    // are read one element at a time, so the wide token form of a whole file never exists at
    // once. `visit`, when given, sees each of those elements as soon as it is read (while its
    // bytes are still at hand), with the place of its top-level list among the top-level
    // expressions.
    bool parseAll(SexprTree& tree, QString* error, const SexprTree::ElementVisitor& visit = {});
    // Parses the same text, but hands each element of the first top-level list headed by
    // `head` to `visit` as flat tokens as soon as it is complete, instead of building a tree:
    // large libraries then never exist as one tree. Every other expression is parsed and
    // dropped. Fails exactly where parseAll would.
    bool parseStreaming(QLatin1StringView head, const std::function<void(const SexprNode&)>& visit, bool& headFound,
                        QString* error);
    // Reads on from `from`, inside the list parseStreaming hands out, as a run of its elements
    // up to `to`, handing each to `visit`. A caller that guessed where elements begin reads a
    // library in runs on several threads: true only when an element ends and white space leads
    // exactly to `to`, or, for a run that ends at the end of the text, when the list closes there
    // with nothing after it. On false the guess was wrong or the text is not well formed; the
    // caller reads the whole text in one pass for its outcome and messages.
    bool parseRun(qsizetype from, qsizetype to, const std::function<void(const SexprNode&)>& visit);

    // An element of more tokens than `limit` fails the parse as soon as it is reached, before its
    // tokens take the memory: "element at line 2 col 3 is too large (more than 2000000 tokens)".
    // 0, the default, is no limit.
    void setElementTokenLimit(qsizetype limit) { m_elementTokenLimit = limit; }

    // Whether the text parsed so far held a carriage return. Texts are meant to come without them
    // (readFile drops them); a caller that parsed a text as it was then parses it again without.
    bool sawCarriageReturn() const { return m_sawCarriageReturn; }

private:
    bool parseNode(SNode& node, int depth);
    bool parseList(SNode& node, int depth);
    bool parseString(SNode& node);
    void parseAtom(SNode& node);
    bool parseToken(SexprTokens& out, int depth);
    // Steps over an atom or a quoted string at the current position. A string's content is
    // [begin, begin + length) of the text, or m_scratch when it had escapes (`decoded`).
    void scanAtom(const char*& begin, qsizetype& length, bool& ascii);
    bool scanString(const char*& begin, qsizetype& length, bool& ascii, bool& decoded);
    bool failDeep(qsizetype pos);
    bool peekHead(QLatin1StringView head);
    bool streamList(const std::function<void(const SexprNode&)>& visit);
    void skipWhitespace();
    // Length in bytes of a white-space character starting at `pos`, or 0.
    int whitespaceLength(qsizetype pos) const;
    void locate(qsizetype pos, int& line, int& column) const;
    void fail(const char* format, qsizetype pos);
    void setText(QString& target, const char* begin, qsizetype length, bool ascii);

    struct InternEntry
    {
        uint32_t length = 0;
        uint64_t first = 0; // the token's bytes when it is at most 16 long
        uint64_t last = 0;
        const char* begin = nullptr;
        QString text;
    };

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_sawCarriageReturn = false;
    qsizetype m_elementTokenLimit = 0;
    QString m_error;
    // Children under construction, one vector per nesting level, reused between lists so that
    // every finished list is allocated once at its exact size.
    std::deque<std::vector<SNode>> m_levels;
    // Nodes dropped from a reused tree, kept with their storage for the next lists to come.
    std::vector<SNode> m_spare;
    // Atoms repeat endlessly in KiCad files ("at", "xy", "1.27"); sharing one QString per
    // spelling saves an allocation per node and most of the tree's memory.
    std::vector<InternEntry> m_intern;
    std::vector<uint64_t> m_slots; // open-addressing index into m_intern

    std::string m_scratch;
    // Lists open in parseToken, innermost last: the index of each one's token.
    std::vector<uint32_t> m_open;
};
