#include "sexprparser.h"

#include <QChar>

#include <array>
#include <cstring>

namespace {

enum ByteClass : unsigned char {
    Ordinary = 0,
    Stop = 1,        // "(", ")", double quote or ASCII white space
    MaybeSpace = 2,  // lead byte of a UTF-8 sequence that may encode a Unicode space
};

constexpr std::array<unsigned char, 256> makeByteClasses()
{
    std::array<unsigned char, 256> t{};
    for (unsigned c : { '(', ')', '"', ' ', '\t', '\n', '\v', '\f', '\r' })
        t[c] = Stop;
    // U+0085 and U+00A0 start with C2; U+1680 with E1; U+2000..U+205F with E2; U+3000 with E3.
    for (unsigned c : { 0xC2u, 0xE1u, 0xE2u, 0xE3u })
        t[c] = MaybeSpace;
    return t;
}

constexpr std::array<unsigned char, 256> byteClass = makeByteClasses();

constexpr qsizetype InternMaxLength = 64;
constexpr qsizetype InternMaxEntries = qsizetype(1) << 20;

// Length of a well-formed UTF-8 sequence at p (1 for ASCII), or 0 when it is malformed.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end, char32_t* codePoint)
{
    const unsigned char b = *p;
    int len;
    char32_t cp;
    if (b < 0x80) {
        if (codePoint)
            *codePoint = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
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
    if (end - p < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (codePoint)
        *codePoint = cp;
    return len;
}

uint32_t hashBytes(const char* p, qsizetype n)
{
    uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
    return h;
}

} // namespace

SexprParser::SexprParser(const char* data, qsizetype size)
    : m_data(data), m_size(size), m_levels(MaxDepth + 1)
{
}

bool SexprParser::parseAll(SNode& root, QString& error)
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
            error = m_error;
            return false;
        }
    }
}

int SexprParser::line() const
{
    int l, c;
    locate(m_pos, l, c);
    return l;
}

int SexprParser::column() const
{
    int l, c;
    locate(m_pos, l, c);
    return c;
}

void SexprParser::locate(qsizetype pos, int& line, int& column) const
{
    // Columns count UTF-16 code units, as an editor showing the decoded text would; a
    // malformed byte decodes to one replacement character.
    line = 1;
    column = 1;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data);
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
            column += len == 4 ? 2 : 1;
            p += len;
        }
    }
}

QString SexprParser::fail(const char* format, qsizetype pos)
{
    int l, c;
    locate(pos, l, c);
    m_error = QString::fromLatin1(format).arg(l).arg(c);
    return m_error;
}

int SexprParser::whitespaceLength(qsizetype pos) const
{
    const auto c = static_cast<unsigned char>(m_data[pos]);
    if (c < 0x80)
        return byteClass[c] == Stop && c != '(' && c != ')' && c != '"' ? 1 : 0;
    if (byteClass[c] != MaybeSpace)
        return 0;
    char32_t cp = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data + pos);
    const int len = utf8SequenceLength(p, reinterpret_cast<const unsigned char*>(m_data + m_size), &cp);
    return len > 0 && QChar::isSpace(cp) ? len : 0;
}

void SexprParser::skipWhitespace()
{
    while (m_pos < m_size) {
        const int len = whitespaceLength(m_pos);
        if (len == 0)
            return;
        m_pos += len;
    }
}

bool SexprParser::parseNode(SNode& node, int depth)
{
    skipWhitespace();
    const char c = m_data[m_pos];
    if (c == '(') {
        if (depth >= MaxDepth) {
            int l, col;
            locate(m_pos, l, col);
            m_error = QStringLiteral("nesting deeper than %1 levels at line %2 col %3")
                          .arg(MaxDepth).arg(l).arg(col);
            return false;
        }
        ++m_pos;
        node.kind = SNode::List;
        return parseList(node, depth + 1);
    }
    if (c == ')') {
        fail("unmatched ')' at line %1 col %2", m_pos);
        return false;
    }
    if (c == '"') {
        node.kind = SNode::String;
        return parseString(node);
    }
    node.kind = SNode::Atom;
    parseAtom(node);
    return true;
}

bool SexprParser::parseList(SNode& node, int depth)
{
    std::vector<SNode>& kids = m_levels[depth];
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
    node.children.reserve(qsizetype(kids.size()));
    for (SNode& k : kids)
        node.children.emplaceBack(std::move(k));
    kids.clear();
    return true;
}

void SexprParser::parseAtom(SNode& node)
{
    const char* begin = m_data + m_pos;
    const char* end = m_data + m_size;
    const char* p = begin;
    bool ascii = true;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        const unsigned char cls = byteClass[c];
        if (cls == Stop)
            break;
        if (c >= 0x80) {
            ascii = false;
            if (cls == MaybeSpace && whitespaceLength(p - m_data) > 0)
                break;
        }
        ++p;
    }
    m_pos = p - m_data;
    node.text = makeText(begin, p - begin, ascii);
}

bool SexprParser::parseString(SNode& node)
{
    const qsizetype open = m_pos;
    ++m_pos;
    const char* begin = m_data + m_pos;
    const char* end = m_data + m_size;
    const char* p = begin;
    bool ascii = true;
    while (p < end && *p != '"' && *p != '\\') {
        if (static_cast<unsigned char>(*p) >= 0x80)
            ascii = false;
        ++p;
    }
    if (p < end && *p == '"') {
        node.text = makeText(begin, p - begin, ascii);
        m_pos = p + 1 - m_data;
        return true;
    }
    // Escapes (or the end of the text): decode into a scratch buffer from here on.
    m_scratch.assign(begin, p);
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            m_pos = p - m_data;
            node.text = QString::fromUtf8(m_scratch.data(), qsizetype(m_scratch.size()));
            return true;
        }
        if (c != '\\') {
            m_scratch.push_back(c);
            continue;
        }
        if (p == end) {
            m_scratch.push_back('\\');
            break;
        }
        const char e = *p++;
        switch (e) {
        case 'n': m_scratch.push_back('\n'); break;
        case 'r': m_scratch.push_back('\r'); break;
        case 't': m_scratch.push_back('\t'); break;
        default: m_scratch.push_back(e); break;
        }
    }
    m_pos = m_size;
    fail("unterminated string starting at line %1 col %2", open);
    return false;
}

QString SexprParser::makeText(const char* begin, qsizetype length, bool ascii)
{
    if (length > InternMaxLength)
        return ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);

    if (m_intern.empty())
        m_intern.resize(4096);
    const uint32_t h = hashBytes(begin, length);
    size_t mask = m_intern.size() - 1;
    size_t i = h & mask;
    while (m_intern[i].begin) {
        const InternEntry& e = m_intern[i];
        if (e.hash == h && e.length == uint32_t(length) && std::memcmp(e.begin, begin, size_t(length)) == 0)
            return e.text;
        i = (i + 1) & mask;
    }
    QString text = ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);
    if (m_internCount >= InternMaxEntries)
        return text;
    if (size_t(m_internCount + 1) * 2 > m_intern.size()) {
        std::vector<InternEntry> bigger(m_intern.size() * 2);
        mask = bigger.size() - 1;
        for (InternEntry& e : m_intern) {
            if (!e.begin)
                continue;
            size_t j = e.hash & mask;
            while (bigger[j].begin)
                j = (j + 1) & mask;
            bigger[j] = std::move(e);
        }
        m_intern.swap(bigger);
        i = h & mask;
        while (m_intern[i].begin)
            i = (i + 1) & mask;
    }
    InternEntry& slot = m_intern[i];
    slot.hash = h;
    slot.length = uint32_t(length);
    slot.begin = begin;
    slot.text = text;
    ++m_internCount;
    return text;
}
