/*
 * Removes control characters from the texts of a project, replaces lone surrogates, and words the
 * warning about both. The strip() overloads for larger objects descend to the one for a single
 * string, which changes the text in place and records a count and a few examples. One
 * ControlCharacterScrub serves the whole project, so its counts run over the working set and the
 * stored sheets together. On each sheet the net names go first, while pins still carry the names
 * as read, because pins are matched to renamed nets by that text.
 */
#include "model/controlcharacters.h"

#include "model/bommeta.h"
#include "model/component.h"
#include "model/net.h"
#include "model/project.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Examples a warning names; the count says how many more there were.
constexpr int kExamples = 3;

// Map keys cannot be edited in place, so the map is rebuilt under stripped keys. The first loop
// works on copies and records nothing; it only finds out whether a rebuild is needed.
template <typename Map> void stripKeys(Map& map, ControlCharacterScrub& scrub, const QString& what)
{
    bool any = false;
    for (auto it = map.cbegin(); it != map.cend() && !any; ++it) {
        QString key = it.key();
        any = stripControlCharacters(key);
    }
    if (!any)
        return;
    Map clean;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QString key = it.key();
        scrub.strip(key, what);
        clean.insert(key, it.value());
    }
    // Replaced only after the loop, which still reads from the old map.
    map = std::move(clean);
}

} // namespace

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // U+0020 and U+00A0, the characters next to the two ranges, are kept.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool holdsControlCharacters(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isControlCharacter);
}

bool stripControlCharacters(QString& text, TextKind kind)
{
    const auto drop = [kind](QChar c) {
        if (!isControlCharacter(c))
            return false;
        // Tab, line feed and carriage return survive in free text only; in a name they go as well.
        return kind == TextKind::Name || (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'));
    };
    // Most texts hold none: they are left as they are, shared and unallocated.
    if (std::none_of(text.cbegin(), text.cend(), drop))
        return false;
    // Characters are dropped, not replaced by blanks, so the neighbours close up: "R", NUL, "1"
    // becomes "R1".
    text.removeIf(drop);
    return true;
}

bool holdsLoneSurrogates(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is stepped over as a whole; otherwise its second half would be reported as
        // a lone one at the next step.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

bool replaceLoneSurrogates(QString& text)
{
    // Most texts hold none: they are left as they are, shared and unallocated.
    if (!holdsLoneSurrogates(text))
        return false;
    // One unit replaces one unit, so the length and the remaining indexes stay valid while the
    // text is changed.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return true;
}

bool holdsOnlyControlCharacters(const QString& text)
{
    // Blanks alone are not reported. Tabs and line breaks count as blanks here because trimmed()
    // removes them, although they are control characters to the functions above.
    if (text.trimmed().isEmpty())
        return false;
    // Works on a copy, so the caller's text keeps its characters.
    QString left = text;
    stripControlCharacters(left);
    return left.trimmed().isEmpty();
}

void ControlCharacterScrub::strip(QString& text, const QString& what, TextKind kind)
{
    // The counter rises only when something was replaced, and goes on rising after the examples
    // are full; warning() needs the true total for its "and 2 more".
    if (replaceLoneSurrogates(text) && m_surrogateCount++ < kExamples)
        m_surrogateExamples.append(QStringLiteral("%1 \"%2\"").arg(what, text.left(60)));
    if (!stripControlCharacters(text, kind))
        return;
    // The text is quoted after the removal and cut to 60 characters. A text with both kinds of
    // damage is counted under each.
    if (m_count++ < kExamples)
        m_examples.append(QStringLiteral("%1 \"%2\"").arg(what, text.left(60)));
}

void ControlCharacterScrub::strip(Component& c)
{
    strip(c.refdes, QStringLiteral("reference"));
    strip(c.cls, QStringLiteral("class"));
    strip(c.value, QStringLiteral("value"));
    strip(c.voltage, QStringLiteral("voltage"));
    strip(c.symbolRef, QStringLiteral("symbol"));
    strip(c.ownMpn, QStringLiteral("part number"));
    strip(c.deviceName, QStringLiteral("device name"));
    strip(c.mouserUrlOverride, QStringLiteral("link"));
    strip(c.fetchStatus, QStringLiteral("fetch status"));
    for (QString& candidate : c.ocrCandidates)
        strip(candidate, QStringLiteral("value candidate"));
    for (ComponentPin& pin : c.pins) {
        strip(pin.number, QStringLiteral("pin number"));
        strip(pin.name, QStringLiteral("pin name"));
        strip(pin.net, QStringLiteral("net name"));
    }
}

// Renames nets without merging two that were distinct. With nets "A" and "A" plus NUL, the first
// keeps its name, the second becomes "A_2", and pins that named the second follow it.
void ControlCharacterScrub::stripNetNames(QList<Component>& components, QList<Net>& nets)
{
    const auto changes = [](const QString& name) { return holdsControlCharacters(name) || holdsLoneSurrogates(name); };
    if (std::none_of(nets.cbegin(), nets.cend(), [&](const Net& n) { return changes(n.name); }))
        return;
    QSet<QString> taken;
    // Unchanged names are collected before the first renaming, so an intact net keeps its name
    // even when it stands later in the list.
    for (const Net& n : std::as_const(nets)) {
        if (!changes(n.name))
            taken.insert(n.name);
    }
    QHash<QString, QString> renamed; // as read -> as kept
    for (Net& n : nets) {
        if (!changes(n.name))
            continue;
        const auto done = renamed.constFind(n.name);
        // Nets that had the same name as read were one name before and must stay so; the repeat
        // takes the earlier result instead of a new suffix.
        if (done != renamed.cend()) {
            n.name = done.value();
            continue;
        }
        const QString read = n.name;
        strip(n.name, QStringLiteral("net name"));
        if (taken.contains(n.name)) {
            const QString base = n.name;
            // Goes on until a free name is found: if "A_2" exists as well, the net becomes "A_3".
            for (int k = 2; taken.contains(n.name); ++k)
                n.name = base + QStringLiteral("_%1").arg(k);
            m_renamedNets.append(QStringLiteral("\"%1\" \u2192 \"%2\"").arg(base.left(60), n.name.left(60)));
        }
        // Registered at once, so the next damaged name cannot come out the same.
        taken.insert(n.name);
        renamed.insert(read, n.name);
    }
    // Pins are looked up by the name as read, in one pass after the renaming is complete. A pin
    // whose net is not in the list is left to strip(Component&).
    for (Component& c : components) {
        for (ComponentPin& pin : c.pins) {
            const auto it = renamed.constFind(pin.net);
            if (it != renamed.cend())
                pin.net = it.value();
        }
    }
}

void ControlCharacterScrub::strip(Net& net)
{
    strip(net.name, QStringLiteral("net name"));
    for (NetLabel& label : net.moreLabels)
        strip(label.text, QStringLiteral("net label"));
    // The binding is by reference, so both texts of the pair are changed inside the net.
    for (auto& [reference, pin] : net.pins) {
        strip(reference, QStringLiteral("reference"));
        strip(pin, QStringLiteral("pin number"));
    }
}

void ControlCharacterScrub::strip(BomMeta& meta)
{
    strip(meta.footprint, QStringLiteral("footprint"));
    strip(meta.mpn, QStringLiteral("part number"));
    // Notes and descriptions may run over several lines, so their tabs and line breaks are kept.
    strip(meta.notes, QStringLiteral("note"), TextKind::FreeText);
    strip(meta.description, QStringLiteral("description"), TextKind::FreeText);
    strip(meta.datasheet, QStringLiteral("datasheet"));
    strip(meta.manufacturerId, QStringLiteral("manufacturer"));
    strip(meta.priceSource, QStringLiteral("price source"));
    strip(meta.website, QStringLiteral("website"));
    strip(meta.storageLibrary, QStringLiteral("library"));
    for (PriceSnapshot& snapshot : meta.priceSnapshots)
        strip(snapshot);
}

void ControlCharacterScrub::strip(PriceSnapshot& snapshot)
{
    strip(snapshot.source, QStringLiteral("price source"));
    strip(snapshot.currency, QStringLiteral("currency"));
    strip(snapshot.url, QStringLiteral("link"));
}

void ControlCharacterScrub::strip(Project& project)
{
    const auto sheet = [this](QList<Component>& components, QList<Net>& nets, QMap<QString, BomMeta>& bomMeta,
                              QList<TextAnnotation>& texts) {
        // Net names first, together with the names their pins carry.
        stripNetNames(components, nets);
        for (Component& c : components)
            strip(c);
        for (Net& n : nets)
            strip(n);
        stripKeys(bomMeta, *this, QStringLiteral("part key"));
        for (BomMeta& meta : bomMeta)
            strip(meta);
        for (TextAnnotation& t : texts)
            strip(t.text, QStringLiteral("text"), TextKind::FreeText);
    };
    // The working set and the stored sheets are handled by the same steps, each with its own nets,
    // so equal net names on different sheets do not count as a clash.
    sheet(project.components, project.nets, project.bomMeta, project.textAnnotations);
    for (SheetEntry& entry : project.sheets) {
        strip(entry.name, QStringLiteral("sheet name"));
        sheet(entry.components, entry.nets, entry.bomMeta, entry.textAnnotations);
    }
}

QString ControlCharacterScrub::warning() const
{
    const auto listed = [](int count, const QStringList& examples) {
        QString list = examples.join(QStringLiteral(", "));
        // The suffix is filled in by itself before it joins the list; a "%1" inside a quoted text
        // is thus never taken for a place marker.
        if (count > examples.size())
            list += QStringLiteral(" and %1 more").arg(count - examples.size());
        return list;
    };
    const auto texts = [](int count) { return count == 1 ? QStringLiteral("text") : QStringLiteral("texts"); };
    QString warnings;
    if (m_surrogateCount > 0)
        appendWarning(&warnings,
                      QStringLiteral("Characters that were no characters (lone UTF-16 surrogates) were "
                                     "replaced by U+FFFD in %1 %2: %3.")
                          .arg(m_surrogateCount)
                          .arg(texts(m_surrogateCount), listed(m_surrogateCount, m_surrogateExamples)));
    // The count fills %1 first, then both texts go in through one arg() call, which does not
    // search the inserted text for markers.
    if (m_count > 0)
        appendWarning(&warnings,
                      QStringLiteral("Control characters were removed from %1 %2: %3.")
                          .arg(m_count)
                          .arg(texts(m_count), listed(m_count, m_examples)));
    if (!m_renamedNets.isEmpty())
        appendWarning(&warnings,
                      QStringLiteral("Nets whose names came out alike were kept apart: %1.")
                          .arg(listed(int(m_renamedNets.size()), m_renamedNets.mid(0, kExamples))));
    return warnings;
}

QString scrubbedControlCharacters(Project& project)
{
    ControlCharacterScrub scrub;
    scrub.strip(project);
    return scrub.warning();
}

void appendWarning(QString* warnings, const QString& warning)
{
    // Callers may pass the result of a check without testing it first: an empty warning adds no
    // blank line.
    if (!warnings || warning.isEmpty())
        return;
    if (!warnings->isEmpty())
        warnings->append(QLatin1Char('\n'));
    warnings->append(warning);
}
