#pragma once

// Fixtures of the project-file tests: documents on disk, a window with a document open, and a
// record of the status-bar messages.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "helpers_window.h"
#include "model/project.h"

class QStatusBar;

// Sheets built by makeSampleSheet, one per name (variant = position), the first loaded.
Project makeNamedSheetsProject(const QStringList& names);

// Writes the project's sheets as a ".scprj" archive with a default view state.
bool writeProjectArchive(const QString& path, const Project& project);

// Writes one sheet as "<folder>/<stem>.netlist.json" with its BOM CSV; returns the path.
QString writeNetlistDocument(const QString& folder, const QString& stem, const SheetEntry& sheet);

// The references of the components, joined by ",".
QString refdesList(const QList<Component>& components);

// Every message the status bar showed while this lives.
class StatusLog
{
public:
    explicit StatusLog(QStatusBar* bar);
    ~StatusLog();
    int count(const QString& message) const { return int(messages.count(message)); }
    bool any(const QString& prefix) const;
    QStringList messages;

private:
    QMetaObject::Connection connection;
};

// A window on isolated settings with a scratch folder for documents.
class ProjectWindowTest : public WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return work.filePath(name); }
    // Writes an archive of sheets with these names and opens it in the window.
    void openSheets(const QStringList& names, const QString& fileName = QStringLiteral("p.scprj"));
    // Names of the window's sheets, in order.
    QStringList sheetNames() const;
    // Labels of the sheet tabs, in order.
    QStringList tabLabels() const;

    QTemporaryDir work;
};
