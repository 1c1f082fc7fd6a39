/*
 * Turns the UTF-8 bytes of parenthesised lists, quoted strings and bare atoms into SNode trees,
 * flat tokens, a compact tree, or elements handed to a callback one by one. The SNode route
 * recurses through parseNode and parseList; the other routes go through parseToken, which keeps
 * its open lists on an explicit stack. Both routes share skipWhitespace, scanAtom and scanString,
 * which advance one byte position, m_pos. A failing parse returns false up the chain, and the
 * parseAll and parseStreaming entry points copy m_error to the caller. Tokens and interned texts
 * hold pointers into the caller's buffer, so that buffer has to stay alive and unchanged while
 * they are in use.
 */
#include "sexprparser.h"

#include <QChar>
#include <QFile>

#include "model/inputfile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The classes let the scanning loops decide on a byte with one table lookup. AtomChar is 0, so a
// byte nobody classifies counts as part of an atom.
enum ByteClass : unsigned char {
    AtomChar = 0,       // ASCII that continues an atom
    AsciiSpace = 1,     // tab, line feed, vertical tab, form feed, space
    Delimiter = 2,      // "(", ")" or double quote
    NonAscii = 3,       // part of a UTF-8 sequence
    CarriageReturn = 4, // white space too, and noted: see sawCarriageReturn
};

// Fills the lookup table at compile time. Control characters not listed here keep the zero value
// and so continue an atom.
constexpr std::array<unsigned char, 256> makeByteClasses()
{
    std::array<unsigned char, 256> t{};
    for (unsigned c : {' ', '\t', '\n', '\v', '\f'})
        t[c] = AsciiSpace;
    t[static_cast<unsigned char>('\r')] = CarriageReturn;
    for (unsigned c : {'(', ')', '"'})
        t[c] = Delimiter;
    // Bytes from 0x80 up get one class whether or not they form valid UTF-8; scanAtom and
    // whitespaceLength look closer at them.
    for (unsigned c = 0x80; c < 256; ++c)
        t[c] = NonAscii;
    return t;
}

constexpr std::array<unsigned char, 256> byteClass = makeByteClasses();

// Lead bytes of the UTF-8 forms of the Unicode spaces: U+0085 and U+00A0 start with C2,
// U+1680 with E1, U+2000..U+205F with E2, U+3000 with E3.
inline bool maybeUnicodeSpace(unsigned char c)
{
    return c == 0xC2 || c == 0xE1 || c == 0xE2 || c == 0xE3;
}

// Length in bytes. Longer texts are converted afresh each time, since they seldom pay for a table
// entry.
constexpr qsizetype InternMaxLength = 64;
// Bounds the storage parseList holds back for reuse: 65536 nodes, after which surplus nodes are
// simply destroyed.
constexpr size_t MaxSpareNodes = 1 << 16;
// About a million spellings. Beyond that setText still gives correct strings but stops adding to
// the table, so a text full of distinct values cannot grow it without end.
constexpr size_t InternMaxEntries = size_t(1) << 20;

// Length of a well-formed UTF-8 sequence at p (1 for ASCII), or 0 when it is malformed.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end, char32_t* codePoint)
{
    // Precondition: p is before end, as the first byte is read unchecked.
    const unsigned char b = *p;
    int len;
    char32_t cp;
    if (b < 0x80) {
        if (codePoint)
            *codePoint = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII. The
        // mask keeps the payload bits of the lead byte.
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as malformed, which also keeps the loop
    // below from reading past the end.
    if (end - p < len)
        return 0;
    // Each continuation byte adds six bits. E2 80 83 starts with 2, becomes 0x80 after the second
    // byte and 0x2003 after the third.
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (codePoint)
        *codePoint = cp;
    return len;
}

// Most tokens are short; up to 16 bytes they are hashed and compared as two machine words.
struct TokenKey
{
    // Up to 16 bytes, these two words together with the length identify the token exactly. For
    // longer tokens first is only a hash, so equality needs a comparison of the bytes.
    uint64_t first = 0;
    uint64_t last = 0;
    uint32_t hash = 0;
};

// bufferEnd is the end of the readable memory around the token, not of the token; it decides
// whether a full 8-byte load at p stays in bounds.
TokenKey tokenKey(const char* p, qsizetype n, const char* bufferEnd)
{
    TokenKey k;
    if (n <= 8 && bufferEnd - p >= 8) {
        // One fixed-size load, the bytes past the token masked off.
        std::memcpy(&k.first, p, 8);
        // A token of 3 bytes keeps the low 24 bits, its own three bytes on a little-endian
        // machine. Eight bytes need no mask, and shifting a 64-bit value by 64 would be undefined.
        if (n < 8)
            k.first &= (uint64_t(1) << (8 * n)) - 1;
    } else if (n <= 8) {
        // Close to the end of the buffer just the token's bytes are copied. The rest of the word
        // is already zero, so the key equals the masked one of the same token elsewhere.
        std::memcpy(&k.first, p, size_t(n));
    } else if (n <= 16) {
        // The two loads may overlap: for 10 bytes they cover bytes 0 to 7 and 2 to 9, so no byte
        // is missed and none outside the token is read.
        std::memcpy(&k.first, p, 8);
        std::memcpy(&k.last, p + n - 8, 8);
    } else {
        uint64_t h = 14695981039346656037ull;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
        k.first = h;
    }
    // The length takes part because padding with zeros would otherwise give a token and the same
    // token followed by NUL bytes one hash. The shifts and multiplication spread the bits, since
    // setText picks a slot from the low ones.
    uint64_t h = (k.first * 0x9E3779B97F4A7C15ull) ^ (k.last * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(n);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    k.hash = uint32_t(h);
    return k;
}

} // namespace

// Borrows the bytes without copying them.
SexprParser::SexprParser(const char* data, qsizetype size)
    : m_data(data)
    , m_size(size)
{ }

// The root collects the top-level expressions as its children; an empty or blank text succeeds
// with none. On failure the half-built expression is removed, while the ones before it stay in
// root.
bool SexprParser::parseAll(SNode& root, QString* error)
{
    root = SNode();
    m_pos = 0;
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size)
            return true;
        root.children.emplaceBack();
        if (!parseNode(root.children.last(), 0)) {
            root.children.removeLast();
            if (error)
                *error = m_error;
            return false;
        }
    }
}

// Walks the text from its start, so the cost grows with pos; it is meant for error messages, not
// for use per token.
void SexprParser::locate(qsizetype pos, int& line, int& column) const
{
    // Columns count UTF-16 code units, as an editor showing the decoded text would; a
    // malformed byte decodes to one replacement character.
    line = 1;
    column = 1;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data);
    // The walk stops at pos, but sequences are measured against the real end, so a character that
    // straddles pos is not mistaken for a truncated one.
    const auto* stop = p + qMin(pos, m_size);
    const auto* end = p + m_size;
    while (p < stop) {
        if (*p == '\n') {
            ++line;
            column = 1;
            ++p;
            continue;
        }
        const int len = utf8SequenceLength(p, end, nullptr);
        if (len == 0) {
            ++column;
            ++p;
        } else {
            // A four-byte sequence is a surrogate pair in UTF-16. After a two-byte letter and a
            // four-byte emoji at the start of a line, the next character is in column 4.
            column += len == 4 ? 2 : 1;
            p += len;
        }
    }
}

// The format must carry %1 for the line and %2 for the column, in that order of meaning.
void SexprParser::fail(const char* format, qsizetype pos)
{
    int l, c;
    locate(pos, l, c);
    m_error = QString::fromLatin1(format).arg(l).arg(c);
}

bool SexprParser::readFile(const QString& path, QByteArray& text, QString* error)
{
    // A non-empty answer is the finished message and stops the read before the file is opened.
    if (const QString problem = inputFileProblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    // Read in blocks and look for carriage returns in each block while it is still in the
    // cache; a separate pass over a large file afterwards costs more than the read.
    constexpr qint64 block = qint64(1) << 20;
    // The size is a first guess for the allocation, not a promise: the loop copes with a file that
    // grows, shrinks or reports no size.
    const qint64 expected = file.size();
    text.resize(expected > 0 ? qsizetype(expected) : 0);
    qsizetype used = 0;
    bool carriageReturns = false;
    for (;;) {
        qint64 n;
        // Probing through a small stack buffer finds the end without enlarging text for it. A file
        // of 3 MiB takes three full blocks, if each read is filled, and then one probe that
        // returns 0. If a probe does find data, text grows by just that much and the next round
        // probes again.
        if (used == text.size()) {
            // At the expected end (or for files of unknown size): small probes until EOF.
            char probe[4096];
            n = file.read(probe, sizeof probe);
            if (n > 0)
                text.append(probe, qsizetype(n));
        } else {
            n = file.read(text.data() + used, qMin<qint64>(block, text.size() - used));
        }
        if (n < 0) {
            if (error)
                *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
            return false;
        }
        if (n == 0)
            break;
        // Has to run before used advances, because the new bytes begin at the old value. Bytes
        // from a probe are covered too, as they were appended at that place.
        if (!carriageReturns && std::memchr(text.constData() + used, '\r', size_t(n)))
            carriageReturns = true;
        used += qsizetype(n);
        // Checked as the data arrives, so a file that keeps growing is refused shortly after it
        // passes the limit.
        if (used > kMaxInputFileBytes) { // grew since it was measured
            if (error)
                *error = QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxInputFileBytes >> 20);
            return false;
        }
    }
    // Cuts off the unread tail that remains when the file turned out shorter than its reported
    // size.
    text.resize(used);
    // Text-mode semantics: carriage returns vanish, so CR LF files give the same lines and
    // columns as LF files.
    if (carriageReturns)
        text.removeIf([](char c) { return c == '\r'; });
    // A leading byte-order mark is not part of the text, as in QString::fromUtf8.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return true;
}

int SexprParser::whitespaceLength(qsizetype pos) const
{
    const auto c = static_cast<unsigned char>(m_data[pos]);
    if (byteClass[c] == AsciiSpace || byteClass[c] == CarriageReturn)
        return 1;
    if (!maybeUnicodeSpace(c))
        return 0;
    char32_t cp = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data + pos);
    const int len = utf8SequenceLength(p, reinterpret_cast<const unsigned char*>(m_data + m_size), &cp);
    return len > 0 && QChar::isSpace(cp) ? len : 0;
}

// Leaves m_pos on the first byte that is not white space, or at m_size. Callers test for the end
// before they read a byte.
Q_ALWAYS_INLINE void SexprParser::skipWhitespace()
{
    // Locals, not members: stores through char pointers would otherwise force reloads.
    const char* p = m_data + m_pos;
    const char* const end = m_data + m_size;
    for (;;) {
        while (p < end && byteClass[static_cast<unsigned char>(*p)] == AsciiSpace)
            ++p;
        // Carriage returns have a class of their own so that the loop above stops here and the
        // flag gets set.
        if (p < end && *p == '\r') {
            m_sawCarriageReturn = true;
            ++p;
            continue;
        }
        if (p == end || !maybeUnicodeSpace(static_cast<unsigned char>(*p)))
            break;
        const int len = whitespaceLength(p - m_data);
        if (len == 0)
            break;
        p += len;
    }
    m_pos = p - m_data;
}

bool SexprParser::parseAll(SexprTokens& tokens, QString* error)
{
    tokens.clear();
    // Reserves index 0 for the synthetic list; its size and end are known only after the loop.
    tokens.tokens.push_back({});
    m_pos = 0;
    uint32_t count = 0;
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size)
            break;
        if (!parseToken(tokens, 0)) {
            if (error)
                *error = m_error;
            return false;
        }
        ++count;
    }
    // size counts direct children and end is the index just past the last descendant. For "(a b)
    // c" the root has size 2 and end 5, and the list at index 1 has size 2 and end 4, so a reader
    // can step over a whole list by going to its end.
    tokens.tokens[0].size = count;
    tokens.tokens[0].end = uint32_t(tokens.tokens.size());
    return true;
}

bool SexprParser::parseAll(SexprTree& tree, QString* error, const SexprTree::ElementVisitor& visit)
{
    const auto failed = [&] {
        if (error)
            *error = m_error;
        return false;
    };
    // The tree may hold an earlier parse; its tokens and decoded texts must go before index 0 is
    // pushed again.
    tree.m_chunks.clear();
    tree.m_count = 0;
    tree.m_decoded.clear();
    tree.push({});
    m_pos = 0;
    uint32_t count = 0;
    SexprTokens element;
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size)
            break;
        // Counted before the expression is read, which is why visit is given count - 1 as the
        // zero-based place.
        ++count;
        // Atoms and strings go in whole. A stray ")" also takes this path, and parseToken reports
        // it.
        if (m_data[m_pos] != '(') {
            element.clear();
            if (!parseToken(element, 0))
                return failed();
            tree.appendElement(element);
            continue;
        }
        // A top-level list: its elements one at a time, as streamList reads them.
        ++m_pos;
        // Remembers the place of the list's token, which is a placeholder until the number of
        // elements and the end are known.
        const uint32_t list = tree.tokenCount();
        tree.push({});
        uint32_t elements = 0;
        for (;;) {
            skipWhitespace();
            if (m_pos >= m_size) {
                m_error = QStringLiteral("unexpected EOF inside list");
                return failed();
            }
            if (m_data[m_pos] == ')') {
                ++m_pos;
                break;
            }
            element.clear();
            // Depth 1 accounts for the enclosing list, opened here and not by parseToken, so the
            // nesting limit is the same as in the other routes.
            if (!parseToken(element, 1))
                return failed();
            // The head of the list is visited like any other element, unlike in parseStreaming.
            // The node refers to the token array that the next round clears, so a visitor must not
            // keep it.
            if (visit)
                visit(count - 1, SexprNode(element, 0));
            tree.appendElement(element);
            ++elements;
        }
        tree.token(list) = SexprTree::makeToken(SexprTree::List, elements, tree.tokenCount());
    }
    tree.token(0) = SexprTree::makeToken(SexprTree::List, count, tree.tokenCount());
    return true;
}

// A true result with headFound still false means the text is well formed but has no such list. On
// failure, visit may already have seen elements, so the caller has to be ready to discard them.
bool SexprParser::parseStreaming(QLatin1StringView head, const std::function<void(const SexprNode&)>& visit,
                                 bool& headFound, QString* error)
{
    headFound = false;
    m_pos = 0;
    SexprTokens dropped;
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size)
            return true;
        const qsizetype start = m_pos;
        // Once the list is found, later lists with the same head are parsed and dropped like other
        // expressions, which still reports their errors.
        if (!headFound && m_data[m_pos] == '(' && peekHead(head)) {
            headFound = true;
            if (!streamList(visit)) {
                if (error)
                    *error = m_error;
                return false;
            }
            continue;
        }
        // peekHead may have moved past the bracket and the head, so the expression is read again
        // from its start.
        m_pos = start;
        dropped.clear();
        if (!parseToken(dropped, 0)) {
            if (error)
                *error = m_error;
            return false;
        }
    }
}

// A quoted head matches as well as a bare one. On success m_pos is just after the head, so
// streamList does not hand the head to the visitor.
bool SexprParser::peekHead(QLatin1StringView head)
{
    // Consumes the "(" and the head when they match; the caller rewinds otherwise.
    ++m_pos;
    skipWhitespace();
    if (m_pos >= m_size)
        return false;
    const char c = m_data[m_pos];
    // An empty list, or one that starts with another list, has no head to compare.
    if (c == '(' || c == ')')
        return false;
    const char* begin = nullptr;
    qsizetype length = 0;
    bool ascii = true;
    bool decoded = false;
    if (c == '"') {
        if (!scanString(begin, length, ascii, decoded))
            return false;
        // With escapes the content is in m_scratch, not in the text, so that buffer is compared
        // instead.
        if (decoded)
            return QString::fromUtf8(m_scratch.data(), qsizetype(m_scratch.size())) == head;
    } else {
        scanAtom(begin, length, ascii);
    }
    return QByteArrayView(begin, length) == QByteArrayView(head.data(), head.size());
}

// Starts inside an open list and consumes its closing bracket. The node passed to visit is usable
// during that call only, because the next element overwrites its tokens.
bool SexprParser::streamList(const std::function<void(const SexprNode&)>& visit)
{
    // One token array for every element: after the first few symbols it no longer grows.
    SexprTokens element;
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size) {
            m_error = QStringLiteral("unexpected EOF inside list");
            return false;
        }
        if (m_data[m_pos] == ')') {
            ++m_pos;
            return true;
        }
        element.clear();
        if (!parseToken(element, 1))
            return false;
        visit(SexprNode(element, 0));
    }
}

// In the 11 bytes of "(l (a) (b))" the run from 3 to 7 reads (a) and lands on 7, and the run from
// 7 to 11 reads (b) and the closing bracket: both are true. A run from 3 to 8 is false, since (b)
// ends at 10. Elements visited before a false result must be discarded, and m_error need not be
// set by it.
bool SexprParser::parseRun(qsizetype from, qsizetype to, const std::function<void(const SexprNode&)>& visit)
{
    m_pos = from;
    SexprTokens element;
    for (;;) {
        skipWhitespace();
        if (m_pos == to && to < m_size)
            return true;
        if (m_pos >= m_size || m_pos > to)
            return false;
        // A closing bracket is acceptable just in the last run; in an earlier one the list would
        // end before the place where the next run starts.
        if (m_data[m_pos] == ')') {
            if (to < m_size)
                return false;
            ++m_pos;
            skipWhitespace();
            return m_pos == m_size;
        }
        element.clear();
        // An element that ends past to shows that the guessed boundary lies inside it.
        if (!parseToken(element, 1) || m_pos > to)
            return false;
        visit(SexprNode(element, 0));
    }
}

// Returns false so that callers can pass the result straight on.
bool SexprParser::failDeep(qsizetype pos)
{
    int l, col;
    locate(pos, l, col);
    m_error = QStringLiteral("nesting deeper than %1 levels at line %2 col %3").arg(MaxDepth).arg(l).arg(col);
    return false;
}

// Reads one whole expression and appends its tokens in text order, a list ahead of its contents.
// depth is the number of lists the caller has already opened. On success m_pos is directly after
// the expression, with white space not yet skipped; on failure out holds a partial expression.
bool SexprParser::parseToken(SexprTokens& out, int depth)
{
    // One loop over the expression with the open lists on a stack of their own: a call per token
    // cost more than the token. The position is a local while plain ASCII goes by: the token
    // stores go through byte-sized fields, after which a member would be read again.
    std::vector<SexprTokens::Token>& tokens = out.tokens;
    // A parse that failed may have left lists open here.
    m_open.clear();
    const char* const data = m_data;
    const char* const end = m_data + m_size;
    const char* p = m_data + m_pos;
    const qsizetype elementStart = m_pos;
    // No limit becomes the largest size_t, so the check below needs no special case.
    const size_t tokenLimit = m_elementTokenLimit > 0 ? size_t(m_elementTokenLimit) : SIZE_MAX;
    for (;;) {
        // Callers (and the end of this loop) have skipped white space and checked that a
        // character is left.
        const char c = *p;
        if (c == '(') {
            // Outer and inner lists are counted together: with depth 0 up to 512 lists may be open
            // here, with depth 1 up to 511.
            if (depth + qsizetype(m_open.size()) >= MaxDepth) {
                m_pos = p - data;
                return failDeep(m_pos);
            }
            // Every list opens here, so a count checked here stops an element a few tokens past
            // its limit.
            if (tokens.size() >= tokenLimit) {
                m_pos = p - data;
                fail("element at line %1 col %2 is too large", elementStart);
                m_error += QStringLiteral(" (more than %1 tokens)").arg(m_elementTokenLimit);
                return false;
            }
            ++p;
            // Keeps an index rather than a pointer, because the token vector moves its contents
            // when it grows.
            m_open.push_back(uint32_t(tokens.size()));
            tokens.emplace_back();
        } else if (c == ')') {
            m_pos = p - data;
            if (m_open.empty()) {
                fail("unmatched ')' at line %1 col %2", m_pos);
                return false;
            }
            ++p;
            // The end of a list is known at its closing bracket, when the tokens of its contents
            // have been added.
            tokens[m_open.back()].end = uint32_t(tokens.size());
            m_open.pop_back();
            if (m_open.empty()) {
                m_pos = p - data;
                return true;
            }
            // The finished list counts as one child of the list around it; its own contents do
            // not.
            ++tokens[m_open.back()].size;
        } else {
            SexprTokens::Token token;
            const char* begin = p;
            qsizetype length = 0;
            bool ascii = true;
            if (c == '"') {
                m_pos = p - data;
                bool decoded = false;
                if (!scanString(begin, length, ascii, decoded))
                    return false;
                p = data + m_pos;
                if (decoded) {
                    // The token must point at a copy, since m_scratch is overwritten by the next
                    // string with escapes. This relies on out.decoded keeping its strings in place
                    // as more are added.
                    const std::string& kept = out.decoded.emplace_back(m_scratch);
                    begin = kept.data();
                    length = qsizetype(kept.size());
                    // Worked out again from the decoded bytes: the text "\xe9" is plain ASCII as
                    // written but decodes to a byte above 0x7F.
                    ascii = std::all_of(kept.cbegin(), kept.cend(),
                                        [](char b) { return static_cast<unsigned char>(b) < 0x80; });
                }
                token.kind = SNode::String;
            } else {
                while (p < end && byteClass[static_cast<unsigned char>(*p)] == AtomChar)
                    ++p;
                // The fast loop cannot tell a Unicode space from a letter, so the atom is scanned
                // again from its beginning by scanAtom, which can.
                if (p < end && byteClass[static_cast<unsigned char>(*p)] == NonAscii) {
                    m_pos = begin - data;
                    scanAtom(begin, length, ascii);
                    p = data + m_pos;
                } else {
                    length = p - begin;
                }
                token.kind = SNode::Atom;
            }
            token.bytes = begin;
            token.size = uint32_t(length);
            token.ascii = ascii;
            // The token has not been pushed yet, so size() is its own index and a leaf ends at the
            // index after it.
            token.end = uint32_t(tokens.size() + 1);
            tokens.push_back(token);
            if (m_open.empty()) {
                m_pos = p - data;
                return true;
            }
            ++tokens[m_open.back()].size;
        }
        while (p < end && byteClass[static_cast<unsigned char>(*p)] == AsciiSpace)
            ++p;
        // The less common kinds of white space go through skipWhitespace, with the local position
        // written back before the call and fetched after it.
        if (p < end && (*p == '\r' || maybeUnicodeSpace(static_cast<unsigned char>(*p)))) {
            m_pos = p - data;
            skipWhitespace();
            p = data + m_pos;
        }
        // Reached with at least one list open, because an expression that is complete has returned
        // above.
        if (p >= end) {
            m_pos = p - data;
            m_error = QStringLiteral("unexpected EOF inside list");
            return false;
        }
    }
}

// The node may have been used before, so whichever of text and children does not belong to its new
// kind is emptied.
bool SexprParser::parseNode(SNode& node, int depth)
{
    // Callers have skipped white space and checked that a character is left.
    const char c = m_data[m_pos];
    if (c == '(') {
        if (depth >= MaxDepth)
            return failDeep(m_pos);
        ++m_pos;
        node.kind = SNode::List;
        if (!node.text.isNull())
            node.text = QString();
        return parseList(node, depth + 1);
    }
    if (c == ')') {
        fail("unmatched ')' at line %1 col %2", m_pos);
        return false;
    }
    if (!node.children.isEmpty())
        node.children.clear();
    if (c == '"') {
        node.kind = SNode::String;
        return parseString(node);
    }
    node.kind = SNode::Atom;
    parseAtom(node);
    return true;
}

// Entered just after the opening bracket, with depth counting this list. A list with storage of
// its own is refilled in place; otherwise the children are gathered in a working vector and moved
// over at the end.
bool SexprParser::parseList(SNode& node, int depth)
{
    QList<SNode>& out = node.children;
    // A list that shares its data with another copy is excluded, as writing to it would first copy
    // all its children.
    if (out.capacity() > 0 && out.isDetached()) {
        // A node parsed before (the streaming reader reuses one element per library entry):
        // parse into the children it already has, so their storage is reused too.
        qsizetype n = 0;
        for (;;) {
            skipWhitespace();
            if (m_pos >= m_size) {
                m_error = QStringLiteral("unexpected EOF inside list");
                return false;
            }
            if (m_data[m_pos] == ')') {
                ++m_pos;
                break;
            }
            // The old children are used up; a spare node, if there is one, brings its own child
            // storage with it.
            if (n == out.size()) {
                if (m_spare.empty()) {
                    out.emplaceBack();
                } else {
                    out.emplaceBack(std::move(m_spare.back()));
                    m_spare.pop_back();
                }
            }
            if (!parseNode(out[n], depth))
                return false;
            ++n;
        }
        if (n < out.size()) {
            for (qsizetype i = n; i < out.size() && m_spare.size() < MaxSpareNodes; ++i) {
                // Nodes without child storage have nothing worth keeping. The loop also ends once
                // the spare list is full.
                if (out[i].children.capacity() > 0)
                    m_spare.push_back(std::move(out[i]));
            }
            out.resize(n);
        }
        return true;
    }

    out = QList<SNode>();
    // A deque keeps this reference valid while deeper lists add levels.
    if (m_levels.size() <= size_t(depth))
        m_levels.resize(size_t(depth) + 1);
    // Lists at other depths use other vectors: in "(a (b))" the outer list fills level 1 and the
    // inner one level 2, so the inner parse leaves these children alone.
    std::vector<SNode>& kids = m_levels[depth];
    // May still hold nodes from a parse that failed at this level.
    kids.clear();
    for (;;) {
        skipWhitespace();
        if (m_pos >= m_size) {
            m_error = QStringLiteral("unexpected EOF inside list");
            return false;
        }
        if (m_data[m_pos] == ')') {
            ++m_pos;
            break;
        }
        kids.emplace_back();
        if (!parseNode(kids.back(), depth))
            return false;
    }
    out.reserve(qsizetype(kids.size()));
    for (SNode& k : kids)
        out.emplaceBack(std::move(k));
    // Removes the moved-from nodes but keeps the vector's capacity for the next list at this
    // depth.
    kids.clear();
    return true;
}

// Stops before white space, a bracket or a double quote, so a"b" reads as an atom followed by a
// string. Malformed bytes stay in the atom, and ascii turns false once a byte above 0x7F is seen.
void SexprParser::scanAtom(const char*& begin, qsizetype& length, bool& ascii)
{
    begin = m_data + m_pos;
    const char* end = m_data + m_size;
    const char* p = begin;
    ascii = true;
    for (;;) {
        while (p < end && byteClass[static_cast<unsigned char>(*p)] == AtomChar)
            ++p;
        if (p == end || byteClass[static_cast<unsigned char>(*p)] != NonAscii)
            break;
        ascii = false;
        if (maybeUnicodeSpace(static_cast<unsigned char>(*p)) && whitespaceLength(p - m_data) > 0)
            break;
        // Going on by a single byte is enough: continuation bytes lie in 80 to BF and cannot be
        // taken for the lead byte of a space.
        ++p;
    }
    m_pos = p - m_data;
    length = p - begin;
}

void SexprParser::parseAtom(SNode& node)
{
    const char* begin = nullptr;
    qsizetype length = 0;
    bool ascii = true;
    scanAtom(begin, length, ascii);
    setText(node.text, begin, length, ascii);
}

// Expects m_pos on the opening quote and leaves it after the closing one. When decoded is set, the
// content is in m_scratch, length is not filled in, and ascii speaks only for the bytes before the
// first escape.
bool SexprParser::scanString(const char*& begin, qsizetype& length, bool& ascii, bool& decoded)
{
    // Kept so that an unterminated string is reported where it began, not at the end of the text.
    const qsizetype open = m_pos;
    ++m_pos;
    begin = m_data + m_pos;
    const char* end = m_data + m_size;
    const char* p = begin;
    ascii = true;
    decoded = false;
    // A string without escapes is returned as a range of the text with nothing copied.
    while (p < end && *p != '"' && *p != '\\') {
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 0x80)
            ascii = false;
        else if (b == '\r')
            m_sawCarriageReturn = true;
        ++p;
    }
    if (p < end && *p == '"') {
        length = p - begin;
        m_pos = p + 1 - m_data;
        return true;
    }
    // Escapes (or the end of the text): decode into a scratch buffer from here on.
    m_scratch.assign(begin, p);
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            m_pos = p - m_data;
            decoded = true;
            return true;
        }
        if (c == '\r')
            m_sawCarriageReturn = true;
        if (c != '\\') {
            m_scratch.push_back(c);
            continue;
        }
        // A backslash as the last byte has nothing to escape; leaving the loop leads to the
        // unterminated-string error.
        if (p == end) {
            m_scratch.push_back('\\');
            break;
        }
        const char e = *p++;
        // The 99 is above both bases used here, so a character that is no digit gives -1, as does
        // a digit too large for the base, such as 8 in octal.
        const auto digitValue = [](char c, int base) {
            const int v = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'         ? c - 'a' + 10
                : c >= 'A' && c <= 'F'         ? c - 'A' + 10
                                               : 99;
            return v < base ? v : -1;
        };
        switch (e) {
        case 'n':
            m_scratch.push_back('\n');
            break;
        case 'r':
            m_scratch.push_back('\r');
            break;
        case 't':
            m_scratch.push_back('\t');
            break;
        case 'a':
            m_scratch.push_back('\a');
            break;
        case 'b':
            m_scratch.push_back('\b');
            break;
        case 'f':
            m_scratch.push_back('\f');
            break;
        case 'v':
            m_scratch.push_back('\v');
            break;
        case 'x': {
            // KiCad's byte escapes: one or two hex digits ("\x1b"); without a digit, a plain "x".
            int value = 0;
            int digits = 0;
            // Takes no more than two digits, so "\x41B" is the byte 0x41 followed by a plain B.
            for (; digits < 2 && p < end && digitValue(*p, 16) >= 0; ++digits)
                value = value * 16 + digitValue(*p++, 16);
            m_scratch.push_back(digits > 0 ? char(value) : 'x');
            break;
        }
        default:
            if (digitValue(e, 8) >= 0) {
                // Up to three octal digits.
                int value = digitValue(e, 8);
                // The first digit was already consumed as e, hence the count from 1. "\101" goes
                // 1, 8, 65.
                for (int digits = 1; digits < 3 && p < end && digitValue(*p, 8) >= 0; ++digits)
                    value = value * 8 + digitValue(*p++, 8);
                // Three octal digits can exceed a byte: "\777" is 511 and is cut to 255.
                m_scratch.push_back(char(value & 0xFF));
            } else {
                // Any other character stands for itself, which is how an escaped quote or
                // backslash gets its value.
                m_scratch.push_back(e);
            }
            break;
        }
    }
    m_pos = m_size;
    fail("unterminated string starting at line %1 col %2", open);
    return false;
}

bool SexprParser::parseString(SNode& node)
{
    const char* begin = nullptr;
    qsizetype length = 0;
    bool ascii = true;
    bool decoded = false;
    if (!scanString(begin, length, ascii, decoded))
        return false;
    // Converted after the whole string is decoded, so "\xc3\xa9" becomes one letter, not two bad
    // bytes. It bypasses setText because table entries point at their bytes, and m_scratch does
    // not keep them.
    if (decoded)
        node.text = QString::fromUtf8(m_scratch.data(), qsizetype(m_scratch.size()));
    else
        setText(node.text, begin, length, ascii);
    return true;
}

// Looks the spelling up in an open-addressing hash table and shares the QString found there, or
// converts the bytes and adds them. begin must point into the parser's text, as entries keep that
// pointer and tokenKey measures its room against the text's end.
void SexprParser::setText(QString& target, const char* begin, qsizetype length, bool ascii)
{
    if (length > InternMaxLength) {
        target = ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);
        return;
    }
    // The slot count starts as a power of two and doubles from there, which is what lets a bit
    // mask replace a division.
    if (m_slots.empty())
        m_slots.assign(256, 0);
    const TokenKey key = tokenKey(begin, length, m_data + m_size);
    const bool shortToken = length <= 16;
    size_t mask = m_slots.size() - 1;
    size_t i = key.hash & mask;
    // A slot holds the hash in its high half and the entry index plus one in its low half.
    while (const uint64_t slot = m_slots[i]) {
        // The hash in the slot rules out most mismatches without touching m_intern; a match still
        // has to pass the full comparison.
        if (uint32_t(slot >> 32) == key.hash) {
            const InternEntry& e = m_intern[uint32_t(slot) - 1];
            if (e.length == uint32_t(length) &&
                (shortToken ? e.first == key.first && e.last == key.last
                            : std::memcmp(e.begin, begin, size_t(length)) == 0)) {
                // A reused node often holds the very same token already.
                if (!target.isSharedWith(e.text)) {
                    // Copy and swap stays inline; QString's assignment is an out-of-line call.
                    QString copy(e.text);
                    target.swap(copy);
                }
                return;
            }
        }
        // Linear probing. It ends because growth keeps at least half of the slots empty.
        i = (i + 1) & mask;
    }
    target = ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);
    if (m_intern.size() >= InternMaxEntries)
        return;
    // Keeps the table at most half full: 256 slots take 128 entries, and the 129th, where 129 * 2
    // is 258, doubles them to 512.
    if ((m_intern.size() + 1) * 2 > m_slots.size()) {
        std::vector<uint64_t> bigger(m_slots.size() * 2, 0);
        mask = bigger.size() - 1;
        for (const uint64_t slot : m_slots) {
            if (!slot)
                continue;
            // The hash is stored in the slot itself, so entries move to the new table without
            // being hashed again.
            size_t j = (slot >> 32) & mask;
            while (bigger[j])
                j = (j + 1) & mask;
            bigger[j] = slot;
        }
        m_slots.swap(bigger);
        // The free slot found earlier belonged to the old table, so a new one is sought in the
        // larger table.
        i = key.hash & mask;
        while (m_slots[i])
            i = (i + 1) & mask;
    }
    // The entry goes in before the slot is written, so size() is then its index plus one. That
    // value is at least 1, which leaves 0 to mean an empty slot.
    m_intern.push_back({uint32_t(length), key.first, key.last, begin, target});
    m_slots[i] = (uint64_t(key.hash) << 32) | uint64_t(m_intern.size());
}
