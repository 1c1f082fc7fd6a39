#include "io/altiumsheetcheck.h"

#include <QHash>
#include <QPoint>
#include <QtEndian>

#include "io/altiumschlib.h"
#include "io/altiumsheetindex.h"
#include "model/indexunionfind.h"

namespace {

struct PointItems
{
    QList<int> labels; // indices into the labels read
};

// A net label or a power port: both join by name.
struct Label
{
    QPoint at;
    QString text;
    bool port = false;
};

struct Wire
{
    QPoint a, b;
};

// A pin or port with the owner it was written for.
struct Member
{
    QPoint at;
    int owner;
};

// One record's fields, looked up by name in its bytes without copying them: a document holds
// hundreds of thousands of records and the check reads every one.
class RecordView
{
public:
    explicit RecordView(QByteArrayView text)
        : m_text(text)
    { }

    // The value of the first field named `key` (any letter case); empty when there is none.
    QByteArrayView value(QByteArrayView key) const
    {
        qsizetype at = 0;
        while (at < m_text.size()) {
            qsizetype end = m_text.indexOf('|', at);
            if (end < 0)
                end = m_text.size();
            const QByteArrayView field = m_text.sliced(at, end - at);
            at = end + 1;
            if (field.size() > key.size() && field.at(key.size()) == '=' &&
                qstrnicmp(field.data(), key.size(), key.data(), key.size()) == 0)
                return field.sliced(key.size() + 1);
        }
        return {};
    }
    bool has(QByteArrayView key) const { return !value(key).isNull(); }
    int number(QByteArrayView key) const { return value(key).toInt(); }
    // A text field: its "%UTF8%" twin when it has one, else the plain Latin-1 value.
    QString text(QByteArrayView key) const
    {
        const QByteArray twin = QByteArrayView("%UTF8%").toByteArray() + key.toByteArray();
        if (const QByteArrayView unicode = value(twin); !unicode.isNull())
            return QString::fromUtf8(unicode);
        return QString::fromLatin1(value(key));
    }
    QPoint location() const { return {number("Location.X"), number("Location.Y")}; }

private:
    QByteArrayView m_text;
};

} // namespace

namespace {

// Calls visit(RecordView) for each record of the stream, given in pieces cut between records;
// the reason when the stream is broken (positions counted over the whole stream).
template <typename Visit> QString forEachRecord(const QByteArrayList& pieces, Visit visit)
{
    qsizetype base = 0;
    for (const QByteArray& stream : pieces) {
        qsizetype pos = 0;
        while (pos < stream.size()) {
            if (stream.size() - pos < 4)
                return QStringLiteral("record stream cut short at byte %1").arg(base + pos);
            const qint32 length = qFromLittleEndian<qint32>(stream.constData() + pos);
            pos += 4;
            if (length <= 0 || length > stream.size() - pos)
                return QStringLiteral("record of %1 bytes at byte %2 runs past the stream").arg(length).arg(base + pos);
            QByteArrayView text(stream.constData() + pos, length);
            pos += length;
            if (text.endsWith('\0'))
                text.chop(1);
            if (!visit(RecordView(text)))
                return {};
        }
        base += stream.size();
    }
    return {};
}

} // namespace

QString altiumConnectionDifference(const QByteArray& fileHeader, const AltiumIntendedConnections& intended)
{
    return altiumConnectionDifference(QByteArrayList{fileHeader}, intended);
}

QString altiumConnectionDifference(const QByteArrayList& fileHeader, const AltiumIntendedConnections& intended)
{
    // ---- The records: members (pins and ports) with their intended owners, labels, wires ----
    QList<Member> members;
    QList<Label> labels;
    QList<Wire> wires;
    QHash<int, int> componentOfRecord; // record index after the header -> component number
    QList<int> pinsRead(intended.pinOwners.size(), 0);
    int ports = 0;
    int recordIndex = -2; // the header is record -1
    QString problem;
    const QString broken = forEachRecord(fileHeader, [&](const RecordView& r) {
        if (++recordIndex < 0)
            return true;
        const int type = r.number("RECORD");
        if (type == 1) {
            const int component = int(componentOfRecord.size());
            componentOfRecord.insert(recordIndex, component);
        } else if (type == 2 && r.has("OwnerIndex")) {
            const int component = componentOfRecord.value(r.number("OwnerIndex"), -1);
            if (component < 0 || component >= intended.pinOwners.size() ||
                pinsRead[component] >= intended.pinOwners.at(component).size()) {
                problem = QStringLiteral("the written sheet has a pin no component was meant to have");
                return false;
            }
            const QPoint hot = r.location() + altiumStep(r.number("PinConglomerate") & 3) * r.number("PinLength");
            members.append({hot, intended.pinOwners.at(component).at(pinsRead[component]++)});
        } else if (type == 17) {
            if (ports >= intended.portOwners.size()) {
                problem = QStringLiteral("the written sheet has a power port too many");
                return false;
            }
            // A port meant for no pin of the model only has to keep the others apart.
            const int owner = intended.portOwners.at(ports++);
            if (owner >= 0)
                members.append({r.location(), owner});
            labels.append({r.location(), r.text("Text"), true});
        } else if (type == 25) {
            labels.append({r.location(), r.text("Text"), false});
        } else if (type == 27) {
            const int count = r.number("LocationCount");
            QPoint previous(r.number("X1"), r.number("Y1"));
            for (int k = 2; k <= count; ++k) {
                const QByteArray n = QByteArray::number(k);
                const QPoint next(r.number(QByteArray("X") + n), r.number(QByteArray("Y") + n));
                wires.append({previous, next});
                previous = next;
            }
        }
        return true;
    });
    if (!broken.isEmpty())
        return broken;
    if (!problem.isEmpty())
        return problem;
    if (componentOfRecord.size() != intended.pinOwners.size() || ports != intended.portOwners.size())
        return QStringLiteral("the written sheet lacks components or power ports");
    for (int c = 0; c < pinsRead.size(); ++c) {
        if (pinsRead.at(c) != intended.pinOwners.at(c).size())
            return QStringLiteral("the written sheet lacks pins");
    }

    // ---- Points ----
    AltiumPointIndex<PointItems> index;
    for (const Member& m : std::as_const(members))
        index.add(m.at);
    for (int l = 0; l < labels.size(); ++l)
        index.add(labels.at(l).at).labels.append(l);
    for (const Wire& w : std::as_const(wires)) {
        index.add(w.a);
        index.add(w.b);
    }

    // Nodes: points first, then labels (a label joins its point only through a wire in the
    // strict reading), then names.
    const int pointCount = index.size();
    IndexUnionFind strict;
    IndexUnionFind loose;
    for (int i = 0; i < pointCount + labels.size(); ++i) {
        strict.add();
        loose.add();
    }
    QHash<QString, int> strictNames;
    QHash<QString, int> looseNames;
    for (int l = 0; l < labels.size(); ++l) {
        const Label& label = labels.at(l);
        const int node = pointCount + l;
        const int point = index.idOf(label.at);
        // A port stands on its point like a pin; a label joins what lies there loosely.
        if (label.port)
            strict.unite(point, node);
        loose.unite(point, node);
        auto s = strictNames.constFind(label.text);
        if (s == strictNames.constEnd())
            s = strictNames.insert(label.text, strict.add());
        strict.unite(s.value(), node);
        const QString folded = label.text.toCaseFolded();
        auto f = looseNames.constFind(folded);
        if (f == looseNames.constEnd())
            f = looseNames.insert(folded, loose.add());
        loose.unite(f.value(), node);
    }
    for (const Wire& w : std::as_const(wires)) {
        const int a = index.idOf(w.a);
        strict.unite(a, index.idOf(w.b));
        loose.unite(a, index.idOf(w.b));
        index.forEachOn(w.a, w.b, [&](int id) {
            loose.unite(a, id);
            for (const int l : index.entry(id).labels)
                strict.unite(a, pointCount + l);
        });
    }

    // ---- Compared with what was meant ----
    QStringList differences;
    const auto note = [&](const QString& text) {
        if (!differences.contains(text) && differences.size() < 3)
            differences << text;
    };
    QHash<int, int> ownerOfLooseRoot;
    QHash<int, int> strictRootOfOwner;
    for (const Member& m : std::as_const(members)) {
        const int point = index.idOf(m.at);
        const int looseRoot = loose.root(point);
        const auto o = ownerOfLooseRoot.constFind(looseRoot);
        if (o == ownerOfLooseRoot.constEnd())
            ownerOfLooseRoot.insert(looseRoot, m.owner);
        else if (o.value() != m.owner)
            note(QStringLiteral("the written sheet would join %1 and %2")
                     .arg(intended.ownerNames.value(o.value()), intended.ownerNames.value(m.owner)));
        const int strictRoot = strict.root(point);
        const auto s = strictRootOfOwner.constFind(m.owner);
        if (s == strictRootOfOwner.constEnd())
            strictRootOfOwner.insert(m.owner, strictRoot);
        else if (s.value() != strictRoot)
            note(QStringLiteral("the written sheet would leave %1 in pieces").arg(intended.ownerNames.value(m.owner)));
    }
    return differences.join(QStringLiteral("; "));
}
