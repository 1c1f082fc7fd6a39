#include "symedit/symbolnaming.h"

#include "symbols/symboldef.h"
#include "symbols/symbolreader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace symedit {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SymbolNaming", text);
}

} // namespace

QString symbolNameProblem(const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return tr("Enter a name for the symbol.");
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('"') ||
            c.category() == QChar::Other_Control)
            return tr("A symbol name cannot hold \":\", \"/\", \"\\\", quotes or control characters.");
    }
    if (text.size() > 200)
        return tr("A symbol name is at most 200 characters long.");
    return QString();
}

QStringList symbolNamesInFile(const QString& path)
{
    QStringList names;
    if (!QFileInfo(path).isFile())
        return names;
    SymbolMap symbols;
    if (!parseSymbolLibraryFile(path, symbols, nullptr))
        return names;
    for (const SymbolDef& symbol : std::as_const(symbols))
        names.append(symbol.name);
    return names;
}

QString unusedSymbolName(const QString& name, const QStringList& taken)
{
    if (!taken.contains(name))
        return name;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1_%2").arg(name).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

bool askSymbolName(QWidget* parent, const QString& title, const QString& prompt, const QString& proposal,
                   const QString& libraryFile, QString* name)
{
    const QStringList taken = symbolNamesInFile(libraryFile);
    const QString start = proposal.trimmed().isEmpty() ? QStringLiteral("Symbol") : proposal.trimmed();
    QString text = symbolNameProblem(start).isEmpty() ? unusedSymbolName(start, taken) : QString();
    for (;;) {
        bool accepted = false;
        text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, text, &accepted).trimmed();
        if (!accepted)
            return false;
        QString problem = symbolNameProblem(text);
        if (problem.isEmpty() && taken.contains(text))
            problem = tr("%1 already holds a symbol named \"%2\". Choose another name.")
                          .arg(QFileInfo(libraryFile).completeBaseName(), text);
        if (problem.isEmpty()) {
            if (name)
                *name = text;
            return true;
        }
        QMessageBox::warning(parent, title, problem);
    }
}

} // namespace symedit
