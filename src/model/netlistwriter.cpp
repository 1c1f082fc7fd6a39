// The netlist file's bytes written in one pass, without building JSON values first: the same
// layout, key order and number forms as Qt's indented JSON of netlistDocumentJson, at a fraction
// of the time and memory for large sheets.

#include <QDebug>

#include <cmath>
#include <cstdio>

#include "model/netlistjson.h"
#include "model/project.h"

namespace {

// Below this magnitude a double holds integers exactly and they fit in qint64, so appendDouble may
// cast without loss. Larger values keep their floating-point form.
constexpr double kMaxExactInteger = 9007199254740992.0; // 2^53

// Appends JSON text straight to the caller's buffer, using a count of members per open level and a
// flag for a pending key. Nothing checks the call order: each begin needs its matching end, and
// inside an object each key needs exactly one value or container after it.
class JsonTextWriter
{
public:
    explicit JsonTextWriter(QByteArray& out)
        : m_out(out)
    { }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Keys are written in the order given: callers list them sorted.
    void key(const char* name)
    {
        // The line break and any comma go out before the key. Setting m_afterKey then makes the
        // value that follows stay on the key's line. The name is copied without escaping, so this
        // overload suits only literals free of quotes, backslashes and control characters.
        elementStart();
        m_out += '"';
        m_out += name;
        m_out += "\": ";
        m_afterKey = true;
    }
    // For names that come from data: they pass through appendString, so quotes and control
    // characters in them are escaped.
    void key(const QString& name)
    {
        elementStart();
        appendString(name);
        m_out += ": ";
        m_afterKey = true;
    }

    void string(const QString& text)
    {
        valueStart();
        appendString(text);
    }
    void stringOrNull(const QString& text)
    {
        if (text.isEmpty())
            null();
        else
            string(text);
    }
    void null()
    {
        valueStart();
        m_out += "null";
    }
    void boolean(bool b)
    {
        valueStart();
        m_out += b ? "true" : "false";
    }
    void integer(qint64 n)
    {
        valueStart();
        appendInteger(n);
    }
    // A double as it is; integral values as integers, non-finite ones as null. Only an exactly
    // integral value loses its fraction, so 1 + 1e-12 reads back as written.
    void number(double d)
    {
        valueStart();
        // Fractions are tested exactly here, ahead of appendDouble, whose 1e-9 tolerance would
        // turn 1 + 1e-12 into 1. Integral and non-finite values do go there: 3.0 becomes 3 and NaN
        // becomes null.
        if (std::isfinite(d) && d != std::nearbyint(d))
            m_out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        else
            appendDouble(d);
    }
    // A scene coordinate to one decimal, halves away from zero.
    void coordinate(double d)
    {
        valueStart();
        if (!std::isfinite(d)) {
            m_out += "null";
            return;
        }
        // 12.25 gives 122.5, rounds to 123 and is written as 12.3; -12.25 gives -12.3. A value
        // such as 3.04 becomes 3.0 and is written as 3.
        const double r = std::round(d * 10.0) / 10.0;
        // Multiplying a huge finite value by ten can overflow to infinity. The unrounded value is
        // written then, rather than null.
        appendDouble(std::isfinite(r) ? r : d);
    }
    void point(const QPointF& p)
    {
        beginArray();
        coordinate(p.x());
        coordinate(p.y());
        endArray();
    }

private:
    void open(char bracket)
    {
        // The container is first counted as an element of its parent, then gets its own zero
        // count. Pushing the count first would charge the bracket to the new level and indent it
        // one step too far.
        valueStart();
        m_out += bracket;
        m_counts.append(0);
    }
    void close(char bracket)
    {
        // The level is dropped before indenting, so the closing bracket lines up with the line
        // that opened it. An empty container still gets the line break, so its two brackets stand
        // on separate lines.
        m_counts.removeLast();
        m_out += '\n';
        indent();
        m_out += bracket;
    }
    // Line break (and comma) before a member or element, then the indentation of its level.
    void elementStart()
    {
        // The root value has no parent level, so the text starts with its bracket and no line
        // break.
        if (m_counts.isEmpty())
            return;
        // The count is read before it is raised: the first member sees 0 and gets only a line
        // break, later ones get a comma first. No trailing comma ever needs removing.
        m_out += m_counts.last()++ == 0 ? "\n" : ",\n";
        indent();
    }
    void valueStart()
    {
        // A value after a key continues that line, since key() already did the separator and the
        // count. A value without a key is an array element or the root and needs its own
        // separator. Clearing the flag here matters for containers too, or their first element
        // would be taken for a key's value.
        if (m_afterKey)
            m_afterKey = false;
        else
            elementStart();
    }
    void indent()
    {
        static const char spaces[] = "                                                                ";
        // Four spaces per open level, so three open levels give 12. Indentation longer than the
        // constant is appended in several chunks; the size minus one leaves out the terminating
        // null.
        qsizetype n = 4 * m_counts.size();
        while (n > 0) {
            const qsizetype chunk = qMin<qsizetype>(n, sizeof spaces - 1);
            m_out.append(spaces, chunk);
            n -= chunk;
        }
    }
    void appendInteger(qint64 n)
    {
        // The longest qint64, -9223372036854775808, takes 20 characters plus the terminator, so it
        // fits.
        char buf[24];
        const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
        m_out.append(buf, len);
    }
    void appendDouble(double d)
    {
        if (!std::isfinite(d)) {
            m_out += "null";
            return;
        }
        const double nearest = std::nearbyint(d);
        // The magnitude test keeps the cast below in range. The tolerance lets a value a hair off
        // an integer print as that integer, and negative zero prints as 0.
        if (std::abs(d) < kMaxExactInteger && std::abs(d - nearest) < 1e-9) {
            appendInteger(qint64(nearest));
            return;
        }
        // Shortest form means the fewest digits that read back as the same double, so 0.1 is
        // written as 0.1 and not with a long tail.
        m_out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    void appendString(const QString& text)
    {
        static const char hex[] = "0123456789abcdef";
        m_out += '"';
        const QByteArray utf8 = text.toUtf8();
        for (const char ch : utf8) {
            // Where char is signed, bytes from 0x80 up would be negative and pass the "below 0x20"
            // test as control characters; the unsigned copy prevents that.
            const unsigned char u = static_cast<unsigned char>(ch);
            switch (u) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    m_out += "\\u00";
                    m_out += hex[u >> 4];
                    m_out += hex[u & 0xf];
                } else {
                    m_out += ch;
                }
            }
        }
        m_out += '"';
    }

    // Not owned: the buffer must outlive the writer.
    QByteArray& m_out;
    QList<int> m_counts; // members written so far at each open level
    bool m_afterKey = false;
};

// Prices use number(), not coordinate(), so they keep their full precision. An empty list of
// breaks is still written as an empty array.
void writeSnapshots(JsonTextWriter& w, const QList<PriceSnapshot>& snapshots)
{
    w.beginArray();
    for (const PriceSnapshot& s : snapshots) {
        w.beginObject();
        w.key("breaks");
        w.beginArray();
        for (const PriceBreak& b : s.breaks) {
            w.beginObject();
            w.key("p");
            w.number(b.unitPrice);
            w.key("q");
            w.integer(b.quantity);
            w.endObject();
        }
        w.endArray();
        w.key("currency");
        w.string(s.currency);
        w.key("price");
        w.number(s.price);
        w.key("source");
        w.string(s.source);
        w.key("stock");
        w.integer(s.stock);
        w.key("url");
        w.string(s.url);
        w.endObject();
    }
    w.endArray();
}

void writeBomMeta(JsonTextWriter& w, const BomMeta& m)
{
    // Empty texts leave out their key altogether. The calls below must stay in alphabetical key
    // order, which is why price_snapshot sits between notes and price_source.
    const auto text = [&w](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            w.key(key);
            w.string(value);
        }
    };
    w.beginObject();
    text("datasheet", m.datasheet);
    text("description", m.description);
    text("footprint", m.footprint);
    text("manufacturer_id", m.manufacturerId);
    text("mpn", m.mpn);
    text("notes", m.notes);
    if (!m.priceSnapshots.isEmpty()) {
        w.key("price_snapshot");
        writeSnapshots(w, m.priceSnapshots);
    }
    text("price_source", m.priceSource);
    text("storage_library", m.storageLibrary);
    text("website", m.website);
    w.endObject();
}

// Must test every field that writeBomMeta writes. A field added there but not here would be lost
// whenever it is the only one filled in, because netlistJsonBytes skips entries that count as
// empty.
bool bomMetaIsEmpty(const BomMeta& m)
{
    return m.footprint.isEmpty() && m.mpn.isEmpty() && m.notes.isEmpty() && m.description.isEmpty() &&
        m.datasheet.isEmpty() && m.manufacturerId.isEmpty() && m.website.isEmpty() && m.priceSource.isEmpty() &&
        m.storageLibrary.isEmpty() && m.priceSnapshots.isEmpty();
}

// The two wire points are rounded to one decimal, while x and y keep full precision. An empty net
// is written as null, and no_connect appears only when true.
void writePin(JsonTextWriter& w, const ComponentPin& pin)
{
    w.beginObject();
    w.key("auto_routed");
    w.boolean(pin.autoRouted);
    if (pin.hasDetectedWireXy) {
        w.key("detected_wire_xy");
        w.point(pin.detectedWireXy);
    }
    w.key("edge");
    // The edge's text form comes from the shared pinEdgeJson; any result that isn't a string is
    // written as null.
    const QJsonValue edge = pinEdgeJson(pin.edge);
    if (edge.isString())
        w.string(edge.toString());
    else
        w.null();
    w.key("net");
    w.stringOrNull(pin.net);
    if (pin.noConnect) {
        w.key("no_connect");
        w.boolean(true);
    }
    w.key("number");
    w.string(pin.number);
    w.key("wire_xy");
    w.point(pin.wireXy);
    w.key("x");
    w.number(pin.x);
    w.key("y");
    w.number(pin.y);
    w.endObject();
}

// Keys must stay in alphabetical order, including the optional ones between them. Most optional
// keys are left out when their field is empty or at its default.
void writeComponent(JsonTextWriter& w, const Component& c)
{
    w.beginObject();
    w.key("anchors");
    w.beginObject();
    w.key("refdes");
    w.string(labelSideName(c.refdesAnchor));
    // An offset is written only for a free anchor; for any other anchor side, a stored offset
    // doesn't reach the file.
    if (c.refdesAnchor == TextAnchor::Free) {
        w.key("refdes_offset");
        w.point(c.refdesOffset);
    }
    w.key("value");
    w.string(labelSideName(c.valueAnchor));
    if (c.valueAnchor == TextAnchor::Free) {
        w.key("value_offset");
        w.point(c.valueOffset);
    }
    w.endObject();
    w.key("class");
    w.string(c.cls);
    w.key("conf");
    w.number(c.conf);
    w.key("det_index");
    w.integer(c.detIndex);
    // Trimming only decides whether the key appears. The text itself is written with its
    // surrounding spaces; own_mpn, symbol_ref and voltage work the same way.
    if (!c.deviceName.trimmed().isEmpty()) {
        w.key("device_name");
        w.string(c.deviceName);
    }
    if (c.doNotPopulate) {
        w.key("dnp");
        w.boolean(true);
    }
    if (!c.extraFields.isEmpty()) {
        w.key("extra_fields");
        w.beginArray();
        for (const PartField& field : c.extraFields) {
            w.beginArray();
            w.string(field.name);
            w.string(field.value);
            w.endArray();
        }
        w.endArray();
    }
    if (!c.fetchStatus.isEmpty()) {
        w.key("fetch_status");
        w.string(c.fetchStatus);
    }
    // This outer test avoids an empty field_texts object; the loop then skips whichever of the two
    // texts is at its default.
    if (!c.refdesText.isDefault() || !c.valueText.isDefault()) {
        w.key("field_texts");
        w.beginObject();
        for (const auto& [key, text] : {std::pair{"refdes", &c.refdesText}, std::pair{"value", &c.valueText}}) {
            if (text->isDefault())
                continue;
            w.key(key);
            w.beginObject();
            w.key("angle");
            w.integer(text->angle);
            w.key("height_mm");
            w.number(text->heightMm);
            w.key("justify");
            w.string(text->justify);
            w.key("width_mm");
            w.number(text->widthMm);
            w.endObject();
        }
        w.endObject();
    }
    if (c.labelLayoutSet) {
        w.key("label_layout");
        w.beginObject();
        w.key("distance_mm");
        w.number(c.labelDistanceMm);
        w.key("side");
        w.string(labelSideName(c.labelSide));
        w.endObject();
    }
    // The "set" flags decide whether a key appears, not the visibility itself, so an explicit
    // false is written and stays distinct from a choice never made.
    if (c.showRefdesSet || c.showValueSet) {
        w.key("label_visibility");
        w.beginObject();
        if (c.showRefdesSet) {
            w.key("show_refdes");
            w.boolean(c.showRefdes);
        }
        if (c.showValueSet) {
            w.key("show_value");
            w.boolean(c.showValue);
        }
        w.endObject();
    }
    w.key("layout");
    w.beginObject();
    // Body style 1, like unit 1 below, is the implied default and is left out.
    if (c.bodyStyle != 1) {
        w.key("body_style");
        w.integer(c.bodyStyle);
    }
    w.key("mirrored");
    w.boolean(c.mirrored);
    w.key("orientation");
    w.string(c.orientation.isEmpty() ? QStringLiteral("horizontal") : c.orientation);
    w.key("rotation");
    w.integer(c.rotation);
    if (c.unit != 1) {
        w.key("unit");
        w.integer(c.unit);
    }
    w.key("xy");
    w.point(c.xy);
    w.endObject();
    if (!c.mouserUrlOverride.isEmpty()) {
        w.key("mouser_url_override");
        w.string(c.mouserUrlOverride);
    }
    if (!c.mpnField.isEmpty()) {
        w.key("mpn_field");
        w.string(c.mpnField);
    }
    if (!c.ocrCandidates.isEmpty()) {
        w.key("ocr_candidates");
        w.beginArray();
        for (const QString& s : c.ocrCandidates)
            w.string(s);
        w.endArray();
    }
    if (!c.ownMpn.trimmed().isEmpty()) {
        w.key("own_mpn");
        w.string(c.ownMpn);
    }
    w.key("pins");
    w.beginArray();
    for (const ComponentPin& pin : c.pins)
        writePin(w, pin);
    w.endArray();
    w.key("raw_bbox");
    w.beginArray();
    // isNull looks at the size, so a box of zero width and height gives four zeros wherever it
    // lies. Otherwise the array holds two corners (left, top, right, bottom), not a position and a
    // size.
    if (c.rawBbox.isNull()) {
        for (int i = 0; i < 4; ++i)
            w.integer(0);
    } else {
        w.coordinate(c.rawBbox.left());
        w.coordinate(c.rawBbox.top());
        w.coordinate(c.rawBbox.right());
        w.coordinate(c.rawBbox.bottom());
    }
    w.endArray();
    w.key("raw_orientation");
    w.string(c.rawOrientation.isEmpty() ? QStringLiteral("unknown") : c.rawOrientation);
    w.key("refdes");
    w.string(c.refdes);
    w.key("refval");
    // Null needs both the flag and an empty value: text wins over the flag, and an empty value
    // without the flag is written as "".
    if (c.valueNull && c.value.isEmpty())
        w.null();
    else
        w.string(c.value);
    if (!c.symbolRef.trimmed().isEmpty()) {
        w.key("symbol_ref");
        w.string(c.symbolRef);
    }
    w.key("user_added");
    w.boolean(c.userAdded);
    w.key("user_edited");
    w.boolean(c.userEdited);
    if (!c.uuid.isEmpty()) {
        w.key("uuid");
        w.string(c.uuid);
    }
    if (!c.voltage.trimmed().isEmpty()) {
        w.key("voltage");
        w.string(c.voltage);
    }
    w.endObject();
}

// label_global, label_pos and more_labels depend on showLabel, so the label details of a net with
// a hidden label are not saved. Name, pins and segments are always written, even when empty.
void writeNet(JsonTextWriter& w, const Net& net)
{
    w.beginObject();
    if (net.showLabel && net.labelGlobal) {
        w.key("label_global");
        w.boolean(true);
    }
    // A position of exactly (0, 0) counts as unset. The test uses the unrounded values, so (0.04,
    // 0) still writes the key, with both coordinates as 0.
    if (net.showLabel && (net.labelPos.x() != 0.0 || net.labelPos.y() != 0.0)) {
        w.key("label_pos");
        w.point(net.labelPos);
    }
    if (net.showLabel && !net.moreLabels.isEmpty()) {
        w.key("more_labels");
        w.beginArray();
        for (const NetLabel& label : net.moreLabels) {
            w.beginObject();
            if (label.global) {
                w.key("global");
                w.boolean(true);
            }
            w.key("pos");
            w.point(label.pos);
            if (!label.text.isEmpty()) {
                w.key("text");
                w.string(label.text);
            }
            w.endObject();
        }
        w.endArray();
    }
    w.key("name");
    w.string(net.name);
    if (!net.noConnects.isEmpty()) {
        w.key("no_connects");
        w.beginArray();
        for (const QPointF& p : net.noConnects)
            w.point(p);
        w.endArray();
    }
    w.key("pins");
    w.beginArray();
    // Each pin reference is a two-string array, first then second, so the order within the pair
    // carries the meaning.
    for (const auto& ref : net.pins) {
        w.beginArray();
        w.string(ref.first);
        w.string(ref.second);
        w.endArray();
    }
    w.endArray();
    w.key("segments");
    w.beginArray();
    for (const QList<QPointF>& line : net.segments) {
        w.beginArray();
        for (const QPointF& p : line)
            w.point(p);
        w.endArray();
    }
    w.endArray();
    if (net.showLabel) {
        w.key("show_label");
        w.boolean(true);
    }
    if (net.userNamed) {
        w.key("user_named");
        w.boolean(true);
    }
    w.endObject();
}

} // namespace

// Builds the whole document in memory, with top-level keys in sorted order: bom_meta, components,
// nets, project_state, text_annotations. Components and nets are written even when empty; bom_meta
// and text_annotations only when they have content.
QByteArray netlistJsonBytes(const Project& project)
{
    // Generous room up front: pages never written are never touched, while growing a reserved
    // QByteArray copies the whole text each time it runs out.
    qsizetype room = 4096;
    // These sizes are estimates, not limits: a component with 8 pins and no OCR candidates
    // reserves 1536 + 4096 = 5632 bytes. Too low a total costs a regrowth, not correctness.
    for (const Component& c : project.components)
        room += 1536 + 512 * c.pins.size() + 64 * c.ocrCandidates.size();
    for (const Net& n : project.nets) {
        room += 512 + 96 * n.pins.size();
        for (const QList<QPointF>& line : n.segments)
            room += 96 + 80 * line.size();
    }
    room += 1024 * project.bomMeta.size() + 512 * project.textAnnotations.size();
    QByteArray out;
    out.reserve(room);
    JsonTextWriter w(out);
    w.beginObject();

    // The bom_meta object is opened at the first entry with content, so a map holding only empty
    // entries produces no key at all.
    bool anyBom = false;
    for (auto it = project.bomMeta.constBegin(); it != project.bomMeta.constEnd(); ++it) {
        if (bomMetaIsEmpty(it.value()))
            continue;
        if (!anyBom) {
            w.key("bom_meta");
            w.beginObject();
            anyBom = true;
        }
        w.key(it.key());
        writeBomMeta(w, it.value());
    }
    // Closes only what the loop opened; an unconditional end would close the root object instead.
    if (anyBom)
        w.endObject();

    w.key("components");
    w.beginArray();
    for (const Component& c : project.components) {
        // The same test by which writeComponent decides on device_name, so the log has a line for
        // each component whose device name is saved.
        if (!c.deviceName.trimmed().isEmpty()) {
            qDebug("[persist-save] refdes=%s symbolRef=%s deviceName=%s", qUtf8Printable(c.refdes),
                   c.symbolRef.isEmpty() ? "(empty)" : qUtf8Printable(c.symbolRef), qUtf8Printable(c.deviceName));
        }
        writeComponent(w, c);
    }
    w.endArray();

    w.key("nets");
    w.beginArray();
    for (const Net& n : project.nets)
        writeNet(w, n);
    w.endArray();

    w.key("project_state");
    w.beginObject();
    w.key("next_anon_net_id");
    w.integer(project.nextAnonNetId);
    w.key("page_size");
    w.string(project.pageSize.isEmpty() ? QStringLiteral("A4") : project.pageSize);
    if (!project.uuid.isEmpty()) {
        w.key("sheet_uuid");
        w.string(project.uuid);
    }
    // Once any part of the title block is filled in, its four texts are all written, empty ones as
    // "". Only comments can still be left out.
    if (!project.titleBlock.isEmpty()) {
        const TitleBlock& t = project.titleBlock;
        w.key("title_block");
        w.beginObject();
        if (!t.comments.isEmpty()) {
            w.key("comments");
            w.beginArray();
            for (const QString& comment : t.comments)
                w.string(comment);
            w.endArray();
        }
        w.key("company");
        w.string(t.company);
        w.key("date");
        w.string(t.date);
        w.key("rev");
        w.string(t.revision);
        w.key("title");
        w.string(t.title);
        w.endObject();
    }
    w.endObject();

    if (!project.textAnnotations.isEmpty()) {
        w.key("text_annotations");
        w.beginArray();
        for (const TextAnnotation& t : project.textAnnotations) {
            w.beginObject();
            w.key("rotation");
            w.integer(t.rotation);
            w.key("size_mm");
            w.number(t.sizeMm);
            w.key("text");
            w.string(t.text);
            w.key("x");
            // Positions are rounded to one decimal like other scene coordinates, while the text
            // size above keeps full precision.
            w.coordinate(t.x);
            w.key("y");
            w.coordinate(t.y);
            w.endObject();
        }
        w.endArray();
    }

    w.endObject();
    // Appended straight to the buffer, after the root object is closed, because the writer puts
    // line breaks only before elements and closing brackets.
    out += '\n';
    return out;
}
