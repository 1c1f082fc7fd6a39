#include "model/netnaming.h"

#include <QHash>
#include <QSet>

#include <climits>

#include "model/componentclasses.h"
#include "model/project.h"

namespace {

// Lookups shared by every net of one naming pass, so that naming stays linear in the size of
// the sheet.
struct NamingIndex
{
    QHash<QString, int> firstByRef;      // reference -> first component carrying it
    QHash<QString, int> firstPowerByRef; // reference -> first power-class component carrying it
    QList<int> labelledAnnotations;      // annotations whose text is not blank

    explicit NamingIndex(const Project& project)
    {
        for (int i = 0; i < project.textAnnotations.size(); ++i) {
            if (!project.textAnnotations.at(i).text.trimmed().isEmpty())
                labelledAnnotations.append(i);
        }
        // Only a label's name looks parts up by any reference: a sheet without text notes, the
        // usual one, lists its power ports alone.
        if (!labelledAnnotations.isEmpty())
            firstByRef.reserve(project.components.size());
        for (int i = 0; i < project.components.size(); ++i) {
            const Component& c = project.components.at(i);
            if (!labelledAnnotations.isEmpty() && !firstByRef.contains(c.refdes))
                firstByRef.insert(c.refdes, i);
            if (isPowerClass(c.cls) && !firstPowerByRef.contains(c.refdes))
                firstPowerByRef.insert(c.refdes, i);
        }
    }
};

QString powerName(const Net& net, const Project& project, const NamingIndex& index)
{
    QString best;
    ReferenceKey bestKey;
    bool found = false;
    for (const auto& ref : net.pins) {
        const auto it = index.firstPowerByRef.constFind(ref.first);
        if (it == index.firstPowerByRef.constEnd())
            continue;
        const Component& c = project.components.at(it.value());
        const QString name = powerPortNetName(c);
        if (name.isEmpty())
            continue;
        const ReferenceKey key = splitTrailingNumber(c.refdes);
        if (!found || referenceKeyLess(key, bestKey)) {
            best = name;
            bestKey = key;
            found = true;
        }
    }
    return best;
}

bool withinLabelReach(double ax, double ay, const QPointF& p)
{
    // 2 mm, in scene units squared.
    const double dx = ax - p.x();
    const double dy = ay - p.y();
    return dx * dx + dy * dy <= 400.0;
}

QString labelName(const Net& net, const Project& project, const NamingIndex& index)
{
    if (index.labelledAnnotations.isEmpty())
        return QString();

    // The pins' wire points of the net, each found through the first component of its reference.
    QList<QPointF> pinPoints;
    for (const auto& ref : net.pins) {
        const auto it = index.firstByRef.constFind(ref.first);
        if (it == index.firstByRef.constEnd())
            continue;
        for (const ComponentPin& pin : project.components.at(it.value()).pins) {
            if (pin.number == ref.second) {
                pinPoints.append(pin.wireXy);
                break;
            }
        }
    }

    const TextAnnotation* best = nullptr;
    QString bestText;
    for (int i : index.labelledAnnotations) {
        const TextAnnotation& a = project.textAnnotations.at(i);
        bool near = false;
        for (const QList<QPointF>& line : net.segments) {
            for (const QPointF& p : line) {
                if (withinLabelReach(a.x, a.y, p)) {
                    near = true;
                    break;
                }
            }
            if (near)
                break;
        }
        for (int k = 0; !near && k < pinPoints.size(); ++k)
            near = withinLabelReach(a.x, a.y, pinPoints.at(k));
        if (!near)
            continue;
        const QString text = a.text.trimmed();
        const bool better =
            !best || a.y < best->y || (a.y == best->y && (a.x < best->x || (a.x == best->x && text < bestText)));
        if (better) {
            best = &a;
            bestText = text;
        }
    }
    return bestText;
}

// Pin numbers that read whole as integers come first, by value; the rest as text.
bool pinNumberLess(const QString& a, const QString& b)
{
    bool aInt = false, bInt = false;
    const qlonglong av = a.toLongLong(&aInt, 10);
    const qlonglong bv = b.toLongLong(&bInt, 10);
    if (aInt != bInt)
        return aInt;
    if (aInt && av != bv)
        return av < bv;
    return a < b;
}

} // namespace

ReferenceKey splitTrailingNumber(const QString& reference)
{
    ReferenceKey key;
    key.text = reference;
    qsizetype start = reference.size();
    while (start > 0) {
        const QChar ch = reference.at(start - 1);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            break;
        --start;
    }
    key.prefix = reference.left(start);
    if (start < reference.size()) {
        bool ok = false;
        const qlonglong n = QStringView(reference).mid(start).toLongLong(&ok, 10);
        key.number = ok ? n : -1;
    }
    return key;
}

bool referenceKeyLess(const ReferenceKey& a, const ReferenceKey& b)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.number != b.number)
        return a.number < b.number;
    return a.text < b.text;
}

QString powerPortNetName(const Component& port)
{
    const QString value = port.value.trimmed();
    return value.isEmpty() ? port.refdes : value;
}

bool isAutoNetName(const QString& name)
{
    return name.startsWith(QLatin1String("Net-(")) || name.startsWith(QLatin1String("N$"));
}

QString labelNetNameFor(const Net& net, const Project& project)
{
    return labelName(net, project, NamingIndex(project));
}

bool Net::primaryPinRef(QString* reference, QString* pin) const
{
    if (pins.isEmpty())
        return false;
    int best = 0;
    ReferenceKey bestKey = splitTrailingNumber(pins.at(0).first);
    for (int i = 1; i < pins.size(); ++i) {
        const auto& candidate = pins.at(i);
        if (candidate.first == pins.at(best).first) {
            if (pinNumberLess(candidate.second, pins.at(best).second))
                best = i;
            continue;
        }
        ReferenceKey key = splitTrailingNumber(candidate.first);
        if (referenceKeyLess(key, bestKey)) {
            best = i;
            bestKey = std::move(key);
        }
    }
    if (reference)
        *reference = pins.at(best).first;
    if (pin)
        *pin = pins.at(best).second;
    return true;
}

int Project::assignNetNames()
{
    const NamingIndex index(*this);

    QHash<QString, int> taken;
    QHash<QString, int> nameUses; // current name -> number of nets holding it
    taken.reserve(nets.size());
    nameUses.reserve(nets.size());
    for (int i = 0; i < nets.size(); ++i) {
        const Net& net = nets.at(i);
        ++nameUses[net.name];
        if (net.userNamed)
            taken.insert(net.name, i);
    }

    // Anonymous numbers beyond the int range go on in a wider counter; nextAnonNetId then stays
    // at its maximum instead of overflowing.
    qint64 anonCounter = nextAnonNetId;
    auto freshAnonName = [&]() {
        for (;;) {
            const QString name = QStringLiteral("N$") + QString::number(anonCounter);
            ++anonCounter;
            nextAnonNetId = int(qMin<qint64>(anonCounter, INT_MAX));
            if (!taken.contains(name) && !nameUses.contains(name))
                return name;
        }
    };
    // A name is free for net i when no other net holds it in this pass.
    auto freeFor = [&](const QString& name, int i) {
        const auto it = taken.constFind(name);
        return it == taken.constEnd() || it.value() == i;
    };

    QStringList newNames;
    newNames.reserve(nets.size());
    for (int i = 0; i < nets.size(); ++i) {
        const Net& net = nets.at(i);
        if (net.userNamed) {
            newNames.append(net.name);
            continue;
        }
        QString name = powerName(net, *this, index);
        if (name.isEmpty())
            name = labelName(net, *this, index);
        if (name.isEmpty()) {
            QString ref, pin;
            if (net.primaryPinRef(&ref, &pin))
                name = QStringLiteral("Net-(") + ref + QLatin1Char('-') + pin + QLatin1Char(')');
        }
        if (name.isEmpty())
            name = net.name.startsWith(QLatin1String("N$")) ? net.name : freshAnonName();
        if (!freeFor(name, i))
            name = net.name;
        // Keeping the current name must not duplicate a name another net holds in this pass.
        if (!freeFor(name, i))
            name = freshAnonName();
        newNames.append(name);
        taken.insert(name, i);
    }

    QHash<QString, QString> renamed;                               // old -> new name
    QHash<QPair<QString, QString>, QPair<QString, QString>> byPin; // (ref, pin) -> (old, new)
    int count = 0;
    for (int i = 0; i < nets.size(); ++i) {
        Net& net = nets[i];
        if (net.name == newNames.at(i))
            continue;
        renamed.insert(net.name, newNames.at(i));
        // Nets that shared the old name cannot be told apart by it: only the pins this net
        // lists follow it.
        if (nameUses.value(net.name) > 1) {
            for (const auto& ref : std::as_const(net.pins))
                byPin.insert(ref, {net.name, newNames.at(i)});
        }
        net.name = newNames.at(i);
        ++count;
    }
    if (count == 0)
        return 0;

    QSet<QString> held;
    held.reserve(nets.size());
    for (const Net& net : std::as_const(nets))
        held.insert(net.name);
    for (Component& c : components) {
        for (ComponentPin& pin : c.pins) {
            const auto own = byPin.constFind({c.refdes, pin.number});
            if (own != byPin.constEnd() && own->first == pin.net) {
                pin.net = own->second;
                continue;
            }
            const auto it = renamed.constFind(pin.net);
            if (it == renamed.constEnd())
                continue;
            // A shared name that a net kept stays with that net's pins.
            if (nameUses.value(pin.net) > 1 && held.contains(pin.net))
                continue;
            pin.net = it.value();
        }
    }
    dirty = true;
    return count;
}

QString Project::newAnonNetName()
{
    return newAnonNetName([this](const QString& name) { return indexOfNet(name) >= 0; });
}

QString Project::newAnonNetName(const std::function<bool(const QString&)>& taken)
{
    // Counted in a wider integer so that a counter read from a file at INT_MAX cannot overflow.
    qint64 counter = nextAnonNetId;
    for (;;) {
        const QString name = QStringLiteral("N$%1").arg(counter);
        ++counter;
        nextAnonNetId = int(qMin<qint64>(counter, INT_MAX));
        if (!taken(name))
            return name;
    }
}

QString uniqueNetName(const Project& project, const QString& base)
{
    return uniqueNetName(base, [&project](const QString& name) { return project.indexOfNet(name) >= 0; });
}

QString uniqueNetName(const QString& base, const std::function<bool(const QString&)>& taken)
{
    if (!taken(base))
        return base;
    for (qint64 n = 2;; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n);
        if (!taken(name))
            return name;
    }
}
