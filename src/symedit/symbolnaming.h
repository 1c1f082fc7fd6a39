#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Names of new symbols: what a symbol name may hold, and asking the user for one that the
// target library does not use yet.
namespace symedit {

// Why `name` (trimmed) cannot name a symbol in a library; empty when it can. A name becomes
// the part of a lib id after ":" and a quoted string of the library file.
QString symbolNameProblem(const QString& name);

// The names of the symbols in the library at `path`; empty when there is no such file or it
// cannot be read.
QStringList symbolNamesInFile(const QString& path);

// `name` when `taken` lacks it, else the first of "name_2", "name_3" ... that it lacks.
QString unusedSymbolName(const QString& name, const QStringList& taken);

// Asks, in an input box titled `title` with `prompt`, for a name that is valid and not used in
// the library at `libraryFile`, proposing an unused form of `proposal`; a refused name is
// explained and asked again. False when the user cancelled.
bool askSymbolName(QWidget* parent, const QString& title, const QString& prompt, const QString& proposal,
                   const QString& libraryFile, QString* name);

} // namespace symedit
