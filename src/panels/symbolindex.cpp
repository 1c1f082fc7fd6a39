#include "symbolindex.h"

#include "model/outofmemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDelimiter(char c)
{
    return isSpace(c) || c == '(' || c == ')' || c == '"';
}

constexpr auto structural = [] {
    std::array<bool, 256> table{};
    table['('] = table[')'] = table['"'] = true;
    return table;
}();

// One pass over a library's bytes that tracks only the nesting depth. Symbols are the lists
// "symbol" at depth 2 under the root; their properties, sub-symbols and "extends" sit at
// depth 3. Everything deeper is stepped over byte by byte.
class IndexScanner
{
public:
    IndexScanner(const char* data, qsizetype size)
        : p(data)
        , end(data + size)
    { }

    bool scan(IndexedSymbolLibrary& library, QString* error);

private:
    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    // The bytes of a bare head, or of a quoted one taken raw; empty when a list follows.
    QByteArrayView readHead();
    // An atom or a decoded string; false (nothing consumed but blanks) before a list or ")".
    bool readValue(QString& out);
    bool skipString(); // at the opening quote; false when it never closes
    // Name and value as the library reader takes them, "private" marker (KiCad 9) included.
    void readProperty(IndexedSymbol& symbol);

    const char* p;
    const char* end;
};

QByteArrayView IndexScanner::readHead()
{
    skipSpace();
    if (p < end && *p == '"') {
        const char* begin = ++p;
        while (p < end && *p != '"')
            p += (*p == '\\' && p + 1 < end) ? 2 : 1;
        const QByteArrayView head(begin, p - begin);
        if (p < end)
            ++p;
        return head;
    }
    const char* begin = p;
    while (p < end && !isDelimiter(*p))
        ++p;
    return QByteArrayView(begin, p - begin);
}

bool IndexScanner::readValue(QString& out)
{
    skipSpace();
    if (p >= end || *p == '(' || *p == ')')
        return false;
    if (*p != '"') {
        const char* begin = p;
        while (p < end && !isDelimiter(*p))
            ++p;
        out = QString::fromUtf8(begin, p - begin);
        return true;
    }
    const char* begin = ++p;
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    if (p < end && *p == '"') {
        out = QString::fromUtf8(begin, p - begin);
        ++p;
        return true;
    }
    // The same escapes as the S-expression reader: \n, \r, \t, anything else itself.
    QByteArray decoded(begin, p - begin);
    for (; p < end && *p != '"'; ++p) {
        if (*p != '\\' || p + 1 == end) {
            decoded.append(*p);
            continue;
        }
        ++p;
        decoded.append(*p == 'n' ? '\n' : *p == 'r' ? '\r' : *p == 't' ? '\t' : *p);
    }
    if (p < end)
        ++p;
    out = QString::fromUtf8(decoded);
    return true;
}

void IndexScanner::readProperty(IndexedSymbol& symbol)
{
    QString values[3];
    bool bareFirst = false;
    int count = 0;
    for (; count < 3; ++count) {
        skipSpace();
        const bool bare = p < end && *p != '"';
        if (!readValue(values[count]))
            break;
        if (count == 0)
            bareFirst = bare;
    }
    skipSpace();
    const bool listFollows = p < end && *p == '(';
    // The reader skips a property with a single element.
    if (count + (listFollows ? 1 : 0) < 2)
        return;
    const bool marked = count == 3 && bareFirst && values[0] == QLatin1StringView("private");
    const QString& name = marked ? values[1] : values[0];
    const QString& value = marked ? values[2] : values[1];
    if (name == QLatin1StringView("Description") || name == QLatin1StringView("ki_description"))
        symbol.description = value;
    else if (name == QLatin1StringView("ki_keywords"))
        symbol.keywords = value;
    symbol.properties.insert(name, value);
}

bool IndexScanner::skipString()
{
    for (++p; p < end; ++p) {
        if (*p == '"') {
            ++p;
            return true;
        }
        if (*p == '\\' && p + 1 < end)
            ++p;
    }
    return false;
}

// "<name>_<unit>_<style>" gives the unit; 0 for any other name.
int unitOfSubSymbol(const QString& name)
{
    const qsizetype last = name.lastIndexOf(QLatin1Char('_'));
    if (last <= 0)
        return 0;
    const qsizetype previous = name.lastIndexOf(QLatin1Char('_'), last - 1);
    if (previous < 0)
        return 0;
    bool unitOk = false;
    bool styleOk = false;
    const int unit = QStringView(name).sliced(previous + 1, last - previous - 1).toInt(&unitOk);
    [[maybe_unused]] const int style = QStringView(name).sliced(last + 1).toInt(&styleOk);
    return unitOk && styleOk ? unit : 0;
}

bool IndexScanner::scan(IndexedSymbolLibrary& library, QString* error)
{
    int depth = 0;
    bool rootSeen = false;
    bool inRoot = false;
    qsizetype current = -1; // index in library.symbols of the symbol being read
    QHash<QString, qsizetype> byName;
    QHash<qsizetype, QString> extends;

    while (p < end) {
        // Only parentheses and strings change the structure; atoms and blanks are stepped over.
        while (p < end && !structural[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end)
            break;
        const char c = *p;
        if (c == '(') {
            ++p;
            ++depth;
            // Heads matter only down to a symbol's direct children.
            if (depth > 3 || (depth == 3 && current < 0))
                continue;
            const QByteArrayView head = readHead();
            if (depth == 1) {
                inRoot = !rootSeen && head == "kicad_symbol_lib";
                rootSeen = rootSeen || inRoot;
            } else if (depth == 2 && inRoot && head == "symbol") {
                IndexedSymbol symbol;
                readValue(symbol.name);
                const auto known = byName.constFind(symbol.name);
                if (known != byName.constEnd()) {
                    current = *known;
                    library.symbols[current] = symbol;
                    extends.remove(current);
                } else {
                    current = library.symbols.size();
                    byName.insert(symbol.name, current);
                    library.symbols.append(symbol);
                }
            } else if (depth == 3) {
                IndexedSymbol& symbol = library.symbols[current];
                QString first;
                if (head == "property") {
                    readProperty(symbol);
                } else if (head == "symbol" && readValue(first)) {
                    symbol.unitCount = std::max(symbol.unitCount, unitOfSubSymbol(first));
                } else if (head == "extends" && readValue(first)) {
                    extends.insert(current, first);
                }
            }
        } else if (c == ')') {
            if (depth == 0) {
                *error = QStringLiteral("unmatched ')'");
                return false;
            }
            ++p;
            --depth;
            if (depth < 2)
                current = -1;
            if (depth == 0)
                inRoot = false;
        } else if (!skipString()) {
            *error = QStringLiteral("unterminated string");
            return false;
        }
    }
    if (depth != 0) {
        *error = QStringLiteral("unexpected EOF inside list");
        return false;
    }
    if (!rootSeen) {
        *error = QStringLiteral("no (kicad_symbol_lib ...) root");
        return false;
    }

    // A derived symbol draws its parent's units and, lacking its own, shows its texts.
    for (auto it = extends.constBegin(); it != extends.constEnd(); ++it) {
        const auto parent = byName.constFind(it.value());
        if (parent == byName.constEnd() || *parent == it.key())
            continue;
        IndexedSymbol& child = library.symbols[it.key()];
        const IndexedSymbol& from = library.symbols[*parent];
        child.unitCount = std::max(child.unitCount, from.unitCount);
        if (child.description.isEmpty())
            child.description = from.description;
        if (child.keywords.isEmpty())
            child.keywords = from.keywords;
    }
    return true;
}

} // namespace

namespace {

// `buffer` is reused from file to file: one allocation for a whole folder instead of one (and
// its page faults) per library.
bool indexFile(const QString& path, IndexedSymbolLibrary& library, QString* error, QByteArray& buffer)
{
    const QFileInfo info(path);
    library = IndexedSymbolLibrary();
    library.nickname = info.completeBaseName();
    library.path = info.absoluteFilePath();

    QString message;
    QFile file(path);
    // A FIFO would block the open until a writer came.
    if (!info.isFile()) {
        message = QStringLiteral("not a regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        message = file.errorString();
    } else {
        buffer.resize(qsizetype(file.size()));
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read != buffer.size()) {
            message = QStringLiteral("short read");
        } else {
            IndexScanner scanner(buffer.constData(), buffer.size());
            if (scanner.scan(library, &message))
                return true;
        }
        library.symbols.clear();
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, message);
    return false;
}

} // namespace

bool indexSymbolLibraryFile(const QString& path, IndexedSymbolLibrary& library, QString* error)
{
    QByteArray buffer;
    return indexFile(path, library, error, buffer);
}

QList<IndexedSymbolLibrary> indexSymbolFolder(const QString& folder, const std::atomic<bool>* stop)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.kicad_sym")});
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Unsorted);
    QStringList names = dir.entryList();
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QString& name : std::as_const(names))
        paths.append(dir.filePath(name));

    // The files are independent: a few threads, each taking every n-th file with its own
    // buffer, cut the wait on a large installation; each result is written by one thread only.
    QList<IndexedSymbolLibrary> results(paths.size());
    QList<bool> indexed(paths.size(), false);
    // Raw pointers, taken before the threads start, so no thread can trigger a detach.
    IndexedSymbolLibrary* const out = results.data();
    bool* const ok = indexed.data();
    auto work = [&paths, out, ok, stop](qsizetype first, qsizetype step) {
        QByteArray buffer;
        for (qsizetype i = first; i < paths.size() && !(stop && stop->load(std::memory_order_relaxed)); i += step) {
            // A file too large for the memory left is not indexed; the others still are.
            if (ranOutOfMemory([&] { ok[i] = indexFile(paths.at(i), out[i], nullptr, buffer); })) {
                ok[i] = false;
                buffer = QByteArray();
            }
        }
    };
    const qsizetype threads = std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4);
    std::vector<std::unique_ptr<QThread>> workers;
    for (qsizetype t = 1; t < threads && t < paths.size(); ++t) {
        workers.emplace_back(QThread::create(work, t, threads));
        workers.back()->start();
    }
    work(0, workers.size() + 1);
    for (const auto& worker : workers)
        worker->wait();

    QList<IndexedSymbolLibrary> libraries;
    libraries.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (indexed[i])
            libraries.append(std::move(results[i]));
    }
    return libraries;
}

QStringList installedSymbolLibIds(const QStringList& folders)
{
    static QHash<QString, QStringList> listed;
    const QString key = folders.join(QLatin1Char('\n'));
    const auto found = listed.constFind(key);
    if (found != listed.constEnd())
        return found.value();
    QStringList libIds;
    for (const QString& folder : folders) {
        for (const IndexedSymbolLibrary& library : indexSymbolFolder(folder)) {
            for (const IndexedSymbol& symbol : library.symbols)
                libIds.append(library.nickname + QLatin1Char(':') + symbol.name);
        }
        if (!libIds.isEmpty())
            break;
    }
    listed.insert(key, libIds);
    return libIds;
}
