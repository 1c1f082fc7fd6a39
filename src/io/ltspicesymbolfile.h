#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// LTspice's symbol files (".asy"). A drawing names each part's symbol; LTspice takes a symbol
// file standing in the drawing's own folder before its own library, so a custom part's pins are
// those of the file beside the drawing.

// What a part takes from its symbol file: its pins in the order of the file's PIN lines, each
// where it sits in LTspice units from the symbol's origin (before the part is turned), named
// by its PinName and numbered by its SpiceOrder (else by its place among the PIN lines), and the
// attributes Prefix and Value.
struct LtspiceSymbolFile
{
    struct Pin
    {
        QPointF at;
        QString name;
        QString number;
    };
    QList<Pin> pins;
    QString prefix;
    QString value;
};

// A symbol file larger than this is no symbol: LTspice's largest are a few kilobytes.
inline constexpr qint64 kMaxLtspiceSymbolFileBytes = qint64(1) << 20;

// Reads one symbol file: false with `error` set (may be null) when the path is no regular file,
// is larger than kMaxLtspiceSymbolFileBytes or does not open. Lines it cannot read (a PIN
// whose position is not a number) are left out.
bool readLtspiceSymbolFile(const QString& path, LtspiceSymbolFile* symbol, QString* error);

// The symbol files of one drawing's folder, looked up by a SYMBOL name's last path element with
// letter case ignored (LTspice's files come from Windows), each read once. A file is taken only
// when it is a regular file that lies, with any link resolved, inside the folder.
class LtspiceSymbolFolder
{
public:
    // The folder of `drawingPath`; an empty path looks nowhere.
    explicit LtspiceSymbolFolder(const QString& drawingPath);

    // The symbol file for `symbolName`, or null when the folder has none (or it was refused).
    const LtspiceSymbolFile* find(const QString& symbolName);
    // The files that stand in the folder under a wanted name but could not be used, each as
    // "<file>: <reason>", in the order they were met.
    const QStringList& refused() const { return m_refused; }

private:
    void listFolder();

    QString m_folder; // canonical; empty when there is none
    bool m_listed = false;
    QHash<QString, QString> m_files; // case-folded base name -> path
    // Case-folded base name -> the file read, null when it was refused.
    QHash<QString, std::shared_ptr<const LtspiceSymbolFile>> m_read;
    QStringList m_refused;
};
