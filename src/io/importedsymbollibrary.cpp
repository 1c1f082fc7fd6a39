#include "io/kicadschimporter.h"

#include <QFile>
#include <QTemporaryDir>

#include "model/atomicwrite.h"
#include "model/libid.h"
#include "model/temporaryfolders.h"
#include "symbols/snode.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolwriter.h"

namespace KicadSchImporter {

namespace {

const QLatin1String kFolderPrefix("kelvora-symbols-");

void appendText(const SNode& node, QString& out)
{
    switch (node.kind) {
    case SNode::Atom:
        out += node.text;
        break;
    case SNode::String:
        out += SymbolWriter::quoted(node.text);
        break;
    default:
        out += QLatin1Char('(');
        for (qsizetype i = 0; i < node.children.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(' ');
            appendText(node.children.at(i), out);
        }
        out += QLatin1Char(')');
        break;
    }
}

} // namespace

QString sexprText(const SNode& node)
{
    QString out;
    appendText(node, out);
    return out;
}

QString reemitSymbolBareName(const SNode& symbol, const QString& bareName)
{
    if (symbol.children.size() <= 1)
        return sexprText(symbol);
    QString out = QStringLiteral("(");
    for (qsizetype i = 0; i < symbol.children.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        if (i == 1)
            out += SymbolWriter::quoted(bareName);
        else
            appendText(symbol.children.at(i), out);
    }
    out += QLatin1Char(')');
    return out;
}

bool writeImportedSymbolLibrary(const SNode& libSymbols, SymbolLibrary* library, QString* error)
{
    if (!library)
        return true;
    QStringList nicknames; // in order of first appearance
    QHash<QString, QStringList> groups;
    for (const SNode* symbol : libSymbols.findAll("symbol")) {
        const SNode* nameNode = symbol->child(1);
        if (!nameNode || nameNode->text.isEmpty())
            continue;
        const LibId id = LibId::parse(nameNode->text);
        const QString nickname = id.hasNickname() ? id.nickname() : kImportedNickname;
        const QString& bare = id.name();
        if (!groups.contains(nickname))
            nicknames.append(nickname);
        groups[nickname].append(reemitSymbolBareName(*symbol, bare));
    }
    if (nicknames.isEmpty())
        return true;

    QTemporaryDir folder(privateTemporaryFolderTemplate(kFolderPrefix));
    if (!folder.isValid())
        return true;
    QList<std::pair<QString, SymbolDef>> read; // lib id, symbol
    for (int i = 0; i < nicknames.size(); ++i) {
        const QString& nickname = nicknames.at(i);
        QString text = QStringLiteral("(kicad_symbol_lib (version 20231120) (generator \"kelvora\")\n");
        for (const QString& symbol : groups.value(nickname))
            text += QLatin1Char('\t') + symbol + QLatin1Char('\n');
        text += QStringLiteral(")\n");

        // The nickname comes from the file being read: it names the symbols, never a path.
        const QString path = folder.filePath(QStringLiteral("lib%1.kicad_sym").arg(i + 1));
        if (!saveBytesAtomically(
                path, text.toUtf8(), [](SaveStep, const QString&) { return QString(); }, nullptr))
            continue;
        SymbolLibrary loaded;
        QString loadError;
        if (!loaded.loadFile(path, &loadError)) {
            // The working file's name means nothing to the user; the library's nickname does.
            if (loadError.startsWith(path + QStringLiteral(": ")))
                loadError = loadError.mid(path.size() + 2);
            if (error)
                *error = QStringLiteral("embedded symbols of \"%1\": %2").arg(nickname, loadError);
            return false;
        }
        for (auto it = loaded.symbols().constBegin(); it != loaded.symbols().constEnd(); ++it)
            read.append({LibId(nickname, LibId::parse(it.key()).name()).format(), it.value()});
    }
    for (const auto& [libId, symbol] : std::as_const(read))
        library->insert(libId, symbol);
    return true;
}

int removeLeftoverImportedSymbolFolders()
{
    return removeLeftoverTemporaryFolders(kFolderPrefix,
                                          {QStringLiteral("lib*.kicad_sym"), QStringLiteral("lib*.kicad_sym.*")});
}

} // namespace KicadSchImporter
