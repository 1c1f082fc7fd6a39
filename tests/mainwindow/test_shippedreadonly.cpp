// The configuration folder shipped beside the executable is only read: loading, the part store,
// the part-field sync, pin edits, generated symbols, library operations and saves write to the
// per-user configuration folder, where a user copy of a shipped symbol overrides it.
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "canvas/editlibrarypinnamecmd.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "symbols/configfolder.h"
#include "symbols/generatedsymbol.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUndoStack>

namespace {

QByteArray acmeSymbol(const QString& name)
{
    return QStringLiteral(R"(  (symbol "%1" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "%1" (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (symbol "%1_0_1"
      (rectangle (start -5.08 3.81) (end 5.08 -3.81) (stroke (width 0.254) (type default)) (fill (type background)))
    )
    (symbol "%1_1_1"
      (pin input line (at -7.62 1.27 0) (length 2.54) (name "IN" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin output line (at 7.62 1.27 180) (length 2.54) (name "OUT" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27)))))
    )
  )
)")
        .arg(name)
        .toUtf8();
}

QByteArray library(const QByteArrayList& symbols)
{
    return "(kicad_symbol_lib (version 20231120) (generator \"test\")\n" + symbols.join() + ")\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry below `root` with its mode and, for a file, a hash of its content.
QMap<QString, QString> contentTree(const QString& root)
{
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = QString::number(int(info.permissions()), 16);
        if (info.isFile()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                entry += QLatin1Char(' ') + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        out.insert(QDir(root).relativeFilePath(info.filePath()), entry);
    }
    return out;
}

void setTreeWritable(const QString& root, bool writable)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList entries{root};
    while (it.hasNext())
        entries.append(it.next());
    for (const QString& entry : std::as_const(entries)) {
        QFile::Permissions mode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (QFileInfo(entry).isDir())
            mode |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (writable)
            mode |= QFile::WriteOwner;
        QFile::setPermissions(entry, mode);
    }
}

class ShippedFolderTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        app = isolated->applicationFolder();
        shippedSymbols = app + "/config/symbols";
        // A library of the program's own (not a stock KiCad nickname), and a download left in
        // "fetched" that the start-up upkeep would hoist into it.
        ASSERT_TRUE(writeFile(shippedSymbols + "/Acme.kicad_sym", library({acmeSymbol("OPA1"), acmeSymbol("OPA3")})));
        ASSERT_TRUE(writeFile(shippedSymbols + "/fetched/Acme.kicad_sym", library({acmeSymbol("OPA2")})));

        Project project;
        SheetEntry sheet;
        sheet.name = "A";
        Component c;
        c.refdes = "U1";
        c.cls = "ic";
        c.value = "OPA1";
        c.symbolRef = "Acme:OPA1";
        c.xy = QPointF(254.0, 254.0);
        sheet.components = {c};
        project.sheets = {sheet};
        project.loadSheet(0);
        ASSERT_TRUE(writeProjectArchive(path("p.scprj"), project));

        setTreeWritable(app, false);
        before = contentTree(app);
    }

    void TearDown() override
    {
        setTreeWritable(app, true);
        ProjectWindowTest::TearDown();
    }

    QString userFile(const QString& name) const { return userSymbolsFolder() + "/" + name; }

    QString app;
    QString shippedSymbols;
    QMap<QString, QString> before;
};

TEST_F(ShippedFolderTest, EveryRunTimeWriteGoesToTheUserFolderAndItsCopiesOverride)
{
    createWindow();
    QString error;
    ASSERT_TRUE(window->openProject(path("p.scprj"), &error)) << error.toStdString();
    LibraryWorkspace& ws = window->session().libraries();
    SymbolLibrary* symbols = window->session().library();
    ASSERT_NE(symbols->find("Acme:OPA1"), nullptr);

    // The upkeep left the shipped download alone, and the part store is the user's.
    EXPECT_EQ(QFileInfo(ws.partStore().directory()).absoluteFilePath(),
              QFileInfo(userPartsFolder()).absoluteFilePath());
    ws.ensureCustomParts();
    ASSERT_TRUE(ws.partStore().contains("OPA1"));

    // A stored part's field reaches its shipped symbol through the user's copy of the library.
    CustomPart part = ws.partStore().get("OPA1");
    part.footprint = "Package_SO:SOIC-8";
    ws.partStore().put(part);
    ASSERT_TRUE(ws.partStore().save(&error)) << error.toStdString();
    const SymbolDef* synced = symbols->find("Acme:OPA1");
    ASSERT_NE(synced, nullptr);
    EXPECT_EQ(synced->properties.value("Footprint").value, "Package_SO:SOIC-8");
    EXPECT_EQ(QFileInfo(synced->sourceFile).canonicalFilePath(),
              QFileInfo(userFile("Acme.kicad_sym")).canonicalFilePath());

    // A library pin rename.
    QUndoStack* stack = window->session().undoStack();
    auto* rename = new EditLibraryPinNameCmd(symbols, "Acme:OPA1", 0, "INP", app);
    EXPECT_TRUE(rename->refusalMessage().isEmpty()) << rename->refusalMessage().toStdString();
    stack->push(rename);
    EXPECT_EQ(symbols->find("Acme:OPA1")->pins.value(0).name, "INP");

    // Moving, renaming or deleting a symbol that only the shipped library holds is refused.
    DialogAnswerer answers;
    for (int i = 0; i < 3; ++i)
        answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    EXPECT_FALSE(window->deleteSymbolFromLibrary("Acme:OPA3"));
    EXPECT_FALSE(window->moveSymbolToLibrary("Acme:OPA3", "Mine", "OPA3"));
    EXPECT_FALSE(window->renameSymbolInLibrary("Acme:OPA3", "OPA4"));
    ASSERT_EQ(answers.seen().size(), 3) << answers.seen().join('\n').toStdString();
    for (const QString& seen : answers.seen())
        EXPECT_TRUE(seen.contains("read-only")) << seen.toStdString();
    EXPECT_NE(symbols->find("Acme:OPA3"), nullptr);

    // A symbol made from a part's own pins, a reload, and a project save.
    SymbolDef generated = *symbols->find("Acme:OPA3");
    generated.name = "MADE1";
    const QString generatedId = storeGeneratedSymbol(ws, generated, &error);
    ASSERT_FALSE(generatedId.isEmpty()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(symbols->find(generatedId)->sourceFile).absolutePath().startsWith(userSymbolsFolder()));
    ws.reloadSymbolsFromDisk(true);
    ASSERT_TRUE(window->saveProject(path("q.scprj"), &error)) << error.toStdString();

    EXPECT_EQ(contentTree(app), before);

    // The user's copy holds only what changed, and a fresh start reads it over the shipped file.
    SymbolMap copy;
    ASSERT_TRUE(parseSymbolLibraryFile(userFile("Acme.kicad_sym"), copy, &error)) << error.toStdString();
    EXPECT_EQ(copy.keys(), QStringList{"Acme:OPA1"});
    LibraryWorkspace fresh(app);
    fresh.loadSymbolLibraries();
    ASSERT_NE(fresh.library()->find("Acme:OPA1"), nullptr);
    EXPECT_EQ(fresh.library()->find("Acme:OPA1")->pins.value(0).name, "INP");
    EXPECT_EQ(fresh.library()->find("Acme:OPA1")->properties.value("Footprint").value, "Package_SO:SOIC-8");
    ASSERT_NE(fresh.library()->find("Acme:OPA3"), nullptr);
    EXPECT_EQ(fresh.library()->find("Acme:OPA3")->pins.value(0).name, "IN");
}

} // namespace
