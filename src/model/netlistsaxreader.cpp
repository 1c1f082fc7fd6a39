/*
 * Reads a netlist JSON document in one pass through nlohmann's SAX parser, filling a project and
 * its extras without building a tree. Handler keeps a stack of frames, one per open container:
 * key() notes which member comes next, open() picks the context of a nested container, scalar()
 * stores plain values, and close() moves a finished part, net or text into the project. Anything
 * whose reading might differ from the tree reader's stops the parse and gives
 * StreamedRead::Unsure. Elements are charged to a DocumentBudget as they are read; once it refuses
 * one, the project is emptied and the result is TooLarge. The two entry points differ only in
 * their input: bytes in memory, or a device read in chunks through DeviceBuffer.
 */
#include "model/netlistsaxreader.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <istream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "model/componentclasses.h"
#include "model/documentbudget.h"
#include "model/netlistload.h"
#include "model/pageframe.h"
#include "model/project.h"

namespace {

using Json = nlohmann::json;

// Far deeper than any netlist document; deeper input is left to the tree reader and its limit.
constexpr int kMaxDepth = 64;

// What the container being read is, by where it stands in the document.
enum class Ctx : quint8 {
    Skip, // unknown or ill-typed: read past
    Root,
    Components,
    Component,
    RawBbox,
    Ocr,
    Layout,
    Anchors,
    Visibility,
    LabelLayout,
    ExtraFields,
    ExtraFieldPair, // [name, value]
    FieldTexts,
    FieldText,
    Pins,
    Pin,
    Point, // [x, y] into a point of the document
    Nets,
    Net,
    NetPins,
    NetPinPair,
    MoreLabels,
    MoreLabel,
    NoConnects, // points, each into a new marker of the net
    Segments,
    Polyline,
    PolylineObject,
    SegmentPoint,
    BomMeta,
    BomEntry,
    Snapshots,
    Snapshot,
    Breaks,
    Break,
    ProjectState,
    TitleBlock,
    TitleComments,
    Texts,
    Text,
};

// Keys of each object, in the bit order of Frame::seen.
constexpr std::string_view kRootKeys[] = {"components",       "nets", "bom_meta", "project_state",
                                          "text_annotations", "image"};
// The position of a key in its table is used as a bare number in key(), childContext(), scalar()
// and componentScalar(): "pins" is 20 here, for example. Add new keys at the end, since one put in
// the middle shifts every number after it. A table can hold at most 64 keys, the bits of
// Frame::seen.
constexpr std::string_view kComponentKeys[] = {"refdes",
                                               "class",
                                               "refval",
                                               "voltage",
                                               "conf",
                                               "det_index",
                                               "user_added",
                                               "user_edited",
                                               "fetch_status",
                                               "mouser_url_override",
                                               "symbol_ref",
                                               "device_name",
                                               "own_mpn",
                                               "raw_bbox",
                                               "raw_orientation",
                                               "ocr_candidates",
                                               "layout",
                                               "anchors",
                                               "label_visibility",
                                               "label_layout",
                                               "pins",
                                               "mpn_field",
                                               "extra_fields",
                                               "dnp",
                                               "field_texts",
                                               "uuid"};
constexpr std::string_view kFieldTextsKeys[] = {"refdes", "value"};
constexpr std::string_view kFieldTextKeys[] = {"angle", "height_mm", "width_mm", "justify"};
constexpr std::string_view kLayoutKeys[] = {"xy", "rotation", "mirrored", "unit", "body_style", "orientation"};
constexpr std::string_view kAnchorKeys[] = {"refdes", "value", "refdes_offset", "value_offset"};
constexpr std::string_view kVisibilityKeys[] = {"show_refdes", "show_value"};
constexpr std::string_view kLabelLayoutKeys[] = {"side", "distance_mm"};
constexpr std::string_view kPinKeys[] = {"number",           "net",       "x", "y", "wire_xy", "edge", "auto_routed",
                                         "detected_wire_xy", "no_connect"};
constexpr std::string_view kNetKeys[] = {"name", "user_named", "show_label",  "label_global", "label_pos",
                                         "pins", "segments",   "more_labels", "no_connects"};
constexpr std::string_view kMoreLabelKeys[] = {"pos", "global", "text"};
constexpr std::string_view kPolylineObjectKeys[] = {"points"};
constexpr std::string_view kSnapshotKeys[] = {"source", "price", "currency", "stock", "url", "breaks"};
constexpr std::string_view kBreakKeys[] = {"q", "p"};
constexpr std::string_view kStateKeys[] = {"next_anon_net_id", "page_size", "title_block", "sheet_uuid"};
constexpr std::string_view kTitleBlockKeys[] = {"title", "date", "rev", "company", "comments"};
constexpr std::string_view kTextKeys[] = {"x", "y", "text", "rotation", "size_mm"};

// Gives the position of the key, or -1 for an unknown one. The comparison is exact, so a key in
// another letter case counts as unknown and its value is read past.
template <std::size_t N> int keyIndex(const std::string_view (&keys)[N], std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key)
            return int(i);
    }
    return -1;
}

// The tree reader's conversions (netlistload.cpp), for a scalar read here.
struct Scalar
{
    // The SAX callbacks fill this struct by position (type, boolean, number, text), so the order
    // of the members matters.
    enum Type { Null, Bool, Number, String } type = Null;
    bool boolean = false;
    double number = 0.0;
    // Set for String only. It points at the parser's own string and is good just for the duration
    // of the callback, so whatever is kept must be converted first.
    const std::string* text = nullptr;

    QString asText() const
    {
        return type == String ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
    }
    double asDouble(double fallback) const { return type == Number ? number : fallback; }
    bool asBool(bool fallback) const { return type == Bool ? boolean : fallback; }
    // Takes a number only when it is whole and fits an int: 3.0 gives 3, while 2.5 and 3e9 give
    // the fallback. The range is checked before the cast because casting an out-of-range double to
    // int is undefined.
    int asInt(int fallback) const
    {
        if (type != Number || number != std::floor(number) || number < double(INT_MIN) || number > double(INT_MAX))
            return fallback;
        return int(number);
    }
};

// One open container. Objects use key and seen; arrays use count, which also serves as the index
// of the next element.
struct Frame
{
    Ctx ctx = Ctx::Skip;
    int key = -1;     // objects: the member being read (-1: one not read)
    quint64 seen = 0; // objects: members met so far
    int count = 0;    // arrays: elements so far
    double x = 0.0;   // points: the first two elements
    double y = 0.0;
    QPointF* target = nullptr; // Point: where the point goes
};

// A component as read so far, with what decides the rest once the object ends.
struct ComponentRead
{
    Component c;
    bool refvalText = false; // "refval" given and not null
    // Two opposite corners as x0, y0, x1, y1, in whatever order the document gives them;
    // finishComponent() sorts them out.
    double bbox[4] = {0, 0, 0, 0};
    int bboxCount = 0;
    bool rotationStored = false;
    bool labelLayoutGiven = false;
    int showRefdes = -1; // -1: not a boolean
    int showValue = -1;
};

// The texts thousands of components repeat (a class, a value, a symbol, a pin number) read into
// one shared string each instead of an allocation per component: a large sheet holds a few
// hundred distinct ones, which every later pass over its parts then finds in the cache. Long
// texts and those past the table's size are read as they come.
class SharedTexts
{
public:
    QString of(const std::string& text)
    {
        if (text.size() > kLongest)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        // The lookup wraps the parser's buffer without copying it. The key that goes into the
        // table is made as a deep copy, because the parser reuses that buffer and a wrapped key
        // would change under the hash.
        const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
        if (const auto it = m_texts.constFind(bytes); it != m_texts.constEnd())
            return it.value();
        const QString read = QString::fromUtf8(bytes);
        // A full table stops growing but still serves the texts it already holds.
        if (m_texts.size() < kMost)
            m_texts.insert(QByteArray(bytes.constData(), bytes.size()), read);
        return read;
    }

private:
    static constexpr size_t kLongest = 32;
    static constexpr qsizetype kMost = 4096;
    QHash<QByteArray, QString> m_texts;
};

// Receives the parser's events and builds the document from them. A callback that returns false
// ends the parse, which happens through giveUp() alone; running past the budget lets the parse go
// on.
class Handler
{
public:
    Handler(Project& project, NetlistFileExtras& extras, DocumentBudget& budget)
        : m_project(project)
        , m_extras(extras)
        , m_budget(budget)
    { }

    bool unsure() const { return m_unsure; }
    bool tooLarge() const { return m_counting; }
    bool rootRead() const { return m_rootRead; }
    // Handed out for writing so that orderBomEntries() can sort the keys in place.
    std::vector<std::string>& bomKeys() { return m_bomKeys; }

    // ---- The SAX interface of nlohmann::json ----
    bool null() { return scalar(Scalar{Scalar::Null}); }
    bool boolean(bool value) { return scalar(Scalar{Scalar::Bool, value}); }
    bool number_integer(Json::number_integer_t value) { return scalar(Scalar{Scalar::Number, false, double(value)}); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Scalar{Scalar::Number, false, double(value)}); }
    // The raw text tells a true zero from an underflow: "1e-400" arrives as 0 but has a nonzero
    // digit in its mantissa and gives up, while "0.0e5" is a plain zero because digits after the
    // "e" are not looked at.
    bool number_float(Json::number_float_t value, const Json::string_t& raw)
    {
        if (value == 0.0) {
            // The tree reader refuses a number that underflows to zero; a written zero has no
            // other digit. Its zeros have no sign either.
            const auto mantissaEnd =
                std::find_if(raw.begin(), raw.end(), [](char ch) { return ch == 'e' || ch == 'E'; });
            if (std::any_of(raw.begin(), mantissaEnd, [](char ch) { return ch >= '1' && ch <= '9'; }))
                return giveUp();
            // Turns -0.0, which compares equal to 0.0, into positive zero.
            value = 0.0;
        } else if (std::abs(value) < DBL_MIN) {
            return giveUp(); // subnormal: left to the tree reader's own rounding
        }
        return scalar(Scalar{Scalar::Number, false, value});
    }
    bool string(Json::string_t& value) { return scalar(Scalar{Scalar::String, false, 0.0, &value}); }
    bool binary(Json::binary_t&) { return giveUp(); }
    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name);
    // Malformed JSON is treated like anything else that is unsure, so no message is made here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return giveUp(); }

private:
    // Records that the result cannot be used and returns the false that stops the parser. Callers
    // must pass that false on, or parsing would continue.
    bool giveUp()
    {
        m_unsure = true;
        return false;
    }
    // The context of a container that starts in the current slot.
    Ctx childContext(bool isObject);
    bool open(bool isObject);
    bool close();
    bool scalar(const Scalar& v);
    // Scalars of the current slot; false gives up.
    void componentScalar(int key, const Scalar& v);
    bool pinNumber(const Scalar& v, QString* number);

    // Runs when the point's array closes. Fewer than two elements give (0, 0) even if the first
    // was a number: [5] becomes (0, 0), while [null, 7] becomes (0, 7).
    static void settlePoint(const Frame& f)
    {
        if (f.target)
            *f.target = f.count >= 2 ? QPointF(f.x, f.y) : QPointF();
    }
    void finishComponent();
    void finishPolyline();
    // Charges one element made of `kind`; false once the document is past its budget. From then
    // on nothing more is built and what was is dropped: the rest is only counted.
    bool charge(DocumentBudget::Kind kind);
    // A price snapshot or break goes on a list; once only counting, the list keeps one to write to.
    template <typename T> void appendValue(QList<T>& list)
    {
        // charge() comes first so that the element is counted even when it is not added. The
        // isEmpty() part keeps last() valid for the code that fills the element afterwards.
        if (charge(DocumentBudget::Kind::Values) || list.isEmpty())
            list.append(T());
    }

    Project& m_project;
    NetlistFileExtras& m_extras;
    DocumentBudget& m_budget;
    // Goes from false to true once and is never reset: the document is past its budget and is only
    // being counted.
    bool m_counting = false;
    // The innermost open container is at the back. References to a frame do not survive a push or
    // a pop.
    std::vector<Frame> m_stack;
    bool m_unsure = false;
    bool m_rootRead = false;

    // The element of each kind being read. One of each is enough because no kind nests in itself;
    // open() resets it, and close() or finishComponent() hands it over.
    ComponentRead m_component;
    ComponentPin m_pin;
    Net m_net;
    // The two halves of the pair being read, used both for a net's [reference, pin] and for a
    // component's extra field [name, value].
    QString m_pairRef;
    QString m_pairPin;
    QList<QPointF> m_polyline;
    BomMetaEntry m_bomEntry;
    std::vector<std::string> m_bomKeys;
    TextAnnotation m_text;
    FieldText* m_fieldText = nullptr; // the reference's or the value's, while one is read
    SharedTexts m_shared;

    QString sharedText(const Scalar& v) { return v.type == Scalar::String ? m_shared.of(*v.text) : QString(); }
};

bool Handler::key(Json::string_t& name)
{
    Frame& f = m_stack.back();
    // Stays -1 for unknown keys and in skipped containers. The value that follows is then ignored,
    // and repeats of such a key do no harm.
    int k = -1;
    switch (f.ctx) {
    case Ctx::Root:
        k = keyIndex(kRootKeys, name);
        break;
    case Ctx::Component:
        k = keyIndex(kComponentKeys, name);
        if (k == 19)
            m_component.labelLayoutGiven = true; // given at all, even when it is no object
        break;
    case Ctx::Layout:
        k = keyIndex(kLayoutKeys, name);
        if (k == 1)
            m_component.rotationStored = true;
        break;
    case Ctx::Anchors:
        k = keyIndex(kAnchorKeys, name);
        break;
    case Ctx::Visibility:
        k = keyIndex(kVisibilityKeys, name);
        // Set by the key's presence alone. When its value is not a boolean, showRefdes or
        // showValue stays -1 and finishComponent() applies the default.
        if (k == 0)
            m_component.c.showRefdesSet = true;
        else if (k == 1)
            m_component.c.showValueSet = true;
        break;
    case Ctx::LabelLayout:
        k = keyIndex(kLabelLayoutKeys, name);
        break;
    case Ctx::Pin:
        k = keyIndex(kPinKeys, name);
        if (k == 7)
            m_pin.hasDetectedWireXy = true;
        break;
    case Ctx::Net:
        k = keyIndex(kNetKeys, name);
        break;
    case Ctx::MoreLabel:
        k = keyIndex(kMoreLabelKeys, name);
        break;
    case Ctx::PolylineObject:
        k = keyIndex(kPolylineObjectKeys, name);
        break;
    case Ctx::BomMeta:
        // Every key, whatever its value: a key given twice is read the tree reader's way. Once
        // only counting, the entry being read needs its own key alone.
        if (m_counting)
            m_bomKeys.clear();
        m_bomKeys.push_back(name);
        // These keys are data, not members with a fixed number, so the repeat check below is
        // bypassed; orderBomEntries() looks for repeats once everything is read.
        f.key = 0;
        return true;
    case Ctx::BomEntry: {
        const QList<BomMetaTextField>& texts = bomMetaTextFields();
        // The index found here is at once the bit in BomMetaEntry::fields and the index scalar()
        // uses to pick the member to write, so both must go through bomMetaTextFields().
        for (qsizetype i = 0; i < texts.size() && k < 0; ++i) {
            if (std::string_view(name) == std::string_view(texts.at(i).key.data(), std::size_t(texts.at(i).key.size())))
                k = int(i);
        }
        if (k < 0 && name == "price_snapshot")
            k = BomMetaEntry::kSnapshotsBit;
        // The bit is set by the key's presence, whatever its value: "price_snapshot" sets bit 9,
        // or 0x200, even when it is null.
        if (k >= 0)
            m_bomEntry.fields |= 1u << k;
        break;
    }
    case Ctx::Snapshot:
        k = keyIndex(kSnapshotKeys, name);
        break;
    case Ctx::Break:
        k = keyIndex(kBreakKeys, name);
        break;
    case Ctx::ProjectState:
        k = keyIndex(kStateKeys, name);
        break;
    case Ctx::TitleBlock:
        k = keyIndex(kTitleBlockKeys, name);
        break;
    case Ctx::FieldTexts:
        k = keyIndex(kFieldTextsKeys, name);
        break;
    case Ctx::FieldText:
        k = keyIndex(kFieldTextKeys, name);
        break;
    case Ctx::Text:
        k = keyIndex(kTextKeys, name);
        break;
    default:
        break;
    }
    if (k >= 0) {
        // The tree reader takes the last of a repeated key; this one does not try to.
        if (f.seen & (quint64(1) << k))
            return giveUp();
        f.seen |= quint64(1) << k;
    }
    f.key = k;
    return true;
}

// Chooses by the parent's context, the member or array it is in, and whether an object or an array
// starts. The wrong kind of container gives Skip, and everything inside a skipped container is
// skipped too, because Skip falls to the default case.
Ctx Handler::childContext(bool isObject)
{
    if (m_stack.empty())
        return isObject ? Ctx::Root : Ctx::Skip;
    Frame& f = m_stack.back();
    const int k = f.key;
    const auto object = [isObject](Ctx c) { return isObject ? c : Ctx::Skip; };
    const auto array = [isObject](Ctx c) { return isObject ? Ctx::Skip : c; };
    switch (f.ctx) {
    case Ctx::Root:
        switch (k) {
        case 0:
            return array(Ctx::Components);
        case 1:
            return array(Ctx::Nets);
        case 2:
            return object(Ctx::BomMeta);
        case 3:
            return object(Ctx::ProjectState);
        case 4:
            return array(Ctx::Texts);
        default:
            return Ctx::Skip;
        }
    case Ctx::Components:
        return object(Ctx::Component);
    case Ctx::Component:
        // Numbers are positions in kComponentKeys. Members that hold plain values are not listed,
        // so a container given for one of them is read past.
        switch (k) {
        case 13:
            return array(Ctx::RawBbox);
        case 15:
            return array(Ctx::Ocr);
        case 16:
            return object(Ctx::Layout);
        case 17:
            return object(Ctx::Anchors);
        case 18:
            return object(Ctx::Visibility);
        case 19:
            return object(Ctx::LabelLayout);
        case 20:
            return array(Ctx::Pins);
        case 22:
            return array(Ctx::ExtraFields);
        case 24:
            return object(Ctx::FieldTexts);
        default:
            return Ctx::Skip;
        }
    case Ctx::ExtraFields:
        return array(Ctx::ExtraFieldPair);
    case Ctx::FieldTexts:
        return k >= 0 ? object(Ctx::FieldText) : Ctx::Skip;
    case Ctx::ProjectState:
        return k == 2 ? object(Ctx::TitleBlock) : Ctx::Skip;
    case Ctx::TitleBlock:
        return k == 4 ? array(Ctx::TitleComments) : Ctx::Skip;
    case Ctx::Layout:
        return k == 0 ? array(Ctx::Point) : Ctx::Skip;
    case Ctx::Anchors:
        // Only the two offsets are points; keys 0 and 1 are plain texts handled in scalar().
        return k == 2 || k == 3 ? array(Ctx::Point) : Ctx::Skip;
    case Ctx::Pins:
        return object(Ctx::Pin);
    case Ctx::Pin:
        return k == 4 || k == 7 ? array(Ctx::Point) : Ctx::Skip;
    case Ctx::Nets:
        return object(Ctx::Net);
    case Ctx::Net:
        switch (k) {
        case 4:
            return array(Ctx::Point);
        case 5:
            return array(Ctx::NetPins);
        case 6:
            return array(Ctx::Segments);
        case 7:
            return array(Ctx::MoreLabels);
        case 8:
            return array(Ctx::NoConnects);
        default:
            return Ctx::Skip;
        }
    case Ctx::NoConnects:
        return array(Ctx::Point);
    case Ctx::MoreLabels:
        return object(Ctx::MoreLabel);
    case Ctx::MoreLabel:
        return k == 0 ? array(Ctx::Point) : Ctx::Skip;
    case Ctx::NetPins:
        return array(Ctx::NetPinPair);
    case Ctx::Segments:
        // A wire may be written as a bare array of points or as an object with "points". Both lead
        // to Polyline, so closing that array finishes the wire in either form.
        return isObject ? Ctx::PolylineObject : Ctx::Polyline;
    case Ctx::PolylineObject:
        return k == 0 ? array(Ctx::Polyline) : Ctx::Skip;
    case Ctx::Polyline:
        return array(Ctx::SegmentPoint);
    case Ctx::BomMeta:
        return object(Ctx::BomEntry);
    case Ctx::BomEntry:
        return k == BomMetaEntry::kSnapshotsBit ? array(Ctx::Snapshots) : Ctx::Skip;
    case Ctx::Snapshots:
        return object(Ctx::Snapshot);
    case Ctx::Snapshot:
        return k == 5 ? array(Ctx::Breaks) : Ctx::Skip;
    case Ctx::Breaks:
        return object(Ctx::Break);
    case Ctx::Texts:
        return object(Ctx::Text);
    default:
        return Ctx::Skip;
    }
}

// Works in a fixed order: find the context from the parent, let the parent count or add the
// element, reset what is about to be read, then push the frame. The parent reference must not be
// used after the push, which may move the stack.
bool Handler::open(bool isObject)
{
    // Skipped containers count toward the depth too, so 64 may be open at once and the next one
    // gives up.
    if (m_stack.size() >= std::size_t(kMaxDepth))
        return giveUp();
    if (m_stack.empty() && !isObject)
        return giveUp(); // not a document: the tree reader words the error
    const Ctx ctx = childContext(isObject);
    Frame frame;
    frame.ctx = ctx;
    if (!m_stack.empty()) {
        Frame& parent = m_stack.back();
        // Containers count as elements like plain values do, which keeps later indexes right: in
        // the point [[9], 7] the 7 is element 1 and becomes y, with x left at 0.
        ++parent.count;
        // Elements of these arrays count whatever they are, and some stand for an element of
        // defaults even when they are not objects.
        if (parent.ctx == Ctx::Component && parent.key == 2)
            m_component.refvalText = true; // an ill-typed value is an empty one, not a cleared one
        else if (parent.ctx == Ctx::Snapshots)
            appendValue(m_bomEntry.meta.priceSnapshots);
        else if (parent.ctx == Ctx::Breaks && !m_bomEntry.meta.priceSnapshots.isEmpty())
            appendValue(m_bomEntry.meta.priceSnapshots.last().breaks);
        else if (parent.ctx == Ctx::TitleComments && m_project.titleBlock.comments.size() < TitleBlock::kMaxComments)
            m_project.titleBlock.comments.append(QString()); // a comment that is no text is a blank one
        // The target is written only when the point closes. The pointer stays valid until then,
        // because the lists it may point into grow only when a sibling element starts, not while
        // the point itself is open.
        if (ctx == Ctx::Point) {
            switch (parent.ctx) {
            case Ctx::Layout:
                frame.target = &m_component.c.xy;
                break;
            case Ctx::Anchors:
                frame.target = parent.key == 2 ? &m_component.c.refdesOffset : &m_component.c.valueOffset;
                break;
            case Ctx::Pin:
                frame.target = parent.key == 4 ? &m_pin.wireXy : &m_pin.detectedWireXy;
                break;
            case Ctx::Net:
                frame.target = &m_net.labelPos;
                break;
            case Ctx::MoreLabel:
                // last() exists because opening the MoreLabel object appended an entry.
                frame.target = &m_net.moreLabels.last().pos;
                break;
            case Ctx::NoConnects:
                // The marker is added before its coordinates are known, so an array that is too
                // short still leaves a marker at (0, 0). Elements that are not arrays add none.
                appendValue(m_net.noConnects);
                frame.target = &m_net.noConnects.last();
                break;
            default:
                break;
            }
        }
    }
    // Resetting at the start, not at the end, matters because close() moves these objects out and
    // leaves them in an unspecified state.
    switch (ctx) {
    case Ctx::Component:
        m_component = ComponentRead();
        break;
    case Ctx::Pin:
        m_pin = ComponentPin();
        break;
    case Ctx::Net:
        m_net = Net();
        break;
    case Ctx::MoreLabel:
        // Unlike pins and nets, a label is appended at once and then filled in place through
        // last().
        appendValue(m_net.moreLabels);
        break;
    case Ctx::NetPinPair:
    case Ctx::ExtraFieldPair:
        m_pairRef.clear();
        m_pairPin.clear();
        break;
    case Ctx::TitleBlock:
        m_project.titleBlock = TitleBlock();
        break;
    case Ctx::FieldText:
        // The new frame is not pushed yet, so the back of the stack is still the FieldTexts frame,
        // whose key says which of the two texts starts.
        m_fieldText = m_stack.back().key == 0 ? &m_component.c.refdesText : &m_component.c.valueText;
        break;
    case Ctx::Polyline:
        m_polyline.clear();
        break;
    case Ctx::BomEntry:
        m_bomEntry = BomMetaEntry();
        // key() has just pushed this entry's key, so it is the last one, also when only counting.
        m_bomEntry.key = QString::fromUtf8(m_bomKeys.back().data(), qsizetype(m_bomKeys.back().size()));
        break;
    case Ctx::Text:
        m_text = TextAnnotation();
        break;
    default:
        break;
    }
    m_stack.push_back(frame);
    return true;
}

bool Handler::close()
{
    // Copied, not referenced, because the pop destroys the frame while its values are still
    // needed.
    const Frame f = m_stack.back();
    m_stack.pop_back();
    switch (f.ctx) {
    case Ctx::Root:
        m_rootRead = true;
        break;
    case Ctx::Point:
        settlePoint(f);
        break;
    case Ctx::RawBbox:
        // May be more than four; the extra elements were counted but not stored.
        m_component.bboxCount = f.count;
        break;
    case Ctx::Component:
        // Charged at the end of the object, so its pins and lists have been charged before the
        // component itself.
        if (charge(DocumentBudget::Kind::Components))
            finishComponent();
        break;
    case Ctx::Pin:
        if (charge(DocumentBudget::Kind::Pins))
            m_component.c.pins.append(std::move(m_pin));
        break;
    case Ctx::Net:
        if (charge(DocumentBudget::Kind::Nets))
            m_project.nets.append(std::move(m_net));
        break;
    case Ctx::NetPinPair:
        // The length is tested first, so a pair that is too short is dropped without being
        // charged. Elements after the second are ignored.
        if (f.count >= 2 && charge(DocumentBudget::Kind::Values))
            m_net.pins.append({std::move(m_pairRef), std::move(m_pairPin)});
        break;
    case Ctx::ExtraFieldPair:
        if (f.count >= 2 && charge(DocumentBudget::Kind::Values))
            m_component.c.extraFields.append({std::move(m_pairRef), std::move(m_pairPin)});
        break;
    case Ctx::SegmentPoint:
        // A wire point with fewer than two elements is dropped; it does not become (0, 0) as other
        // points do, since that would bend the wire through the origin.
        if (f.count >= 2 && charge(DocumentBudget::Kind::WirePoints))
            m_polyline.append(QPointF(f.x, f.y));
        break;
    case Ctx::Polyline:
        // There is no charge here, as each point was charged when it was read.
        if (!m_counting)
            finishPolyline();
        break;
    case Ctx::BomEntry:
        if (charge(DocumentBudget::Kind::BomEntries))
            m_extras.bomEntries.append(std::move(m_bomEntry));
        break;
    case Ctx::Text:
        if (charge(DocumentBudget::Kind::Texts))
            m_project.textAnnotations.append(m_text);
        break;
    default:
        break;
    }
    return true;
}

// Returns false when the value is a number, which sends the whole document to the tree reader: a
// single "number": 3 on one pin is enough, while "number": "3" is read here. Null gives an empty
// text.
bool Handler::pinNumber(const Scalar& v, QString* number)
{
    switch (v.type) {
    case Scalar::String:
        *number = sharedText(v);
        return true;
    case Scalar::Bool:
        *number = v.boolean ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case Scalar::Number:
        // Integers and other numbers take different texts, by how the tree reader stored them.
        return giveUp();
    case Scalar::Null:
        break;
    }
    number->clear();
    return true;
}

// An ill-typed value does not keep its member as it was but stores the fallback: "conf": "high"
// gives 0.0, and a fractional "det_index" gives -1. Keys that expect a container reach the default
// case and change nothing.
void Handler::componentScalar(int key, const Scalar& v)
{
    Component& c = m_component.c;
    switch (key) {
    case 0:
        c.refdes = v.asText();
        break;
    case 1:
        c.cls = sharedText(v);
        break;
    case 2:
        // Null alone counts as no value. "refval": 5 is empty too, but it is marked as given, so
        // valueNull ends up false for it.
        m_component.refvalText = v.type != Scalar::Null;
        c.value = sharedText(v);
        break;
    case 3:
        c.voltage = sharedText(v);
        break;
    case 4:
        c.conf = v.asDouble(0.0);
        break;
    case 5:
        c.detIndex = v.asInt(-1);
        break;
    case 6:
        c.userAdded = v.asBool(false);
        break;
    case 7:
        c.userEdited = v.asBool(false);
        break;
    case 8:
        c.fetchStatus = sharedText(v);
        break;
    case 9:
        c.mouserUrlOverride = v.asText();
        break;
    case 10:
        c.symbolRef = sharedText(v);
        break;
    case 11:
        c.deviceName = sharedText(v);
        break;
    case 12:
        c.ownMpn = v.asText();
        break;
    case 14:
        c.rawOrientation = sharedText(v);
        break;
    case 21:
        c.mpnField = v.asText();
        break;
    case 23:
        c.doNotPopulate = v.asBool(false);
        break;
    case 25:
        c.uuid = v.asText();
        break;
    default:
        break;
    }
}

bool Handler::scalar(const Scalar& v)
{
    if (m_stack.empty())
        return giveUp(); // a bare value is no document
    Frame& f = m_stack.back();
    const int k = f.key;
    // The index of this value when the parent is an array; for objects the count is not used.
    const int at = f.count++;
    switch (f.ctx) {
    case Ctx::Root:
        if (k == 5)
            m_extras.image = v.asText();
        break;
    case Ctx::Component:
        componentScalar(k, v);
        break;
    case Ctx::RawBbox:
        if (at < 4)
            m_component.bbox[at] = v.asDouble(0.0);
        break;
    case Ctx::Ocr:
        if (v.type == Scalar::String) {
            const QString text = v.asText().trimmed();
            // Blank candidates are dropped before the charge and cost nothing.
            if (!text.isEmpty() && charge(DocumentBudget::Kind::Values))
                m_component.c.ocrCandidates.append(text);
        }
        break;
    case Ctx::Layout: {
        Component& c = m_component.c;
        if (k == 1)
            c.rotation = v.asInt(0);
        else if (k == 2)
            c.mirrored = v.asBool(false);
        else if (k == 3)
            c.unit = qMax(1, v.asInt(1));
        else if (k == 4)
            c.bodyStyle = qMax(1, v.asInt(1));
        else if (k == 5)
            c.orientation = sharedText(v);
        break;
    }
    case Ctx::Anchors:
        if (k == 0)
            m_component.c.refdesAnchor = parseLabelSide(v.asText(), TextAnchor::Top);
        else if (k == 1)
            m_component.c.valueAnchor = parseLabelSide(v.asText(), TextAnchor::Top);
        break;
    case Ctx::Visibility:
        if (k == 0 && v.type == Scalar::Bool)
            m_component.showRefdes = v.boolean;
        else if (k == 1 && v.type == Scalar::Bool)
            m_component.showValue = v.boolean;
        break;
    case Ctx::LabelLayout:
        if (k == 0)
            m_component.c.labelSide = parseLabelSide(v.asText(), TextAnchor::Top);
        else if (k == 1)
            m_component.c.labelDistanceMm = v.asDouble(1.0);
        break;
    case Ctx::Pin:
        switch (k) {
        case 0:
            // The result must be returned as it is: false here means the parse has to stop.
            return pinNumber(v, &m_pin.number);
        case 1:
            m_pin.net = v.asText();
            break;
        case 2:
            m_pin.x = v.asDouble(0.0);
            break;
        case 3:
            m_pin.y = v.asDouble(0.0);
            break;
        case 5:
            m_pin.edge = parsePinEdge(v.asText());
            break;
        case 6:
            m_pin.autoRouted = v.asBool(false);
            break;
        case 8:
            m_pin.noConnect = v.asBool(false);
            break;
        default:
            break;
        }
        break;
    case Ctx::Point:
    case Ctx::SegmentPoint:
        // Elements from the third on still raise the count but are not stored.
        if (at == 0)
            f.x = v.asDouble(0.0);
        else if (at == 1)
            f.y = v.asDouble(0.0);
        break;
    case Ctx::Net:
        if (k == 0)
            m_net.name = v.asText();
        else if (k == 1)
            m_net.userNamed = v.asBool(false);
        else if (k == 2)
            m_net.showLabel = v.asBool(false);
        else if (k == 3)
            m_net.labelGlobal = v.asBool(false);
        break;
    case Ctx::MoreLabel:
        if (k == 1)
            m_net.moreLabels.last().global = v.asBool(false);
        else if (k == 2)
            m_net.moreLabels.last().text = v.asText();
        break;
    case Ctx::NetPinPair:
        if (at == 0)
            m_pairRef = v.asText();
        else if (at == 1)
            return pinNumber(v, &m_pairPin);
        break;
    case Ctx::ExtraFieldPair:
        if (at == 0)
            m_pairRef = v.asText();
        else if (at == 1)
            m_pairPin = v.asText();
        break;
    case Ctx::TitleBlock: {
        TitleBlock& t = m_project.titleBlock;
        // In the order of kTitleBlockKeys, so k indexes both. Key 4, "comments", is an array and
        // is handled through TitleComments.
        QString* texts[] = {&t.title, &t.date, &t.revision, &t.company};
        if (k >= 0 && k < 4)
            *texts[k] = v.asText();
        break;
    }
    case Ctx::TitleComments:
        // Comments past the limit are dropped without a charge, so the list stays bounded by this
        // test alone.
        if (m_project.titleBlock.comments.size() < TitleBlock::kMaxComments)
            m_project.titleBlock.comments.append(v.asText());
        break;
    case Ctx::FieldText:
        // m_fieldText was pointed at the right member of m_component when the object opened.
        if (k == 0)
            m_fieldText->angle = v.asInt(0);
        else if (k == 1)
            m_fieldText->heightMm = v.asDouble(1.27);
        else if (k == 2)
            m_fieldText->widthMm = v.asDouble(1.27);
        else if (k == 3)
            m_fieldText->justify = sharedText(v);
        break;
    case Ctx::BomEntry:
        if (k >= 0 && k < BomMetaEntry::kSnapshotsBit)
            m_bomEntry.meta.*(bomMetaTextFields().at(k).field) = sharedText(v);
        break;
    case Ctx::Snapshots:
        // A plain value in the array still takes a place as a snapshot of defaults, just as open()
        // does for containers.
        appendValue(m_bomEntry.meta.priceSnapshots);
        break;
    case Ctx::Snapshot: {
        // last() is valid because open() or an earlier element put at least one snapshot in the
        // list. Once only counting, every snapshot writes into the one that was kept.
        PriceSnapshot& s = m_bomEntry.meta.priceSnapshots.last();
        if (k == 0)
            s.source = sharedText(v);
        else if (k == 1)
            s.price = v.asDouble(0.0);
        else if (k == 2)
            s.currency = sharedText(v);
        else if (k == 3)
            s.stock = v.asInt(-1);
        else if (k == 4)
            s.url = v.asText();
        break;
    }
    case Ctx::Breaks:
        appendValue(m_bomEntry.meta.priceSnapshots.last().breaks);
        break;
    case Ctx::Break: {
        PriceBreak& b = m_bomEntry.meta.priceSnapshots.last().breaks.last();
        if (k == 0)
            b.quantity = v.asInt(1);
        else if (k == 1)
            b.unitPrice = v.asDouble(0.0);
        break;
    }
    case Ctx::ProjectState:
        if (k == 0) {
            const int next = v.asInt(-1);
            // Zero, negative, fractional or ill-typed ids are ignored and the project keeps the id
            // it had.
            if (next > 0)
                m_project.nextAnonNetId = next;
        } else if (k == 1) {
            const QString page = normalizedPageSize(v.asText());
            // An empty result leaves the project's page size unchanged.
            if (!page.isEmpty())
                m_project.pageSize = page;
        } else if (k == 3) {
            m_project.uuid = v.asText();
        }
        break;
    case Ctx::Text:
        if (k == 0)
            m_text.x = v.asDouble(0.0);
        else if (k == 1)
            m_text.y = v.asDouble(0.0);
        else if (k == 2)
            m_text.text = v.asText();
        else if (k == 3)
            m_text.rotation = v.asInt(0);
        else if (k == 4)
            m_text.sizeMm = v.asDouble(2.54);
        break;
    default:
        break;
    }
    return true;
}

// The false returned here tells the caller to drop the element; it is not passed on to the parser.
// The parse therefore continues and later elements are still charged.
bool Handler::charge(DocumentBudget::Kind kind)
{
    if (m_budget.charge(kind))
        return true;
    // The clean-up runs only on the first refusal.
    if (!m_counting) {
        // What is being read stays as it is (the reader may be writing into it); it only grows
        // no further.
        m_counting = true;
        m_project.clear();
        m_extras = NetlistFileExtras();
        m_bomKeys.clear();
    }
    return false;
}

// Settles whatever depends on several members. This has to wait for the end of the object because
// JSON members may come in any order: "label_visibility" may precede "class", and "anchors" may
// follow "pins".
void Handler::finishComponent()
{
    ComponentRead& r = m_component;
    Component& c = r.c;
    c.valueNull = !r.refvalText;
    // normalized() swaps corners given in reverse: [30, 40, 10, 20] becomes a 20 by 20 rectangle
    // at (10, 20). With fewer than four numbers the component keeps its default box.
    if (r.bboxCount >= 4)
        c.rawBbox = QRectF(QPointF(r.bbox[0], r.bbox[1]), QPointF(r.bbox[2], r.bbox[3])).normalized();
    // An explicit boolean wins. Without one, the reference is hidden for power classes and shown
    // for the others, while the value is shown for all.
    c.showRefdes = r.showRefdes >= 0 ? r.showRefdes != 0 : !isPowerClass(c.cls);
    c.showValue = r.showValue >= 0 ? r.showValue != 0 : true;
    c.labelLayoutSet = r.labelLayoutGiven;
    // Without "label_layout" the label side follows the reference's anchor, which is final only
    // now.
    if (!r.labelLayoutGiven) {
        c.labelSide = c.refdesAnchor;
        c.labelDistanceMm = 1.0;
    }
    // Comes after everything else because it may infer rotation and mirror from the pins, and must
    // come before the component is moved away.
    settleReadComponent(c, r.rotationStored);
    m_project.components.append(std::move(c));
}

// Tests the length twice because orthogonalizing drops repeated points: a wire from (1, 1) to (1,
// 1) has two points before and too few after, and is left out.
void Handler::finishPolyline()
{
    if (m_polyline.size() < 2)
        return;
    QList<QPointF> line = orthogonalizePolyline(m_polyline);
    if (line.size() >= 2)
        m_net.segments.append(std::move(line));
}

// Feeds the parser from a device a chunk at a time, so that a large file is never held whole;
// reads at most `cap` + 1 bytes.
class DeviceBuffer : public std::streambuf
{
public:
    // Allowing one byte more than the cap is what reveals an oversized input: with a cap of 100, a
    // 100-byte file leaves 1 and is accepted, while a longer one uses up all 101 and counts as
    // failed. The device is not owned and must outlive the buffer.
    DeviceBuffer(QIODevice* device, qint64 cap)
        : m_device(device)
        , m_left(cap + 1)
        , m_chunk(std::size_t(1) << 16)
    { }

    // True when the device failed or held more than the cap.
    bool failed() const { return m_failed || m_left <= 0; }

protected:
    // Called by the stream when the current chunk is used up; it overwrites that chunk with the
    // next one. Once the allowance is spent or the device has failed, it reports the end of the
    // input.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_left <= 0 || m_failed)
            return traits_type::eof();
        const qint64 n = m_device->read(m_chunk.data(), qMin(qint64(m_chunk.size()), m_left));
        if (n < 0)
            m_failed = true;
        // Zero bytes is taken as the end of the input; only a negative result marks a failure.
        if (n <= 0)
            return traits_type::eof();
        m_left -= n;
        setg(m_chunk.data(), m_chunk.data(), m_chunk.data() + n);
        // to_int_type() maps the byte to a non-negative value, so a 0xFF byte is not mistaken for
        // the end of the input.
        return traits_type::to_int_type(*gptr());
    }

private:
    QIODevice* m_device;
    qint64 m_left;
    bool m_failed = false;
    std::vector<char> m_chunk;
};

// The "bom_meta" entries in the tree reader's order, each key once.
bool orderBomEntries(Handler& handler, NetlistFileExtras& extras)
{
    // Ordering makes sense only for a document read to the end of its root object.
    if (handler.unsure() || !handler.rootRead())
        return false;
    // The tree reader lists "bom_meta" by its keys' code points (their UTF-8 bytes), each once.
    std::vector<std::string>& keys = handler.bomKeys();
    std::sort(keys.begin(), keys.end());
    // The key list also holds keys whose value was no object, so "A" given once as an object and
    // once as a number is still found as a repeat, although only one entry exists.
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
        return false;
    // Compares UTF-8 bytes because QString's own order goes by UTF-16 units and differs beyond
    // U+FFFF: U+1F600 starts with the unit 0xD83D and would sort before U+FFFD, although its code
    // point is higher.
    std::stable_sort(extras.bomEntries.begin(), extras.bomEntries.end(),
                     [](const BomMetaEntry& a, const BomMetaEntry& b) { return a.key.toUtf8() < b.key.toUtf8(); });
    return true;
}

} // namespace

// The project should be empty on entry, as most members are appended. After Unsure, the project
// and extras may hold part of the document and must be cleared before another reader fills them.
StreamedRead readNetlistStreaming(const QByteArray& bytes, Project& project, NetlistFileExtras& extras,
                                  DocumentBudget& budget)
{
    Handler handler(project, extras, budget);
    const bool parsed = Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &handler);
    // Tested before the parse result, so a document past its budget is reported as too large even
    // if malformed JSON or an unsure value follows.
    if (handler.tooLarge())
        return StreamedRead::TooLarge;
    return parsed && orderBomEntries(handler, extras) ? StreamedRead::Read : StreamedRead::Unsure;
}

StreamedRead readNetlistStreaming(QIODevice* device, qint64 cap, Project& project, NetlistFileExtras& extras,
                                  DocumentBudget& budget)
{
    // Declared before the stream, which keeps a pointer to it, so that it is destroyed after the
    // stream.
    DeviceBuffer buffer(device, cap);
    std::istream in(&buffer);
    Handler handler(project, extras, budget);
    const bool parsed = Json::sax_parse(in, &handler);
    if (handler.tooLarge())
        return StreamedRead::TooLarge;
    // To the parser, reaching the cap or a device error looks like an ordinary end of input, so a
    // complete document followed by too much white space would parse. failed() turns such a read
    // into Unsure.
    return parsed && !buffer.failed() && orderBomEntries(handler, extras) ? StreamedRead::Read : StreamedRead::Unsure;
}
