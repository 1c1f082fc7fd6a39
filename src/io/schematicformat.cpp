#include "io/schematicformat.h"

#include "io/altiumschematicformat.h"
#include "io/kicadschematicformat.h"
#include "io/ltspiceschematicformat.h"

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
