#pragma once

#include "snode.h"

#include <QString>

#include <cstdint>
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

    bool parseAll(SNode& root, QString& error);

    int line() const;
    int column() const;

private:
    bool parseNode(SNode& node, int depth);
    bool parseList(SNode& node, int depth);
    bool parseString(SNode& node);
    void parseAtom(SNode& node);
    void skipWhitespace();
    // Length in bytes of a white-space character starting at `pos`, or 0.
    int whitespaceLength(qsizetype pos) const;
    void locate(qsizetype pos, int& line, int& column) const;
    QString fail(const char* format, qsizetype pos);
    QString makeText(const char* begin, qsizetype length, bool ascii);

    struct InternEntry
    {
        uint32_t hash = 0;
        uint32_t length = 0;
        const char* begin = nullptr;
        QString text;
    };

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QString m_error;
    // Children under construction, one vector per nesting level, reused between lists so that
    // every finished list is allocated once at its exact size.
    std::vector<std::vector<SNode>> m_levels;
    // Atoms repeat endlessly in KiCad files ("at", "xy", "1.27"); sharing one QString per
    // spelling saves an allocation per node and most of the tree's memory.
    std::vector<InternEntry> m_intern;
    qsizetype m_internCount = 0;
    std::string m_scratch;
};
