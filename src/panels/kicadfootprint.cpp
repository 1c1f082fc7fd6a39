/*
 * Reads .kicad_mod files in two ways. readKicadMod parses the whole file into an SNode tree, and
 * readKicadModTree turns that tree into pads and graphics for drawing. readFootprintSummary skips
 * the parser and scans only the start of the file for the description and tags, which keeps it
 * cheap enough for long lists. Both return false when the file cannot be opened, while missing or
 * malformed fields fall back to defaults.
 */
#include "kicadfootprint.h"

#include "symbols/snode.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Text of the value at `index` (0 is the head); empty for a list or a missing value.
QString valueText(const SNode* node, qsizetype index)
{
    const SNode* value = node ? node->child(index) : nullptr;
    return value && value->kind != SNode::List ? value->text : QString();
}

// Non-finite numbers read as 0 like any other malformed one: they would only poison the
// preview's bounds.
double numberAt(const SNode* node, qsizetype index)
{
    bool ok = false;
    const double value = valueText(node, index).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// The first three values are positional, the rest are found by name. A sub-node that is absent
// leaves the pad's default in place, whereas a value missing inside a present one reads as 0: (at
// 1 2) gives rotation 0.
void readPad(const SNode& node, FootprintPad& pad)
{
    pad.number = valueText(&node, 1);
    pad.type = valueText(&node, 2);
    pad.shape = valueText(&node, 3);
    if (const SNode* at = node.find("at")) {
        pad.x = numberAt(at, 1);
        pad.y = numberAt(at, 2);
        pad.rotation = numberAt(at, 3);
    }
    if (const SNode* size = node.find("size")) {
        pad.width = numberAt(size, 1);
        pad.height = numberAt(size, 2);
    }
    if (const SNode* drill = node.find("drill")) {
        const SNode* first = drill->child(1);
        // A slot has the word before its two sizes, and its longer side becomes the diameter of
        // the drawn hole: (drill oval 1 2) gives 2, (drill 0.8) gives 0.8. If a list comes first,
        // as in (drill (offset 1 0)), the result is 0 and no hole is drawn.
        if (first && first->kind == SNode::Atom && first->text == QLatin1StringView("oval"))
            pad.drill = std::max(numberAt(drill, 2), numberAt(drill, 3));
        else
            pad.drill = numberAt(drill, 1);
    }
    if (const SNode* ratio = node.find("roundrect_rratio"))
        pad.roundrectRatio = numberAt(ratio, 1);
    if (const SNode* function = node.find("pinfunction"))
        pad.pinFunction = valueText(function, 1);
}

// False for every head that is not drawn (texts, models, properties, zones, ...).
bool readGraphic(const SNode& node, FootprintGraphic& graphic)
{
    // These fields are read before the head is known; for a node that is not drawn the caller
    // discards them with the graphic. find() may return null here, which valueText reads as an
    // empty text.
    graphic.layer = valueText(node.find("layer"), 1);
    graphic.width = readStrokeWidth(node);
    const QString fill = valueText(node.find("fill"), 1);
    graphic.filled = fill == QLatin1StringView("solid") || fill == QLatin1StringView("yes");

    const QString head = node.head();
    if (head == QLatin1StringView("fp_line") || head == QLatin1StringView("fp_rect")) {
        graphic.kind = head == QLatin1StringView("fp_line") ? FootprintGraphic::Line : FootprintGraphic::Rectangle;
        graphic.start = readXY(node, QStringLiteral("start"));
        graphic.end = readXY(node, QStringLiteral("end"));
    } else if (head == QLatin1StringView("fp_circle")) {
        graphic.kind = FootprintGraphic::Circle;
        graphic.start = readXY(node, QStringLiteral("center"));
        // The end of a circle is a point on its rim, not a radius; the drawing code takes the
        // distance from the center.
        graphic.end = readXY(node, QStringLiteral("end"));
    } else if (head == QLatin1StringView("fp_arc")) {
        graphic.kind = FootprintGraphic::Arc;
        graphic.start = readXY(node, QStringLiteral("start"));
        graphic.mid = readXY(node, QStringLiteral("mid"));
        graphic.end = readXY(node, QStringLiteral("end"));
    } else if (head == QLatin1StringView("fp_poly")) {
        graphic.kind = FootprintGraphic::Polygon;
        if (const SNode* pts = node.find("pts")) {
            for (const SNode* xy : pts->findAll("xy"))
                graphic.points.append(QPointF(numberAt(xy, 1), numberAt(xy, 2)));
        }
    } else {
        return false;
    }
    return true;
}

} // namespace

bool readKicadMod(const QString& path, KicadFootprint& footprint, QString* error)
{
    // Cleared first, so a failed read does not leave the previous footprint behind.
    footprint = KicadFootprint();
    SNode root;
    QString message;
    // Opening a FIFO would wait for a writer forever.
    if (!QFileInfo(path).isFile())
        message = QStringLiteral("cannot open %1: not a regular file").arg(path);
    // A message already set skips the parser, so a path that is not a regular file is never
    // opened.
    if (!message.isEmpty() || !SNode::parseFile(path, root, &message)) {
        if (error)
            *error = message;
        return false;
    }
    return readKicadModTree(root, footprint, error);
}

bool readKicadModTree(const SNode& root, KicadFootprint& footprint, QString* error)
{
    footprint = KicadFootprint();
    // Files written before KiCad 6 open with "module".
    const SNode* node = root.find("footprint");
    if (!node)
        node = root.find("module");
    if (!node) {
        if (error)
            *error = QStringLiteral("no (footprint ...) node");
        return false;
    }

    footprint.name = valueText(node, 1);
    footprint.description = valueText(node->find("descr"), 1);
    footprint.tags = valueText(node->find("tags"), 1);
    // Pads and graphics keep the order of the file, which decides what overlaps what among
    // graphics of equal layer rank.
    for (const SNode& child : node->children) {
        if (child.kind != SNode::List)
            continue;
        if (child.headIs("pad")) {
            FootprintPad pad;
            readPad(child, pad);
            footprint.pads.append(std::move(pad));
            continue;
        }
        // A fresh record for each child, since readGraphic fills in parts of it even when it
        // returns false.
        FootprintGraphic graphic;
        if (readGraphic(child, graphic))
            footprint.graphics.append(std::move(graphic));
    }
    return true;
}

// Looks for the width inside a stroke node first, then for a width directly in the graphic, and
// falls back to 0.1 mm. A stroke without a width also goes on to the later choices.
double readStrokeWidth(const SNode& node)
{
    if (const SNode* stroke = node.find("stroke")) {
        if (const SNode* width = stroke->find("width"))
            return numberAt(width, 1);
    }
    if (const SNode* width = node.find("width"))
        return numberAt(width, 1);
    return 0.1;
}

QPointF readXY(const SNode& node, const QString& name)
{
    const SNode* child = node.find(name);
    // A missing point reads as the origin.
    return child ? QPointF(numberAt(child, 1), numberAt(child, 2)) : QPointF();
}

// The result only tells whether the file could be opened: a file without descr or tags still
// returns true, with empty strings. Either output may be null.
bool readFootprintSummary(const QString& path, QString* description, QString* tags)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // KiCad writes descr and tags at the head of a footprint, before its pads and drawings; the
    // chooser calls this for every row on the GUI thread, so a huge file is never read whole.
    QByteArray head = file.read(kFootprintSummaryWindow);
    // A character cut at the window's end is dropped rather than decoded as a replacement.
    if (head.size() == kFootprintSummaryWindow) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx), then over the lead byte before
        // them. A window ending in E2 82 loses both bytes. A complete last character such as C3 A9
        // is dropped as well, while an ASCII byte at the end stays.
        qsizetype end = head.size();
        while (end > 0 && (uchar(head.at(end - 1)) & 0xC0) == 0x80)
            --end;
        if (end > 0 && (uchar(head.at(end - 1)) & 0x80))
            --end;
        head.truncate(end);
    }
    const QString text = QString::fromUtf8(head);
    if (description)
        *description = quotedFieldValue(text, QStringLiteral("descr"));
    if (tags)
        *tags = quotedFieldValue(text, QStringLiteral("tags"));
    return true;
}

QString quotedFieldValue(const QString& text, const QString& name)
{
    const QString key = QLatin1Char('(') + name;
    const qsizetype size = text.size();
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        qsizetype i = at + key.size();
        // Requiring white space after the name rejects longer names that merely start with it:
        // "(tags" does not match "(tagsfoo". An unquoted value is passed over too, and the search
        // goes on behind it.
        if (i >= size || !text.at(i).isSpace())
            continue;
        while (i < size && text.at(i).isSpace())
            ++i;
        if (i >= size || text.at(i) != QLatin1Char('"'))
            continue;
        QString value;
        // Ends at the first unescaped quote, so "a \"b\"" yields a "b". If the text stops before
        // the closing quote, as it can at the end of the summary window, the part read so far is
        // returned.
        for (++i; i < size && text.at(i) != QLatin1Char('"'); ++i) {
            // A backslash takes the next character literally; a final one stays itself.
            if (text.at(i) == QLatin1Char('\\') && i + 1 < size)
                ++i;
            value.append(text.at(i));
        }
        return value;
    }
    return QString();
}

QString footprintDocumentationUrl(const QString& text)
{
    // The match ends at white space, a quote or a closing parenthesis, so an address in brackets
    // does not take the bracket along.
    static const QRegularExpression url(QStringLiteral("https?://[^\\s\"')]+"));
    QString found = url.match(text).captured(0);
    // Strips punctuation that belongs to the sentence, one character at a time: "x.pdf.," loses
    // the comma, then the dot. Without a match the string is empty and the loop does not run.
    while (found.endsWith(QLatin1Char('.')) || found.endsWith(QLatin1Char(',')) || found.endsWith(QLatin1Char(';')))
        found.chop(1);
    return found;
}
