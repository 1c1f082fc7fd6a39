// Netlist documents: loading one into the window, saving the working set, and the
// unsaved-changes prompt that saves through them (or through the archive when there is one).
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "mainwindow/mainwindow.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "session/projectarchive.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

namespace {

using NetlistDocumentTest = ProjectWindowTest;

// A sheet of three components with 2, 3 and 4 pins and five nets.
SheetEntry countedSheet()
{
    SheetEntry sheet;
    sheet.name = QStringLiteral("x");
    const int pinCounts[] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        Component c;
        c.refdes = QStringLiteral("U%1").arg(i + 1);
        c.cls = QStringLiteral("ic");
        c.xy = QPointF(127.0 * (i + 1), 254.0);
        for (int p = 0; p < pinCounts[i]; ++p) {
            ComponentPin pin;
            pin.number = QString::number(p + 1);
            pin.wireXy = QPointF(c.xy.x() + 25.4 * p, 300.0);
            c.pins.append(pin);
        }
        sheet.components.append(c);
    }
    for (int n = 0; n < 5; ++n) {
        Net net;
        net.name = QStringLiteral("NET%1").arg(n);
        net.userNamed = true;
        net.pins = {{QStringLiteral("U3"), QString::number(n % 4 + 1)}};
        sheet.nets.append(net);
    }
    return sheet;
}

TEST_F(NetlistDocumentTest, LoadReportsCountsAndMakesTheFirstSheet)
{
    const QString doc = writeNetlistDocument(work.path(), "counted", countedSheet());
    StatusLog status(window->statusBar());
    window->session().undoStack()->push(new FakeCommand(nullptr, 2));
    QString error;
    ASSERT_TRUE(window->loadNetlistFile(doc, &error)) << error.toStdString();
    EXPECT_EQ(status.count("Loaded 3 components, 5 nets, 9 pins"), 1);
    EXPECT_EQ(tabLabels(), QStringList({"Sheet1"}));
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    EXPECT_FALSE(window->session().project()->dirty);
    EXPECT_EQ(window->session().project()->netlistPath, QFileInfo(doc).absoluteFilePath());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvora - counted.netlist.json"));
}

TEST_F(NetlistDocumentTest, FailedLoadKeepsEverything)
{
    openSheets({"A", "B"});
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    Project* before = window->session().project();
    const QString components = refdesList(before->components);

    const struct
    {
        const char* file;
        QByteArray bytes;
    } rows[] = {
        {"missing.netlist.json", QByteArray()},
        {"array.netlist.json", "[1, 2, 3]"},
        {"broken.netlist.json", "{\"components\": ["},
        // A project archive is not a netlist document.
        {"p.scprj", QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        if (!row.bytes.isEmpty()) {
            ASSERT_TRUE(writeFileBytes(path(row.file), row.bytes));
        }
        QString error;
        EXPECT_FALSE(window->loadNetlistFile(path(row.file), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(window->session().project(), before);
        EXPECT_EQ(refdesList(window->session().project()->components), components);
        EXPECT_EQ(tabLabels(), QStringList({"A", "B"}));
        EXPECT_EQ(window->session().undoStack()->count(), 1);
        EXPECT_EQ(window->session().projectPath(), path("p.scprj"));
    }
}

TEST_F(NetlistDocumentTest, LoadingADocumentLeavesTheArchiveAlone)
{
    openSheets({"A", "B"});
    const QByteArray archive = readFileBytes(path("p.scprj"));
    const QString doc = writeNetlistDocument(work.path(), "other", makeSampleSheet("z", 4));
    ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
    EXPECT_TRUE(window->session().projectPath().isEmpty());
    EXPECT_EQ(window->sidecarDirectory(), work.path());

    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    window->onAutoSaveTimerFired();
    QString errors;
    EXPECT_TRUE(window->flushToDisk(&errors)) << errors.toStdString();
    EXPECT_EQ(readFileBytes(path("p.scprj")), archive);
}

TEST_F(NetlistDocumentTest, SaveAsAddsTheSuffixOnlyWhenMissing)
{
    openSheets({"A", "B"});
    window->sheetTabs()->setCurrentIndex(1);
    const struct
    {
        const char* chosen;
        const char* netlist;
        const char* bom;
    } rows[] = {
        {"board", "board.netlist.json", "board.bom.csv"},
        {"UPPER.JSON", "UPPER.JSON", "UPPER.bom.csv"},
        {"amp.netlist.json", "amp.netlist.json", "amp.bom.csv"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chosen);
        window->markDirectEdit();
        DialogAnswerer answers;
        answers.then(DialogAnswerer::chooseFile(path(row.chosen)));
        StatusLog status(window->statusBar());
        window->onFileSaveAs();
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.seen().value(0).startsWith("Save netlist JSON: "));
        EXPECT_TRUE(QFileInfo::exists(path(row.netlist)));
        EXPECT_TRUE(QFileInfo::exists(path(row.bom)));
        EXPECT_EQ(window->session().project()->netlistPath, path(row.netlist));
        EXPECT_EQ(window->session().project()->bomCsvPath, path(row.bom));
        EXPECT_FALSE(window->session().project()->dirty);
        EXPECT_EQ(status.count(QStringLiteral("Saved to ") + path(row.netlist)), 1);

        // Only the active sheet is in the file; the other stays in memory.
        Project reread;
        QString error;
        ASSERT_TRUE(loadNetlistJson(path(row.netlist), reread, &error)) << error.toStdString();
        EXPECT_EQ(refdesList(reread.components), refdesList(window->session().project()->components));
        EXPECT_EQ(window->session().project()->sheets.size(), 2);
    }
}

TEST_F(NetlistDocumentTest, SaveWithoutProjectReportsNothingToSave)
{
    StatusLog status(window->statusBar());
    window->onFileSave();
    // The bar reports a change of message only.
    window->statusBar()->clearMessage();
    window->onFileSaveAs();
    EXPECT_EQ(status.count("Nothing to save"), 2);
    QString error;
    EXPECT_FALSE(window->saveNetlistTo(path("x.netlist.json"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("No project loaded."));
}

// The unsaved-changes prompt of creating, opening and closing projects.
TEST_F(NetlistDocumentTest, PromptSavesTheArchiveOfATitledProject)
{
    openSheets({"A", "B"});
    window->sheetTabs()->setCurrentIndex(1);
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    const QPointF moved = window->session().project()->components.first().xy;

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Save));
    EXPECT_TRUE(window->maybeSaveChanges());
    EXPECT_EQ(answers.seen(),
              QStringList({"Unsaved changes: The project has unsaved changes. "
                           "Save before continuing?"}));
    EXPECT_FALSE(window->session().project()->dirty);
    // Every sheet is in the archive, the edited one with its edit; no netlist file was asked for.
    Project reread;
    ASSERT_TRUE(ProjectArchive::open(path("p.scprj"), &reread, nullptr, nullptr));
    ASSERT_EQ(reread.sheets.size(), 2);
    EXPECT_NEAR(reread.sheets.at(1).components.first().xy.x(), moved.x(), 1e-6);
    EXPECT_TRUE(QDir(work.path()).entryList({"*.json"}).isEmpty());
}

TEST_F(NetlistDocumentTest, PromptAnswers)
{
    const QString doc = writeNetlistDocument(work.path(), "board", makeSampleSheet("x", 0));
    ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
    const QByteArray saved = readFileBytes(doc);

    // Not dirty: no question at all, even with an undo stack away from its clean index.
    {
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
        window->session().project()->dirty = false;
        EXPECT_TRUE(window->maybeSaveChanges());
        EXPECT_EQ(answers.pending(), 1);
        window->session().undoStack()->setClean();
    }
    const struct
    {
        QMessageBox::StandardButton answer;
        bool result;
        bool written;
    } rows[] = {
        {QMessageBox::Cancel, false, false},
        {QMessageBox::Discard, true, false},
        {QMessageBox::Save, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.answer));
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
        ASSERT_TRUE(window->session().project()->dirty);
        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(row.answer));
        EXPECT_EQ(window->maybeSaveChanges(), row.result);
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(readFileBytes(doc) != saved, row.written);
        EXPECT_EQ(window->session().project()->dirty, !row.written);
    }
}

TEST_F(NetlistDocumentTest, PromptOnAnUntitledDocumentAsksForANetlistFile)
{
    openSheets({"A"});
    window->onProjectClose();
    // An archive opened and then closed leaves an untitled document once a new one is made.
    auto doc = std::make_unique<Project>();
    doc->components = makeSampleSheet("x", 0).components;
    window->session().adopt(std::move(doc));
    window->markDirectEdit();

    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Save)).then(DialogAnswerer::chooseFile(path("saved")));
    EXPECT_TRUE(window->maybeSaveChanges());
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen().at(1).startsWith("Save netlist JSON: "));
    EXPECT_TRUE(QFileInfo::exists(path("saved.netlist.json")));

    // Cancelling the file dialog leaves the document dirty, and the caller must stop.
    window->markDirectEdit();
    answers.then(DialogAnswerer::clickButton(QMessageBox::Save)).then(DialogAnswerer::cancel());
    window->session().project()->netlistPath.clear();
    EXPECT_FALSE(window->maybeSaveChanges());
}

TEST_F(NetlistDocumentTest, FileNewDropsTheDocument)
{
    openSheets({"A", "B"});
    StatusLog status(window->statusBar());
    window->onFileNew();
    EXPECT_EQ(window->session().project(), nullptr);
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    EXPECT_EQ(status.count("New project"), 1);
    // The project file path and the tabs are left as they were.
    EXPECT_EQ(window->session().projectPath(), path("p.scprj"));
    EXPECT_EQ(tabLabels(), QStringList({"A", "B"}));
}

} // namespace
