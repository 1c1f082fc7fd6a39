/*
 * Turns an EPW file, plain or inside a ZIP archive, into an EpwRecord. loadEpwFile() checks the
 * path and size, reads a bounded number of bytes, unwraps them when they start like an archive and
 * passes the text to parseEpw(), which can also be called directly. The first failure ends the
 * work and leaves its message through the error pointer; loadEpw() bundles record and message for
 * callers that want both.
 */
#include "fetch/epwfile.h"

#include "model/inputfile.h"
#include "model/zipreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

// Lets a failing step set the message and return in one statement. unwrapZip() returns a different
// optional type, so it calls this for the message only and returns its own nullopt.
std::optional<EpwRecord> fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

// The result points into record and is valid only as long as record is. Keys are matched exactly,
// so "MPN" is unknown and gives null.
QString* fieldForKey(EpwRecord& record, const QString& key)
{
    struct Field
    {
        const char* key;
        QString EpwRecord::*member;
    };
    // A new key needs a row here as well as a member in EpwRecord; without the row its lines are
    // ignored.
    static const Field kFields[] = {
        {"mna", &EpwRecord::mna}, {"mpn", &EpwRecord::mpn}, {"pna", &EpwRecord::pna},
        {"w", &EpwRecord::w},     {"pc", &EpwRecord::pc},   {"sym", &EpwRecord::sym},
        {"fmt", &EpwRecord::fmt}, {"ck", &EpwRecord::ck},   {"source", &EpwRecord::source},
    };
    for (const Field& f : kFields) {
        if (key == QLatin1String(f.key))
            return &(record.*(f.member));
    }
    return nullptr;
}

// The ".epw" text inside a ZIP-wrapped file.
std::optional<QByteArray> unwrapZip(QByteArray data, QString* error)
{
    // Some downloads arrive with line feeds appended after the archive.
    while (data.endsWith('\n'))
        data.chop(1);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    ZipReader reader(std::move(buffer));
    if (!reader.ok()) {
        fail(error, QStringLiteral("EPW .zip flavour: archive unreadable"));
        return std::nullopt;
    }
    QString entry;
    for (const QString& name : reader.entryNames()) {
        if (name.toLower().endsWith(QLatin1String(".epw"))) {
            entry = name;
            break;
        }
    }
    if (entry.isEmpty()) {
        fail(error, QStringLiteral("EPW .zip flavour: no .epw entry inside archive"));
        return std::nullopt;
    }
    const qint64 declared = reader.index().value(entry).uncompressedSize;
    // The limit is inclusive: an entry of 65536 bytes passes and one of 65537 is refused. The
    // shift in the message turns the limit into 64 KiB.
    if (declared > kMaxEpwBytes) {
        fail(error,
             QStringLiteral("EPW .zip entry %1 inflates to %2 bytes, over the %3 KiB limit")
                 .arg(entry)
                 .arg(declared)
                 .arg(kMaxEpwBytes >> 10));
        return std::nullopt;
    }
    QString readError;
    const QByteArray bytes = reader.read(entry, &readError);
    // An entry without content ends here too, so parseEpw() is not given an empty text from an
    // archive.
    if (bytes.isEmpty()) {
        fail(error, QStringLiteral("EPW .zip extract failed for %1: %2").arg(entry, readError));
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<EpwRecord> parseEpw(const QString& text, QString* error)
{
    if (text.isEmpty())
        return fail(error, QStringLiteral("EPW file is empty"));
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    const QStringList lines = text.split(lineBreak);
    if (lines.isEmpty())
        return fail(error, QStringLiteral("EPW file has no lines"));

    const QString first = lines.first().trimmed();
    // Requiring digits throughout refuses a sign or inner space, as in "+12" or "1 2", before the
    // conversion is tried.
    const bool allDigits =
        !first.isEmpty() && std::all_of(first.cbegin(), first.cend(), [](QChar c) { return c.isDigit(); });
    if (!allDigits)
        return fail(error, QStringLiteral("EPW line 1 is not a numeric partID (got '%1')").arg(first.left(64)));
    bool ok = false;
    const qulonglong value = first.toULongLong(&ok, 10);
    // "0" fails the lower bound and 4294967296 the upper one, while a number too long for 64 bits
    // clears ok. "00042" passes as 42, but the record keeps the text as written.
    if (!ok || value < 1 || value > 4294967295ULL)
        return fail(error, QStringLiteral("EPW partID '%1' out of u32 range").arg(first));

    EpwRecord record;
    record.partId = first;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers a line without "=" (-1) and one that starts with it (0), neither of which has a
        // key.
        if (eq < 1)
            continue;
        // The split is at the first "=", so "source=a=b" stores "a=b". A later "source=" with
        // nothing after it overwrites that with an empty text.
        if (QString* field = fieldForKey(record, line.left(eq).trimmed()))
            *field = line.mid(eq + 1);
    }
    return record;
}

std::optional<EpwRecord> loadEpwFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(error, QStringLiteral("EPW file does not exist: %1").arg(path));
    // A pipe or device could block the read or never end.
    if (!info.isFile())
        return fail(error, QStringLiteral("EPW file is not a regular file: %1").arg(path));
    if (!info.isReadable())
        return fail(error, QStringLiteral("EPW file not readable: %1").arg(path));
    if (info.size() > kMaxEpwBytes)
        return fail(error, QStringLiteral("EPW file is larger than %1 KiB: %2").arg(kMaxEpwBytes >> 10).arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("EPW file open failed: %1").arg(path));
    // The file may have grown since it was measured.
    QByteArray data = readAtMost(&file, kMaxEpwBytes);
    if (data.size() > kMaxEpwBytes)
        return fail(error, QStringLiteral("EPW file is larger than %1 KiB: %2").arg(kMaxEpwBytes >> 10).arg(path));
    if (data.isEmpty())
        return fail(error, QStringLiteral("EPW file is empty: %1").arg(path));
    // ZIP archives begin with these two letters, while a valid plain file begins with its numeric
    // id, so the two forms cannot be confused.
    if (data.size() >= 2 && data[0] == 'P' && data[1] == 'K') {
        const std::optional<QByteArray> text = unwrapZip(data, error);
        if (!text)
            return std::nullopt;
        return parseEpw(QString::fromUtf8(*text), error);
    }
    return parseEpw(QString::fromUtf8(data), error);
}

// The error text stays empty when a record was read, because the loader writes it only on failure.
EpwLoad loadEpw(const QString& path)
{
    EpwLoad load;
    load.record = loadEpwFile(path, &load.error);
    return load;
}
