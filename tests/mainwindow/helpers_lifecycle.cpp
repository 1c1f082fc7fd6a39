/*
 * Prepares project documents for the tests and reads back what the window made of them. Sample
 * sheets become a Project, which is written as an archive and opened through the window's own
 * openProject, while sheetNames and tabLabels report the session's side and the tab bar's side of
 * the result. StatusLog gathers status-bar messages for as long as it lives.
 */
#include "helpers_lifecycle.h"

#include "helpers_archive.h"
#include "mainwindow/mainwindow.h"
#include "session/projectarchive.h"

#include <QStatusBar>

Project makeNamedSheetsProject(const QStringList& names)
{
    Project project;
    for (int i = 0; i < names.size(); ++i)
        project.sheets.append(makeSampleSheet(names.at(i), i));
    // Loads by position, so it comes after the sheets are appended; with no names there is no
    // sheet 0.
    project.loadSheet(0);
    return project;
}

bool writeProjectArchive(const QString& path, const Project& project)
{
    // The archive gets a pointer to this copy, so the caller's const project is not handed to
    // save().
    Project copy = project;
    ProjectArchive archive;
    archive.project = &copy;
    archive.path = path;
    QString error;
    const bool ok = archive.save(&error);
    if (!ok)
        ADD_FAILURE() << "archive save failed: " << error.toStdString();
    return ok;
}

QString writeNetlistDocument(const QString& folder, const QString& stem, const SheetEntry& sheet)
{
    // Only these four fields are carried over; the sheet's name, for one, is not.
    Project doc;
    doc.components = sheet.components;
    doc.nets = sheet.nets;
    doc.bomMeta = sheet.bomMeta;
    doc.textAnnotations = sheet.textAnnotations;
    const QString netlist = folder + QLatin1Char('/') + stem + QStringLiteral(".netlist.json");
    QString error;
    if (!doc.saveNetlistJson(netlist, folder + QLatin1Char('/') + stem + QStringLiteral(".bom.csv"), &error))
        ADD_FAILURE() << "netlist save failed: " << error.toStdString();
    return netlist;
}

QString refdesList(const QList<Component>& components)
{
    QStringList refs;
    for (const Component& c : components)
        refs << c.refdes;
    return refs.join(QLatin1Char(','));
}

StatusLog::StatusLog(QStatusBar* bar)
{
    // An empty text means the message was cleared and is not logged. With the bar as context, the
    // connection also ends if the bar goes first.
    connection = QObject::connect(bar, &QStatusBar::messageChanged, bar, [this](const QString& text) {
        if (!text.isEmpty())
            messages.append(text);
    });
}

StatusLog::~StatusLog()
{
    QObject::disconnect(connection);
}

bool StatusLog::any(const QString& prefix) const
{
    for (const QString& m : messages) {
        if (m.startsWith(prefix))
            return true;
    }
    return false;
}

void ProjectWindowTest::SetUp()
{
    WindowTest::SetUp();
    ASSERT_TRUE(work.isValid());
    createWindow();
}

void ProjectWindowTest::TearDown()
{
    WindowTest::TearDown();
}

void ProjectWindowTest::openSheets(const QStringList& names, const QString& fileName)
{
    const QString file = path(fileName);
    ASSERT_TRUE(writeProjectArchive(file, makeNamedSheetsProject(names)));
    QString error;
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(window->openProject(file, &error)) << error.toStdString();
}

QStringList ProjectWindowTest::sheetNames() const
{
    QStringList names;
    // Before a document is open there is no project, and the list stays empty.
    if (window->session().project()) {
        for (const SheetEntry& sheet : window->session().project()->sheets)
            names << sheet.name;
    }
    return names;
}

QStringList ProjectWindowTest::tabLabels() const
{
    QStringList labels;
    for (int i = 0; i < window->sheetTabs()->count(); ++i)
        labels << window->sheetTabs()->tabText(i);
    return labels;
}
