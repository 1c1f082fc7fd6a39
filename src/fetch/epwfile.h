#pragma once

#include <QString>

#include <optional>

// A ".epw" file of Component Search Engine: line 1 is the part id (1 to 4294967295, kept as
// written, leading zeros included); later lines "key=value" (key trimmed, value untrimmed, the
// later line winning). Only the keys below are read; unknown keys and other lines are ignored.
struct EpwRecord
{
    QString partId;
    QString mna; // manufacturer name
    QString mpn;
    QString pna; // part name
    QString w;
    QString pc;
    QString sym;
    QString fmt;
    QString ck;
    QString source;
};

// A real ".epw" file is well under a kilobyte; a file, or the entry of a ZIP-wrapped one, above
// this is refused before it is read or inflated.
inline constexpr qint64 kMaxEpwBytes = qint64(64) << 10;

// Reads the text; on failure returns nothing and fills error when it is not null.
std::optional<EpwRecord> parseEpw(const QString& text, QString* error = nullptr);

// Reads a file, plain or wrapped in a ZIP archive (first ".epw" entry, any letter case).
std::optional<EpwRecord> loadEpwFile(const QString& path, QString* error = nullptr);

// One reading of a file, kept so that the file is read and parsed once per fetch.
struct EpwLoad
{
    std::optional<EpwRecord> record;
    QString error; // the loader's error when there is no record
};
EpwLoad loadEpw(const QString& path);
