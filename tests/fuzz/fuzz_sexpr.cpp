// Feeds arbitrary bytes to the S-expression reader and the .kicad_sym reader, and checks that
// the symbol-by-symbol library reader agrees with reading the whole tree.
#include "symbols/snode.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString& libraryPath()
{
    static const QString path = [] {
        const QString p =
            QDir::temp().filePath(QStringLiteral("fuzz_sexpr_%1.kicad_sym").arg(QCoreApplication::applicationPid()));
        std::atexit([] { QFile::remove(libraryPath()); });
        return p;
    }();
    return path;
}

// Where the writer's text of what was read goes, to be read once more.
const QString& rewrittenPath()
{
    static const QString path = [] {
        const QString p = QDir::temp().filePath(
            QStringLiteral("fuzz_sexpr_%1_rewritten.kicad_sym").arg(QCoreApplication::applicationPid()));
        std::atexit([] { QFile::remove(rewrittenPath()); });
        return p;
    }();
    return path;
}

// A folder holding one library, loaded as the program loads a folder. It goes with the process.
const QString& folderLibraryPath()
{
    struct Folder
    {
        QString path =
            QDir::temp().filePath(QStringLiteral("fuzz_sexpr_%1_folder").arg(QCoreApplication::applicationPid()));
        Folder() { QDir().mkpath(path); }
        ~Folder() { QDir(path).removeRecursively(); }
    };
    static const Folder folder;
    static const QString file = QDir(folder.path).filePath(QStringLiteral("Lib.kicad_sym"));
    return file;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

[[noreturn]] void mismatch(const char* what, const QString& detail)
{
    std::fprintf(stderr, "fuzz_sexpr: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

void walk(const SNode& node, int depth)
{
    node.head();
    node.child(0);
    node.child(node.children.size());
    hasHideAtom(node);
    if (depth < 64) {
        for (const SNode& c : node.children)
            walk(c, depth + 1);
    }
}

// The flat tokens of the same text hold the same tree.
void sameTree(const SNode& node, const SexprNode& flat, int depth)
{
    if (node.kind != flat.kind() || (!flat.isList() && node.text != flat.text()) || node.children.size() != flat.size())
        mismatch("flat tokens differ from the tree", node.text);
    if (flat.isList()) {
        readSymbolHidden(flat);
        readSymbolStroke(flat);
        readSymbolFill(flat);
    }
    if (depth < 64) {
        auto it = flat.begin();
        for (const SNode& c : node.children) {
            sameTree(c, *it, depth + 1);
            ++it;
        }
    }
}

void query(const SymbolDef& s)
{
    s.boundingRect();
    s.boundingRectForUnit(1, 1);
    s.boundingRectForUnit(2, 2);
    s.unitPins(1, 1);
    s.hasUnitGraphics();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    SNode root;
    QString treeError;
    const bool parsed = SNode::parseUtf8(bytes, root, &treeError);
    walk(root, 0);

    // The same text through UTF-16.
    SNode again;
    QString error16;
    SNode::parse(QString::fromUtf8(bytes), again, &error16);

    // The flat tokens, and the element readers on them.
    SexprTokens tokens;
    QString flatError;
    if (parseSexprTokens(bytes, tokens, &flatError) != parsed || flatError != treeError)
        mismatch("flat tokens parse differently", flatError + " / " + treeError);
    if (parsed) {
        const SexprNode flatRoot(tokens, 0);
        sameTree(root, flatRoot, 0);
        for (const SexprNode lib : flatRoot) {
            if (!lib.isList() || lib.size() == 0 || lib.at(0).isList() || lib.at(0).bytes() != "kicad_symbol_lib")
                continue;
            for (const SexprNode sym : lib) {
                if (!sym.isList() || sym.size() == 0 || sym.at(0).isList() || sym.at(0).bytes() != "symbol")
                    continue;
                SymbolDef def;
                QString extendsName;
                readSymbol(sym, def, extendsName);
                query(def);
            }
        }
    }

    // The file reader, which reads symbol by symbol, must agree with the whole tree.
    if (!writeFile(libraryPath(), bytes))
        return 0;
    SNode fileRoot;
    QString fileTreeError;
    const bool fileParsed = SNode::parseFile(libraryPath(), fileRoot, &fileTreeError);
    SymbolMap map;
    QString error;
    const bool read = parseSymbolLibraryFile(libraryPath(), map, &error);
    const SNode* lib = fileParsed ? fileRoot.find("kicad_symbol_lib") : nullptr;
    // A library whose tree parses may still be refused for a number that cannot be taken (NaN,
    // infinity, out of range, a negative size), which the error then names.
    const bool numberRefused = !read && lib &&
        (error.contains(QLatin1String("is not a finite number")) || error.contains(QLatin1String("is out of range")) ||
         error.contains(QLatin1String("is negative")));
    if (read != (lib != nullptr) && !numberRefused)
        mismatch("library read disagrees with the tree", error + " / " + fileTreeError);
    if (!fileParsed && error != libraryPath() + QStringLiteral(": ") + fileTreeError)
        mismatch("different parse messages", error + " / " + fileTreeError);
    if (lib && !numberRefused) {
        QSet<QString> names;
        for (const SNode* sym : lib->findAll("symbol")) {
            if (sym->children.size() >= 2)
                names.insert(sym->child(1)->kind == SNode::List ? QString() : sym->child(1)->text);
            else
                names.insert(QString());
        }
        if (map.size() != names.size())
            mismatch("symbol count differs", QString::number(map.size()) + " / " + QString::number(names.size()));
    }
    for (const SymbolDef& s : map)
        query(s);

    // A folder load cuts a large library into runs at guessed symbol starts and checks each cut;
    // with runs of a few bytes every cut is tried, and the outcome must be one pass's.
    if (!writeFile(folderLibraryPath(), bytes))
        return 0;
    SymbolMap single;
    QString singleError;
    const bool singleRead = parseSymbolLibraryFile(folderLibraryPath(), single, &singleError);
    SymbolMap runs;
    QString runsError;
    const bool runsRead =
        loadSymbolDirectory(QFileInfo(folderLibraryPath()).path(), runs, &runsError, SymbolLoadSizes{0, 48});
    if (runsRead != singleRead || runsError != singleError)
        mismatch("a load in runs disagrees with one pass", runsError + " / " + singleError);
    if (runs.keys() != single.keys())
        mismatch("a load in runs read other symbols", QString::number(runs.size()));
    for (auto a = single.cbegin(); a != single.cend(); ++a) {
        const SymbolDef& b = runs[a.key()];
        if (SymbolWriter::symbolText(*a, QStringLiteral("Lib")) != SymbolWriter::symbolText(b, QStringLiteral("Lib")) ||
            a->sourceFile != b.sourceFile || a->pinNameOffset != b.pinNameOffset ||
            a->pinNamesHidden != b.pinNamesHidden || a->pinNumbersHidden != b.pinNumbersHidden)
            mismatch("a load in runs read a symbol differently", a.key());
    }

    // Whatever was read, the writer's text of it reads back with the same symbols, pins and
    // shapes: nothing a file holds can break the library the program writes.
    if (read && !map.isEmpty()) {
        if (!writeFile(rewrittenPath(), SymbolWriter::libraryText(map, QStringLiteral("Lib")).toUtf8()))
            return 0;
        SymbolMap back;
        QString backError;
        if (!parseSymbolLibraryFile(rewrittenPath(), back, &backError))
            mismatch("written library does not read back", backError);
        if (back.size() != map.size())
            mismatch("written library lost symbols", QString::number(back.size()));
        auto b = back.cbegin();
        for (auto a = map.cbegin(); a != map.cend(); ++a, ++b) {
            if (a->pins.size() != b->pins.size() || a->primitives.size() != b->primitives.size())
                mismatch("written symbol lost pins or shapes", a->name);
        }
    }
    return 0;
}
