#include "io/schematicformat.h"

#include "io/altiumschematicformat.h"
#include "io/kicadschematicformat.h"
#include "io/ltspiceschematicformat.h"

#include "model/documenttext.h"
#include "model/filenumbers.h"
#include "model/libid.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

#include <QSet>

#include <algorithm>

bool SchematicReader::accepts(const QString& path) const
{
    const QStringList all = suffixes();
    return std::any_of(all.cbegin(), all.cend(),
                       [&](const QString& suffix) { return path.endsWith(suffix, Qt::CaseInsensitive); });
}

QList<const SchematicReader*> schematicReaders()
{
    static const KicadSchReader kicad;
    static const LtspiceAscReader ltspice;
    static const SpiceNetReader spice;
    return {&kicad, &ltspice, &spice};
}

const SchematicReader* schematicReaderFor(const QString& path)
{
    for (const SchematicReader* reader : schematicReaders()) {
        if (reader->accepts(path))
            return reader;
    }
    return nullptr;
}

QString importMenuText(const SchematicReader& reader)
{
    return reader.menuName() + QStringLiteral(" (") + reader.suffixes().join(QStringLiteral(", ")) +
        QStringLiteral(")...");
}

QString fileFilter(const SchematicReader& reader)
{
    return reader.fileTypeName() + QStringLiteral(" (*") + reader.suffixes().join(QStringLiteral(" *")) +
        QLatin1Char(')');
}

QList<const SchematicWriter*> schematicWriters()
{
    static const KicadSchWriter kicad;
    static const AltiumSchWriter altium;
    return {&kicad, &altium};
}

const SchematicWriter* schematicWriterFor(const QString& id)
{
    for (const SchematicWriter* writer : schematicWriters()) {
        if (writer->formatId() == id)
            return writer;
    }
    return nullptr;
}

QString fileFilter(const SchematicWriter& writer)
{
    return writer.fileTypeName() + QStringLiteral(" (*") + writer.suffix() + QLatin1Char(')');
}

QString exportTextProblem(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore)
{
    if (QString problem = documentTextProblem(project); !problem.isEmpty())
        return problem;
    QSet<QString> seen;
    for (const Component& c : project.components) {
        if (c.symbolRef.isEmpty() || seen.contains(c.symbolRef))
            continue;
        seen.insert(c.symbolRef);
        const QString who = QStringLiteral("symbol \"%1\" ").arg(c.symbolRef.left(80));
        if (const SymbolDef* symbol = library ? library->find(c.symbolRef) : nullptr) {
            if (const QString problem = symbolTextProblem(*symbol); !problem.isEmpty())
                return who + problem;
        }
        // A fetched part's symbol is written with its stored fields.
        const LibId id = LibId::parse(c.symbolRef);
        if (!partStore || !id.hasNickname() || !partStore->contains(id.name()))
            continue;
        const CustomPart part = partStore->get(id.name());
        for (const auto& [what, text] :
             {std::pair{"footprint", &part.footprint}, std::pair{"datasheet", &part.datasheet},
              std::pair{"website", &part.website}, std::pair{"description", &part.description},
              std::pair{"value", &part.value}}) {
            if (const QString problem = fileTextProblem(text->size()); !problem.isEmpty())
                return who + QStringLiteral("stored part ") + QLatin1String(what) + QStringLiteral(": ") + problem;
        }
    }
    return QString();
}
