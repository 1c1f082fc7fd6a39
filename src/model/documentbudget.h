#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

// How much one opened document may hold, all its sheets together: a project archive, a netlist
// file, an imported schematic. The limits lie far above any real schematic (KiCad's largest demo
// has some thousand parts, the editor is measured with 40,000) and low enough that the document
// and the editor's views of it fit in a 2 GiB address space. Readers charge what they make as
// they make it, so that a document past a limit is refused before it is built; once a limit is
// passed they go on counting without building, so that the message names the whole count.
class DocumentBudget
{
public:
    enum class Kind {
        Components,
        Pins,
        Nets,
        WirePoints,
        Texts,
        BomEntries,
        Values, // everything else a document lists: pins of nets, OCR candidates, prices ...
    };
    static constexpr int kKinds = int(Kind::Values) + 1;

    // As many parts as one BOM file may place, so that every imported BOM opens again once saved.
    static constexpr qint64 kMaxComponents = 100'000;
    static constexpr qint64 kMaxPins = 1'000'000;
    static constexpr qint64 kMaxNets = 500'000;
    static constexpr qint64 kMaxWirePoints = 4'000'000;
    static constexpr qint64 kMaxTexts = 100'000;
    static constexpr qint64 kMaxBomEntries = 100'000;
    static constexpr qint64 kMaxValues = 2'000'000;

    // What one of each takes in memory once opened, measured on generated projects (a net with
    // its pin pairs and a wire, a component with its net), and what all of them together may
    // take: each limit alone fits, but not every limit at once.
    static constexpr std::array<qint64, kKinds> kBytesEach = {3072, 512, 2048, 96, 768, 768, 128};
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    using Limits = std::array<qint64, kKinds>; // in the order of Kind

    // The limits above.
    DocumentBudget();
    // Other limits (tests use small ones).
    explicit DocumentBudget(const Limits& limits, qint64 maxBytes = kMaxBytes);

    qint64 limit(Kind kind) const { return m_limits[size_t(kind)]; }

    // Adds `amount` of `kind`. False once any limit has been passed; what is charged after that is
    // still counted.
    bool charge(Kind kind, qint64 amount = 1);
    bool exceeded() const { return m_exceeded >= 0; }
    qint64 used(Kind kind) const { return m_used[int(kind)]; }

    // The first limit passed, with the whole count and the limit ("1,000,000 components; at
    // most 100,000 can be opened"), or what all of it would take ("100,000 components, 1,000,000
    // pins and 500,000 nets would take about 2,100 MiB; at most 1,024 MiB can be opened"); empty
    // while within the limits.
    QString errorString() const;

private:
    Limits m_limits;
    qint64 m_maxBytes;
    qint64 m_used[kKinds] = {};
    qint64 m_bytes = 0;
    int m_exceeded = -1; // the kind whose limit was passed first; kKinds for the memory
};
