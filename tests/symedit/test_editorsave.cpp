// Saving from the editor window: real symbols opened, saved into a library of the user and read
// back; the library file choice, the replace question and the refusals.
#include "helpers_symedit.h"

#include "model/component.h"

#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/editorpinitem.h"
#include "symedit/symboleditor.h"
#include "symedit/symeditcommands.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

class EditorSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<SymbolEditor>();
        editor->setSymbolsDirectory(dir.filePath("symbols"));
        QDir().mkpath(dir.filePath("symbols"));
    }

    QComboBox* libraryCombo() const { return editor->findChild<QComboBox*>("symedit_libraryCombo"); }
    QLineEdit* field(const char* name) const { return editor->findChild<QLineEdit*>(name); }

    // Saves, answering the "Saved" box; returns the titles and texts of the boxes seen.
    QStringList save(QList<ModalAnswerer::Answer> answers = {ModalAnswerer::button(QMessageBox::Ok)})
    {
        ModalAnswerer answerer;
        for (auto& a : answers)
            answerer.then(a);
        editor->onSave();
        return answerer.seen();
    }

    SymbolDef reload(const QString& path, const QString& libId)
    {
        SymbolMap map;
        QString error;
        EXPECT_TRUE(parseSymbolLibraryFile(path, map, &error)) << error.toStdString();
        EXPECT_TRUE(map.contains(libId)) << libId.toStdString();
        return map.value(libId);
    }

    SymbolDef original(const QString& library, const QString& name)
    {
        SymbolMap map;
        QString error;
        EXPECT_TRUE(parseSymbolLibraryFile(kicadSymbolFile(library), map, &error));
        return map.value(library + ":" + name);
    }

    IsolatedSettings settings;
    QTemporaryDir dir;
    std::unique_ptr<SymbolEditor> editor;
};

struct SymbolCase
{
    const char* library;
    const char* name;
    int unit; // the unit shown while saving
};

// Multi-unit (shown on unit 1 and on unit 2), De Morgan, shared unit-0 pins and shapes, power, text.
const SymbolCase kSymbols[] = {
    {"Amplifier_Operational", "LM358", 1},
    {"Amplifier_Operational", "LM358", 2},
    {"74xx", "74LS00", 1},
    {"4xxx_IEEE", "4001", 3},
    {"power", "GND", 1},
    {"Device", "Q_Photo_NPN", 1},
};

TEST_F(EditorSave, RealSymbolsKeepUnitsPinsShapesAndFieldsThroughTheEditor)
{
    if (kicadSymbolFile("74xx").isEmpty())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    int n = 0;
    for (const SymbolCase& c : kSymbols) {
        const QString lib = QStringLiteral("mine%1").arg(++n);
        SCOPED_TRACE(std::string(c.library) + ":" + c.name + " unit " + std::to_string(c.unit));
        const QString library = QString::fromLatin1(c.library);
        const QString id = library + ":" + QString::fromLatin1(c.name);
        QString error;
        ASSERT_TRUE(editor->loadFromFile(kicadSymbolFile(library), &error, id, c.unit)) << error.toStdString();
        EXPECT_EQ(editor->editedUnit(), c.unit);
        libraryCombo()->setCurrentText(lib);
        EXPECT_EQ(field("symedit_targetPathEdit")->text(), dir.filePath("symbols/" + lib + ".kicad_sym"));

        const QStringList seen = save();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen.first().startsWith("Saved: Symbol saved to")) << seen.first().toStdString();
        EXPECT_FALSE(editor->isModified());

        const SymbolDef before = original(library, c.name);
        const SymbolDef after = reload(dir.filePath("symbols/" + lib + ".kicad_sym"), lib + ":" + before.name);
        const QStringList differences = symbolDifferences(before, after);
        EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
        EXPECT_EQ(editor->currentLibId(), lib + ":" + before.name);
    }
}

// One pin number on two pins is never written without a word: the save names them and writes
// only when the user says so. KiCad's own BAT54ADW shares its common pins between units on
// purpose; the LM2904 gets a pin 9 in unit A and another in unit C.
TEST_F(EditorSave, RepeatedPinNumbersAreWrittenOnlyWhenTheUserSaysSo)
{
    if (kicadSymbolFile("Diode").isEmpty())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    const struct
    {
        const char* library;
        const char* name;
        QStringList addedToUnits; // pin 9 added to each of these units
        const char* question;
    } cases[] = {
        {"Diode", "BAT54ADW", {}, "Pin 3: 2 pins, units C, D\nPin 6: 2 pins, units A, B"},
        {"Amplifier_Operational", "LM2904", {"1", "3"}, "Pin 9: 2 pins, units A, C"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString library = QString::fromLatin1(c.library);
        const QString lib = QStringLiteral("repeated%1").arg(++n);
        const QString path = dir.filePath("symbols/" + lib + ".kicad_sym");
        QString error;
        ASSERT_TRUE(editor->loadFromFile(kicadSymbolFile(library), &error, library + ":" + c.name));
        for (const QString& unit : c.addedToUnits) {
            editor->findChild<QComboBox*>("symedit_editUnitCombo")->setCurrentIndex(unit.toInt() - 1);
            symedit::EditablePin pin;
            pin.number = "9";
            pin.position = QPointF(20, 20);
            editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), pin));
        }
        libraryCombo()->setCurrentText(lib);

        QStringList seen = save({ModalAnswerer::button(QMessageBox::Cancel)});
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen.first().startsWith("Repeated pin numbers: ")) << seen.first().toStdString();
        EXPECT_TRUE(seen.first().contains(QString::fromLatin1(c.question))) << seen.first().toStdString();
        EXPECT_FALSE(QFile::exists(path));

        seen = save({ModalAnswerer::button(QMessageBox::Save), ModalAnswerer::button(QMessageBox::Ok)});
        ASSERT_EQ(seen.size(), 2);
        EXPECT_TRUE(seen.last().startsWith("Saved: ")) << seen.last().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_EQ(text.count("(number \"9\""), c.addedToUnits.size());
        if (c.addedToUnits.isEmpty()) {
            const SymbolDef before = original(library, c.name);
            EXPECT_EQ(symbolDifferences(before, reload(path, lib + ":" + c.name)), QStringList());
        }
    }
}

// The Datasheet field shows the datasheet the file gives, and the file gets what the field shows:
// never a link the user did not see.
TEST_F(EditorSave, TheDatasheetWrittenIsTheOneTheFieldShows)
{
    const QString source = kicadSymbolFile("Amplifier_Operational");
    if (source.isEmpty())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    const QString stock = original("Amplifier_Operational", "LM2904").properties.value("Datasheet").value;
    ASSERT_TRUE(stock.startsWith("http")) << stock.toStdString();
    const struct
    {
        const char* what;
        const char* typed; // null: the field left as shown
        QString written;
    } cases[] = {
        {"left as shown", nullptr, stock},
        {"cleared", "", QStringLiteral("~")},
        {"replaced", "https://example.com/lm2904.pdf", QStringLiteral("https://example.com/lm2904.pdf")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        ASSERT_TRUE(editor->loadFromFile(source, &error, "Amplifier_Operational:LM2904"));
        QLineEdit* datasheet = field("symedit_datasheetEdit");
        EXPECT_EQ(datasheet->text(), stock) << "the field shows what the file holds";
        if (c.typed) {
            datasheet->selectAll();
            QTest::keyClick(datasheet, Qt::Key_Delete);
            QTest::keyClicks(datasheet, QString::fromLatin1(c.typed));
        }
        const QString lib = QStringLiteral("sheet%1").arg(++n);
        libraryCombo()->setCurrentText(lib);
        ASSERT_TRUE(save().value(0).startsWith("Saved"));
        const SymbolDef saved = reload(dir.filePath("symbols/" + lib + ".kicad_sym"), lib + ":LM2904");
        EXPECT_EQ(saved.properties.value("Datasheet").value, c.written);
    }
}

// A new symbol's Reference and Value stand above its body; saved and opened again they are still
// apart and outside the body, not both at the body's centre.
TEST_F(EditorSave, ANewSymbolOpensAgainWithItsLabelsApart)
{
    Component seed;
    seed.refdes = "U?";
    seed.cls = "ic";
    seed.value = "IC";
    seed.symbolRef = "Custom:NEWPART";
    seed.rawBbox = QRectF(0, 0, 101.6, 152.4);
    seed.xy = seed.rawBbox.center();
    for (const auto& [number, at] : {std::pair{"1", QPointF(0, 50.8)}, std::pair{"2", QPointF(101.6, 50.8)}}) {
        ComponentPin pin;
        pin.number = QString::fromLatin1(number);
        pin.wireXy = at;
        seed.pins.append(pin);
    }
    editor->defineNewSymbol(seed);
    libraryCombo()->setCurrentText("fresh");
    ASSERT_TRUE(save().value(0).startsWith("Saved"));
    const QString path = dir.filePath("symbols/fresh.kicad_sym");

    // The file read as KiCad reads it: the Reference and Value fields' own positions.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression field(
        R"re(\(property\s+"(Reference|Value)"\s+"[^"]*"(?:\s+\(id \d+\))?\s+\(at ([-\d.]+) ([-\d.]+))re");
    QMap<QString, QPointF> at;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        at.insert(m.captured(1), QPointF(m.captured(2).toDouble(), m.captured(3).toDouble()));
    }
    ASSERT_EQ(at.size(), 2) << text.toStdString();
    EXPECT_NE(at.value("Reference"), at.value("Value"));
    const symedit::EditableSymbol built = symedit::fromSymbolDef(reload(path, "fresh:NEWPART"));
    for (const QString& name : at.keys())
        EXPECT_FALSE(built.body.contains(at.value(name))) << name.toStdString() << " inside the body";

    QString error;
    ASSERT_TRUE(editor->loadFromFile(path, &error, "fresh:NEWPART")) << error.toStdString();
    const QRectF reference = editor->canvasScene()->labelRect(SymbolEditorScene::ReferenceLabel);
    const QRectF value = editor->canvasScene()->labelRect(SymbolEditorScene::ValueLabel);
    ASSERT_FALSE(reference.isNull());
    ASSERT_FALSE(value.isNull());
    EXPECT_FALSE(reference.intersects(value));
    const QRectF body = editor->canvasScene()->bodyItem()->rect();
    EXPECT_FALSE(reference.intersects(body));
    EXPECT_FALSE(value.intersects(body));
}

TEST_F(EditorSave, KicadInstalledLibrariesAreNeverWritten)
{
    const QString source = kicadSymbolFile("Amplifier_Operational");
    if (source.isEmpty())
        GTEST_SKIP() << "KiCad's libraries are not installed";
    QString error;
    ASSERT_TRUE(editor->loadFromFile(source, &error, "Amplifier_Operational:LM358"));
    editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), [] {
        symedit::EditablePin pin;
        pin.number = "99";
        return pin;
    }()));
    // Save offers a copy in the user's library instead; declining it writes nothing.
    const QStringList seen = save({ModalAnswerer::reject()});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().startsWith("Save as a copy in my library")) << seen.first().toStdString();
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(editor->sourceFile(), source);
}

TEST_F(EditorSave, LibraryNamesBecomeFilesInsideTheSymbolsFolder)
{
    const struct
    {
        const char* typed;
        const char* file;
    } cases[] = {
        {"mine", "mine.kicad_sym"},
        {"../../outside", ".._.._outside.kicad_sym"},
        {"/etc/passwd", "_etc_passwd.kicad_sym"},
        {"a b", "a_b.kicad_sym"},
    };
    for (const auto& c : cases) {
        libraryCombo()->setCurrentText(QString::fromUtf8(c.typed));
        EXPECT_EQ(field("symedit_targetPathEdit")->text(), dir.filePath("symbols/") + c.file) << c.typed;
    }
}
} // namespace
