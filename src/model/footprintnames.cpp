/*
 * Tells KiCad footprint ids from other footprint texts and builds one note about the others. The
 * note is made in two passes: the first gathers each distinct text with its references, the second
 * names a few of them and counts the rest.
 */
#include "model/footprintnames.h"

#include <QCoreApplication>
#include <QStringList>

#include "model/libid.h"

namespace {

// Footprints and references named in the note; the rest are counted.
constexpr qsizetype kNamedFootprints = 6;
constexpr qsizetype kNamedReferences = 4;

// Free functions have no tr() of their own, so this one supplies the translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("FootprintNames", text);
}

} // namespace

bool isKicadFootprintId(const QString& footprint)
{
    const LibId id = LibId::parse(footprint.trimmed());
    return id.hasNickname() && !id.name().trimmed().isEmpty();
}

QString nonKicadFootprintsNote(const QList<std::pair<QString, QString>>& uses)
{
    QStringList footprints; // in the order first met
    // Runs parallel to `footprints`: entry i holds the references of footprint i, so both lists
    // must grow together.
    QList<QStringList> references;
    for (const auto& [footprint, reference] : uses) {
        const QString text = footprint.trimmed();
        if (text.isEmpty() || isKicadFootprintId(text))
            continue;
        qsizetype at = footprints.indexOf(text);
        if (at < 0) {
            at = footprints.size();
            footprints.append(text);
            references.append(QStringList());
        }
        // A use without a reference still gets its footprint listed, and a repeated reference is
        // kept once.
        if (!reference.isEmpty() && !references[at].contains(reference))
            references[at].append(reference);
    }
    if (footprints.isEmpty())
        return QString();
    QStringList named;
    for (qsizetype i = 0; i < footprints.size() && i < kNamedFootprints; ++i) {
        const QStringList& refs = references.at(i);
        // Six references R1 to R6 give "R1, R2, R3, R4 and 2 more".
        QString who = refs.mid(0, kNamedReferences).join(QStringLiteral(", "));
        if (refs.size() > kNamedReferences)
            who += tr(" and %1 more").arg(refs.size() - kNamedReferences);
        named.append(who.isEmpty() ? QStringLiteral("\"%1\"").arg(footprints.at(i))
                                   : QStringLiteral("\"%1\" (%2)").arg(footprints.at(i), who));
    }
    // With eight footprints, six are named and the list ends in "2 more".
    if (footprints.size() > kNamedFootprints)
        named.append(tr("%1 more").arg(footprints.size() - kNamedFootprints));
    return tr("Footprints that are no KiCad footprint names (library:footprint) are written as they were given, "
              "so KiCad will not find them on a board: %1. Choose KiCad footprints in the properties panel.")
        .arg(named.join(QStringLiteral("; ")));
}
