// Libraries of the KiCad installation (here a stand-in folder): a document's lib id whose
// nickname the configuration folder lacks is read from there and binds; no library operation of
// the window, the canvas or the writer ever changes such a file.
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "canvas/editlibrarypinnamecmd.h"
#include "canvas/schematicscene.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUndoStack>

#include <functional>

namespace {

// Opens a project whose only component takes its symbol from a library file in the installation
// folder, then checks how that file is found and that it stays as it was. The fixture copies the
// file in, remembers its bytes, creates the window and opens the project, so the tests start with
// the symbol already looked up. From there they cover binding and export, refused changes through
// the window, the undo stack and the writer, and a nickname that exists in both folders. Comparing
// bytes with the remembered content is what shows that nothing was written.
QByteArray bytesOf(const QString& path)
{
    // A file that can't be opened gives the same empty array as an empty file, so SetUp() asserts
    // that the remembered bytes aren't empty before any comparison relies on them.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SystemLibraryTest : public ProjectWindowTest
{
protected:
    // The library file is in place before the window is created and the project opened, so the
    // lookup finds it at whichever of the two steps it happens. A failed assertion here makes
    // googletest skip the test body.
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // The shipped Device library, installed under a nickname the configuration lacks.
        systemFile = isolated->systemSymbolFolder() + "/SysDevice.kicad_sym";
        ASSERT_TRUE(QFile::copy(isolated->applicationFolder() + "/config/symbols/Device.kicad_sym", systemFile));
        original = bytesOf(systemFile);
        ASSERT_FALSE(original.isEmpty());
        createWindow();

        Project project;
        SheetEntry sheet;
        sheet.name = "A";
        Component c;
        c.refdes = "R1";
        c.cls = "resistor";
        c.value = "10k";
        c.symbolRef = "SysDevice:R";
        c.xy = QPointF(254.0, 254.0);
        // Puts the wire ends above and below the centre: pin 1 at (254, 215.9) and pin 2 at (254,
        // 292.1).
        for (int i = 0; i < 2; ++i) {
            ComponentPin pin;
            pin.number = QString::number(i + 1);
            pin.wireXy = c.xy + QPointF(0.0, i == 0 ? -38.1 : 38.1);
            c.pins.append(pin);
        }
        sheet.components = {c};
        project.sheets = {sheet};
        project.loadSheet(0);
        ASSERT_TRUE(writeProjectArchive(path("p.scprj"), project));
        QString error;
        ASSERT_TRUE(window->openProject(path("p.scprj"), &error)) << error.toStdString();
    }

    // The exact folder listing also catches stray files under other names. It holds only while
    // SysDevice is the one installed library, so a test that adds a second file there can't use
    // this check.
    void expectUntouched(const char* operation)
    {
        EXPECT_EQ(bytesOf(systemFile), original) << operation;
        EXPECT_FALSE(QFileInfo::exists(systemFile + ".bak")) << operation;
        EXPECT_EQ(QDir(isolated->systemSymbolFolder()).entryList(QDir::Files), QStringList{"SysDevice.kicad_sym"})
            << operation;
    }

    QString systemFile;
    QByteArray original;
};

TEST_F(SystemLibraryTest, AMissingNicknameIsReadFromTheInstallationAndBinds)
{
    const SymbolDef* symbol = window->session().library()->find("SysDevice:R");
    ASSERT_NE(symbol, nullptr);
    // Canonical paths make two spellings of one file compare equal, for example when the temporary
    // folder is reached through a symbolic link.
    EXPECT_EQ(QFileInfo(symbol->sourceFile).canonicalFilePath(), QFileInfo(systemFile).canonicalFilePath());
    EXPECT_EQ(window->scene()->boundCount(), 1);
    EXPECT_EQ(window->scene()->placedCount(), 1);

    const QString out = path("export");
    QString error;
    ASSERT_TRUE(window->session().exportKicad(out, "p", &error)) << error.toStdString();
    EXPECT_TRUE(bytesOf(out + "/p.kicad_sch").contains("(symbol \"SysDevice:R\""));
    expectUntouched("load and export");
}

TEST_F(SystemLibraryTest, EveryLibraryWriteRefusesAnInstalledLibrary)
{
    SymbolLibrary* library = window->session().library();
    ASSERT_NE(library->find("SysDevice:R"), nullptr);
    // Copied by value, so the operations below can't alter or invalidate the symbol they are given
    // or the pin name they are compared with.
    const SymbolDef symbol = *library->find("SysDevice:R");
    const QString pinName = symbol.pins.value(0).name;

    DialogAnswerer answers;
    // One answer for each of the three window operations in the table; the count of seen boxes is
    // checked against the same number further down.
    for (int i = 0; i < 3; ++i)
        answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));

    const struct
    {
        const char* name;
        std::function<bool(QString*)> run; // true when the operation claims success
    } operations[] = {
        {"delete", [&](QString*) { return window->deleteSymbolFromLibrary("SysDevice:R"); }},
        {"move", [&](QString*) { return window->moveSymbolToLibrary("SysDevice:R", "mine", "R"); }},
        {"rename", [&](QString*) { return window->renameSymbolInLibrary("SysDevice:R", "R_new"); }},
        {"merge", [&](QString* e) { return SymbolWriter::mergeSymbol(symbol, "SysDevice", systemFile, e); }},
        {"write library",
         [&](QString* e) { return SymbolWriter::writeLibrary(library->symbols(), "SysDevice", systemFile, e); }},
        {"write symbol file",
         [&](QString* e) { return SymbolWriter::writeSymbolFile(symbol, "SysDevice", systemFile, e); }},
        {"remove", [&](QString* e) { return SymbolWriter::removeSymbol("SysDevice:R", systemFile, e); }},
        {"pin rename",
         [&](QString* e) {
             QUndoStack* stack = window->session().undoStack();
             const int before = stack->count();
             // The refusal is read before the push because the stack owns the command from then on
             // and may delete it at once: a command that is obsolete after its redo is dropped and
             // the count stays as it was.
             auto* command = new EditLibraryPinNameCmd(library, "SysDevice:R", 0, "CHANGED");
             *e = command->refusalMessage();
             stack->push(command);
             // Either sign counts as success: an undo step left behind, or a changed pin name in
             // the loaded library.
             return stack->count() != before || library->find("SysDevice:R")->pins.value(0).name != pinName;
         }},
    };
    // The file is compared after each operation rather than once at the end, so the first label
    // that fails names the operation responsible.
    for (const auto& operation : operations) {
        QString error;
        EXPECT_FALSE(operation.run(&error)) << operation.name;
        expectUntouched(operation.name);
    }
    // The window's three operations explained their refusal; the rest returned the reason.
    ASSERT_EQ(answers.seen().size(), 3) << answers.seen().join('\n').toStdString();
    for (const QString& seen : answers.seen())
        EXPECT_TRUE(seen.contains("read-only")) << seen.toStdString();
    QString error;
    SymbolWriter::mergeSymbol(symbol, "SysDevice", systemFile, &error);
    EXPECT_TRUE(error.contains("SysDevice.kicad_sym")) << error.toStdString();
    EXPECT_NE(library->find("SysDevice:R"), nullptr);
}

TEST_F(SystemLibraryTest, ALocalLibraryOfTheSameNicknameIsNeverSupplemented)
{
    // Device is in the configuration folder and in the stand-in installation; a lib id the local
    // file lacks stays unbound rather than reading the installed file of that nickname.
    const QString installedDevice = isolated->systemSymbolFolder() + "/Device.kicad_sym";
    ASSERT_TRUE(QFile::copy(systemFile, installedDevice));
    Component c = window->session().project()->components.at(0);
    c.refdes = "R2";
    c.symbolRef = "Device:NotInTheLocalFile";
    window->session().project()->components.append(c);
    // The component was added after the project had been opened, so the lookup is run again by
    // hand. Zero is expected although R1 still refers to SysDevice, which the opening had already
    // resolved.
    EXPECT_EQ(window->session().libraries().loadSystemLibrariesForProject(), 0);
    EXPECT_FALSE(window->session().library()->sources().contains(installedDevice));
}

} // namespace
