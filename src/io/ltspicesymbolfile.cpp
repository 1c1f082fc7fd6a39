#include "io/ltspicesymbolfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>

#include "io/ltspiceascimporter.h"
#include "io/ltspicetext.h"
#include "model/inputfile.h"

namespace {

// Far past any symbol LTspice draws; a larger offset is a broken line, not a pin.
constexpr double kMaxPinOffset = 1e6;

// A folder holding more symbol files than this is read no further: the drawing's own symbols
// are a handful, and listing stops instead of walking a huge folder.
constexpr int kMaxListedFiles = 100'000;

bool readOffset(const QString& token, double* value)
{
    bool ok = false;
    const double v = readLtspiceNumber(token, &ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > kMaxPinOffset)
        return false;
    *value = v;
    return true;
}

} // namespace

bool readLtspiceSymbolFile(const QString& path, LtspiceSymbolFile* symbol, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("not a regular file"));
    if (info.size() > kMaxLtspiceSymbolFileBytes)
        return fail(QStringLiteral("larger than %1 KiB").arg(kMaxLtspiceSymbolFileBytes >> 10));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The size is checked again on what is read: the file may have grown since.
    const QByteArray bytes = readAtMost(&file, kMaxLtspiceSymbolFileBytes);
    if (bytes.size() > kMaxLtspiceSymbolFileBytes)
        return fail(QStringLiteral("larger than %1 KiB").arg(kMaxLtspiceSymbolFileBytes >> 10));
    const QString text = decodeLtspiceText(bytes);

    LtspiceSymbolFile read;
    QStringList orders;       // by pin, the SpiceOrder text as given
    bool lastPinRead = false; // PINATTR lines belong to the PIN line before them
    forEachLtspiceLine(text, [&](QStringView line, int) {
        const QStringList tokens = tokenizeAscLine(line);
        if (tokens.isEmpty())
            return true;
        const QString op = tokens.first().toUpper();
        if (op == QLatin1String("PIN")) {
            LtspiceSymbolFile::Pin pin;
            double x = 0.0;
            double y = 0.0;
            lastPinRead = tokens.size() >= 3 && readOffset(tokens.at(1), &x) && readOffset(tokens.at(2), &y);
            if (lastPinRead) {
                pin.at = QPointF(x, y);
                read.pins.append(pin);
                orders.append(QString());
            }
        } else if (op == QLatin1String("PINATTR") && lastPinRead && tokens.size() >= 2) {
            const QString value = tokens.mid(2).join(QLatin1Char(' '));
            if (tokens.at(1).compare(QLatin1String("PinName"), Qt::CaseInsensitive) == 0)
                read.pins.last().name = value;
            else if (tokens.at(1).compare(QLatin1String("SpiceOrder"), Qt::CaseInsensitive) == 0)
                orders.last() = value.trimmed();
        } else if (op == QLatin1String("SYMATTR") && tokens.size() >= 2) {
            const QString value = tokens.mid(2).join(QLatin1Char(' '));
            if (tokens.at(1).compare(QLatin1String("Prefix"), Qt::CaseInsensitive) == 0)
                read.prefix = value;
            else if (tokens.at(1).compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0)
                read.value = value;
        }
        return true;
    });

    // SpiceOrder numbers the pins when every pin has a distinct one; else their place does.
    QSet<QString> seen;
    bool ordered = true;
    for (const QString& order : std::as_const(orders)) {
        bool ok = false;
        const int n = order.toInt(&ok);
        if (!ok || n < 1 || seen.contains(QString::number(n))) {
            ordered = false;
            break;
        }
        seen.insert(QString::number(n));
    }
    for (qsizetype i = 0; i < read.pins.size(); ++i) {
        LtspiceSymbolFile::Pin& pin = read.pins[i];
        pin.number = ordered ? QString::number(orders.at(i).toInt()) : QString::number(i + 1);
        if (pin.name.isEmpty())
            pin.name = pin.number;
    }
    *symbol = std::move(read);
    return true;
}

LtspiceSymbolFolder::LtspiceSymbolFolder(const QString& drawingPath)
{
    if (!drawingPath.isEmpty())
        m_folder = QFileInfo(QFileInfo(drawingPath).absolutePath()).canonicalFilePath();
}

void LtspiceSymbolFolder::listFolder()
{
    m_listed = true;
    if (m_folder.isEmpty())
        return;
    // Devices and pipes are listed too, so that one standing under a wanted name is named as
    // refused rather than passed over in silence.
    QDirIterator it(m_folder, {QStringLiteral("*.asy")}, QDir::Files | QDir::System | QDir::Hidden);
    for (int listed = 0; it.hasNext() && listed < kMaxListedFiles; ++listed) {
        const QString path = it.next();
        const QString key = it.fileInfo().completeBaseName().toCaseFolded();
        // Two files differing only in letter case: the first listed stands, as on Windows only
        // one of them could.
        if (!m_files.contains(key))
            m_files.insert(key, path);
    }
}

const LtspiceSymbolFile* LtspiceSymbolFolder::find(const QString& symbolName)
{
    const QString key = ltspiceSymbolBaseName(symbolName).toCaseFolded();
    if (const auto it = m_read.constFind(key); it != m_read.cend())
        return it.value().get();
    if (!m_listed)
        listFolder();
    std::shared_ptr<LtspiceSymbolFile> symbol;
    if (const auto file = m_files.constFind(key); file != m_files.cend()) {
        const QString path = file.value();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        QString reason;
        const QString inside = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
        if (resolved.isEmpty() || !resolved.startsWith(inside)) {
            reason = QStringLiteral("leads outside the drawing's folder");
        } else {
            symbol = std::make_shared<LtspiceSymbolFile>();
            if (!readLtspiceSymbolFile(path, symbol.get(), &reason))
                symbol.reset();
        }
        if (!symbol)
            m_refused.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    m_read.insert(key, symbol);
    return symbol.get();
}
