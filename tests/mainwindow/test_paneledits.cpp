#include "helpers_window.h"

#include "canvas/componenteditcmds.h"
#include "canvas/componentitem.h"
#include "canvas/editbommetacmd.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/wireitem.h"
#include "io/helpers_kicad.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/componentclipboard.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/panelcommitcontroller.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "symbolbuilders.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <functional>

// Edits made in the properties and BOM panels reach the document only as undo commands, and
// each undoes exactly.

namespace {

class PanelEditsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
        // A second resistor of the same value shares R1's BOM line.
        Project* p = project();
        Component r2 = p->components.at(0);
        r2.refdes = QStringLiteral("R2");
        r2.xy += QPointF(0, 254);
        for (ComponentPin& pin : r2.pins)
            pin.wireXy += QPointF(0, 254);
        p->components.append(r2);
        // A part of a class without a symbol: its MPN is typed in the panel.
        Component x1 = p->components.at(1);
        x1.refdes = QStringLiteral("X1");
        x1.cls = QStringLiteral("mystery");
        x1.value = QStringLiteral("thing");
        x1.symbolRef.clear();
        x1.xy += QPointF(0, 508);
        for (ComponentPin& pin : x1.pins)
            pin.wireXy += QPointF(0, 508);
        p->components.append(x1);
        window->session().adopt(std::make_unique<Project>(*p));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The edits below reach into the Labels page, which is otherwise built when first shown.
        window->propertyDock()->buildPages();
    }

    Project* project() const { return window->session().project(); }
    QUndoStack* stack() const { return window->session().undoStack(); }
    PanelCommitController& commits() const { return window->panelCommits(); }

    void select(const QString& refdes)
    {
        window->debugSelectComponent(refdes);
        window->propertyDock()->refresh();
    }

    template <typename T> T* field(const char* name) const
    {
        T* w = window->propertyDock()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static void typeAndReturn(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // The BOM groups' value cells, top to bottom.
    QStringList bomValues() const
    {
        const BomModel* model = window->bomDock()->bomModel();
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values.append(model->index(row, 2).data().toString());
        return values;
    }
};

} // namespace

TEST_F(PanelEditsTest, PropertyDockEditsAreUndoCommandsThatUndoExactly)
{
    struct Case
    {
        const char* what;
        const char* select;
        std::function<void()> edit;
        int commandId; // of the command on top, or -1 for a macro
        const char* macroText;
        std::function<void(const Project&)> check;
    };
    const Case cases[] = {
        {"reference", "R1", [&] { typeAndReturn(field<QLineEdit>("refdesEdit"), "R9"); }, EditComponentRefdesCmd::Id,
         nullptr, [](const Project& p) { EXPECT_EQ(p.components.at(0).refdes, "R9"); }},
        {"value with voltage", "R1", [&] { typeAndReturn(field<QLineEdit>("valueEdit"), "4k7|50V"); }, -1, "Edit value",
         [](const Project& p) {
             EXPECT_EQ(p.components.at(0).value, "4k7");
             EXPECT_EQ(p.components.at(0).voltage, "50V");
         }},
        {"value alone leaves the voltage", "R1", [&] { typeAndReturn(field<QLineEdit>("valueEdit"), "22k"); }, -1,
         "Edit value",
         [](const Project& p) {
             EXPECT_EQ(p.components.at(0).value, "22k");
             EXPECT_EQ(p.components.at(0).voltage, "");
         }},
        {"class", "R1",
         [&] {
             QComboBox* combo = field<QComboBox>("classCombo");
             for (int i = 0; i < combo->count(); ++i) {
                 if (combo->itemText(i).contains(QStringLiteral("nductor")))
                     combo->setCurrentIndex(i);
             }
             QMetaObject::invokeMethod(window->propertyDock(), "onClassEditingFinished");
         },
         -1, "Edit class", [](const Project& p) { EXPECT_EQ(p.components.at(0).cls, "inductor"); }},
        // On a stock symbol the footprint goes to the BOM line of every component of that symbol.
        {"footprint", "R1", [&] { typeAndReturn(field<QLineEdit>("footprintEdit"), "Resistor_SMD:R_0402"); }, -1,
         "Edit BOM field",
         [](const Project& p) {
             for (int i : {0, 2})
                 EXPECT_EQ(p.bomMeta.value(componentBomKey(p.components.at(i))).footprint, "Resistor_SMD:R_0402");
         }},
        {"MPN", "X1", [&] { typeAndReturn(field<QLineEdit>("mpnEdit"), "ABC-123"); }, -1, "Set MPN",
         [](const Project& p) { EXPECT_EQ(p.bomMeta.value("mystery|thing").mpn, "ABC-123"); }},
        {"label layout", "R1",
         [&] {
             QComboBox* sides = field<QComboBox>("labelAnchorCombo");
             sides->setCurrentIndex(sides->findData(int(TextAnchor::Bottom)));
             field<QDoubleSpinBox>("labelDistanceSpin")->setValue(2.54);
         },
         -1, "Set label layout",
         [](const Project& p) {
             EXPECT_TRUE(p.components.at(0).labelLayoutSet);
             EXPECT_EQ(p.components.at(0).labelSide, TextAnchor::Bottom);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(QString::fromLatin1(c.select));
        const QList<Component> components = project()->components;
        const auto meta = project()->bomMeta;
        const int before = stack()->index();

        c.edit();

        ASSERT_GT(stack()->index(), before);
        const QUndoCommand* top = stack()->command(stack()->index() - 1);
        EXPECT_EQ(top->id(), c.commandId);
        if (c.macroText) {
            EXPECT_EQ(top->text(), QString::fromLatin1(c.macroText));
        }
        c.check(*project());

        while (stack()->index() > before)
            stack()->undo();
        EXPECT_EQ(project()->components, components);
        EXPECT_EQ(project()->bomMeta, meta);
    }
}

TEST_F(PanelEditsTest, BomRegroupsAfterAValueEditAndBack)
{
    // Groups in natural order of their first reference: C1, R1 (with R2), X1.
    EXPECT_EQ(bomValues(), (QStringList{"100n", "10k", "thing"}));
    select(QStringLiteral("R2"));
    typeAndReturn(field<QLineEdit>("valueEdit"), "4k7");
    EXPECT_EQ(bomValues(), (QStringList{"100n", "10k", "4k7", "thing"}));
    stack()->undo();
    EXPECT_EQ(bomValues(), (QStringList{"100n", "10k", "thing"}));
}

TEST_F(PanelEditsTest, ComponentCommitsPushOnlyWhatChanges)
{
    // Rotation: from -> to gives the turn pushed (0: none).
    const struct
    {
        int from;
        int to;
        int turn;
    } rotations[] = {{270, 90, 180}, {-90, 0, 90}, {0, 360, 0}, {90, 450, 0}, {0, -90, 270}};
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.from);
        project()->components[0].rotation = r.from;
        const int before = stack()->count();
        commits().onPropRotationCommit({0, 99, -1}, r.to);
        // A commit that turns nothing leaves no step behind.
        ASSERT_EQ(stack()->count(), before + (r.turn ? 1 : 0));
        if (r.turn) {
            const QUndoCommand* macro = stack()->command(before);
            EXPECT_EQ(macro->text(), "Set rotation");
            EXPECT_EQ(macro->childCount(), 1);
        }
        EXPECT_EQ(((project()->components.at(0).rotation % 360) + 360) % 360, ((r.to % 360) + 360) % 360);
    }

    // A mirror commit for components already in that state pushes nothing.
    project()->components[0].mirrored = true;
    const int beforeMirror = stack()->count();
    commits().onPropMirrorCommit({0}, true);
    EXPECT_EQ(stack()->count(), beforeMirror);

    // A reference commit over several components renames the first only.
    commits().onPropRefdesCommit({2, 0}, QStringLiteral("R7"));
    EXPECT_EQ(project()->components.at(2).refdes, "R7");
    EXPECT_EQ(project()->components.at(0).refdes, "R1");

    // The MPN of R1 and R2 (same class and value, a stock symbol) is one step with a command on
    // each one's own entry; an index out of range or repeated adds nothing.
    commits().onPropMpnCommit({0, 2, 0, 99}, QStringLiteral("ERJ-3EKF1002V"));
    const QUndoCommand* mpn = stack()->command(stack()->count() - 1);
    EXPECT_EQ(mpn->text(), "Set MPN");
    EXPECT_EQ(mpn->childCount(), 2);
    for (int i : {0, 2})
        EXPECT_EQ(project()->bomMeta.value(componentBomKey(project()->components.at(i))).mpn, "ERJ-3EKF1002V");

    // A value re-committed on a component whose value is marked cleared still pushes.
    project()->components[1].valueNull = true;
    commits().onPropValueCommit({1}, project()->components.at(1).value);
    EXPECT_EQ(stack()->command(stack()->count() - 1)->childCount(), 1);

    // The device name the component would show anyway is stored as no override.
    Component bare = project()->components.at(1);
    const QString derived = project()->deviceNameFor(bare);
    project()->components[1].deviceName = QStringLiteral("CUSTOM");
    commits().onPropDeviceNameCommit(1, derived);
    EXPECT_EQ(project()->components.at(1).deviceName, "");
}

TEST_F(PanelEditsTest, BomComponentEdits)
{
    // A reference held by two components is ambiguous: nothing changes.
    project()->components[2].refdes = QStringLiteral("R1");
    const int before = stack()->count();
    window->bomDock()->bomModel()->bomComponentEditRequested({"R1"}, BomModel::ReferenceEditColumn, "R5");
    EXPECT_EQ(stack()->count(), before);

    window->bomDock()->bomModel()->bomComponentEditRequested({"R1", "C1"}, 2, "1u");
    const QUndoCommand* top = stack()->command(stack()->count() - 1);
    EXPECT_EQ(top->text(), "Edit value (BOM)");
    EXPECT_EQ(top->childCount(), 3);
    EXPECT_EQ(project()->components.at(1).value, "1u");

    // A notes edit of a BOM line is one metadata command.
    window->bomDock()->bomModel()->bomMetaEditRequested("capacitor|1u", 106, "check polarity");
    EXPECT_EQ(stack()->command(stack()->count() - 1)->id(), EditBomMetaCmd::Id);
    EXPECT_EQ(project()->bomMeta.value("capacitor|1u").notes, "check polarity");
    // A column without a field is refused.
    window->bomDock()->bomModel()->bomMetaEditRequested("capacitor|1u", 3, "x");
    EXPECT_EQ(stack()->command(stack()->count() - 1)->id(), EditBomMetaCmd::Id);
}

TEST_F(PanelEditsTest, AutoplaceReportsItsCount)
{
    QStringList messages;
    QObject::connect(&window->session(), &ProjectSession::statusMessage,
                     [&](const QString& text, int) { messages.append(text); });
    window->actions().action(ActionId::AutoplaceAllFields)->trigger();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Autoplaced fields on ")) << messages.last().toStdString();
    EXPECT_EQ(stack()->command(stack()->count() - 1)->text(), "Autoplace all fields");

    // Done again, every field is where autoplacement puts it: no second step.
    const int placed = stack()->count();
    window->actions().action(ActionId::AutoplaceAllFields)->trigger();
    EXPECT_EQ(stack()->count(), placed);
    EXPECT_EQ(messages.last(), "Autoplaced fields on 0 component(s)");

    // Power symbols are left alone: nothing is pushed, and the count 0 is still shown.
    for (Component& c : project()->components)
        c.cls = QStringLiteral("gnd");
    commits().autoplaceFieldsForIndices({0, 1, 2}, "Autoplace fields");
    EXPECT_EQ(messages.last(), "Autoplaced fields on 0 component(s)");
    EXPECT_EQ(stack()->count(), placed);
}

TEST_F(PanelEditsTest, EditsThatChangeNothingLeaveNoStepAndNoDirtyDocument)
{
    project()->bomMeta["resistor|10k"].mpn = QStringLiteral("RC0603");
    project()->bomMeta["resistor|10k"].footprint = QStringLiteral("Resistor_SMD:R_0603");
    // A footprint or MPN typed for R1 goes to every part on its symbol: R1 and R2 already have
    // them.
    for (int i : {0, 2}) {
        BomMeta& own = project()->bomMeta[componentBomKey(project()->components.at(i))];
        own.footprint = QStringLiteral("Resistor_SMD:R_0603");
        own.mpn = QStringLiteral("RC0603");
    }
    project()->components[1].mirrored = true;
    project()->components[1].rotation = 90;
    BomModel* bom = window->bomDock()->bomModel();
    const struct
    {
        const char* what;
        std::function<void()> edit;
    } cases[] = {
        {"same rotation", [&] { commits().onPropRotationCommit({1}, 450); }},
        {"same mirror", [&] { commits().onPropMirrorCommit({1}, true); }},
        {"same class",
         [&] {
             commits().onPropClassCommit({0, 2}, QStringLiteral("resistor"));
         }},
        {"same value",
         [&] {
             commits().onPropValueCommit({0, 2}, QStringLiteral("10k"));
         }},
        {"same voltage", [&] { commits().onPropVoltageCommit({0}, QString()); }},
        {"same MPN",
         [&] {
             commits().onPropMpnCommit({0, 2}, QStringLiteral("RC0603"));
         }},
        {"same footprint",
         [&] { commits().applyPropMetaField({0}, 4, QStringLiteral("Resistor_SMD:R_0603"), "Set footprint"); }},
        {"same BOM value cell",
         [&] {
             emit bom->bomComponentEditRequested({"R1", "R2"}, 2, "10k");
         }},
        {"same BOM notes cell", [&] { emit bom->bomMetaEditRequested("resistor|10k", 106, QString()); }},
        {"same BOM footprint cell",
         [&] { emit bom->bomMetaEditRequested("resistor|10k", 4, QStringLiteral("Resistor_SMD:R_0603")); }},
        {"same label visibility",
         [&] {
             project()->components[0].showRefdesSet = true;
             commits().onPropLabelVisCommit({0}, true, project()->components.at(0).showRefdes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->markDocumentClean();
        const int before = stack()->count();
        c.edit();
        EXPECT_EQ(stack()->count(), before);
        EXPECT_FALSE(window->session().isDirty());
    }
}

// Several parts on a stock symbol take a typed MPN each in its own BOM entry, where the BOM panel
// and the KiCad export read it, in one undo step; a selection that holds a part whose number is
// its own cannot type one and says why.
TEST_F(PanelEditsTest, AnMpnTypedForSeveralStockPartsReachesTheBomAndTheExport)
{
    ASSERT_TRUE(usesStockLibrarySymbol(project()->components.at(0)));
    const auto selectOnly = [this](const QStringList& refdeses) {
        window->scene()->clearSelection();
        for (QGraphicsItem* item : window->scene()->items()) {
            if (item->type() == ComponentItem::Type &&
                refdeses.contains(project()->components.at(static_cast<ComponentItem*>(item)->componentIndex()).refdes))
                item->setSelected(true);
        }
        window->propertyDock()->refresh();
    };
    const BomModel* bom = window->bomDock()->bomModel();
    const auto bomMpnOf = [bom](const QString& value) {
        for (int row = 0; row < bom->rowCount(); ++row) {
            if (bom->index(row, BomModel::ValueColumn).data().toString() == value)
                return bom->index(row, BomModel::MpnColumn).data().toString();
        }
        return QStringLiteral("<no row>");
    };
    const auto exportedMpns = [this] {
        QTemporaryDir out;
        QString error;
        EXPECT_TRUE(window->session().exportKicad(out.path(), QStringLiteral("board"), &error)) << error.toStdString();
        QMap<QString, QString> mpns; // reference -> MPN field
        for (const KicadFileSymbol& s : readKicadFileView(out.filePath(QStringLiteral("board.kicad_sch"))).symbols)
            mpns.insert(s.reference, s.fields.value(QStringLiteral("MPN")));
        return mpns;
    };

    selectOnly({QStringLiteral("R1"), QStringLiteral("R2")});
    QLineEdit* mpn = field<QLineEdit>("mpnEdit");
    ASSERT_FALSE(mpn->isReadOnly());
    const QMap<QString, BomMeta> before = project()->bomMeta;
    const int step = stack()->index();
    typeAndReturn(mpn, QStringLiteral("ERJ-3EKF1002V"));
    ASSERT_EQ(stack()->index(), step + 1);
    EXPECT_EQ(stack()->command(step)->text(), "Set MPN");
    EXPECT_EQ(bomMpnOf(QStringLiteral("10k")), "ERJ-3EKF1002V");
    const QMap<QString, QString> written = exportedMpns();
    EXPECT_EQ(written.value(QStringLiteral("R1")), "ERJ-3EKF1002V");
    EXPECT_EQ(written.value(QStringLiteral("R2")), "ERJ-3EKF1002V");
    EXPECT_EQ(written.value(QStringLiteral("C1")), "");

    stack()->undo();
    EXPECT_EQ(project()->bomMeta, before);
    EXPECT_EQ(bomMpnOf(QStringLiteral("10k")), "");
    EXPECT_EQ(exportedMpns().value(QStringLiteral("R1")), "");

    // R2 with a number of its own: the field cannot take one for the pair, and says who keeps it;
    // a commit that still arrives leaves R2's number alone.
    project()->components[2].ownMpn = QStringLiteral("RC0603FR-0710KL");
    selectOnly({QStringLiteral("R1"), QStringLiteral("R2")});
    EXPECT_TRUE(mpn->isReadOnly());
    EXPECT_TRUE(mpn->toolTip().contains(QStringLiteral("R2"))) << mpn->toolTip().toStdString();
    EXPECT_FALSE(mpn->toolTip().contains(QStringLiteral("R1"))) << mpn->toolTip().toStdString();
    commits().onPropMpnCommit({0, 2}, QStringLiteral("OTHER"));
    EXPECT_EQ(project()->components.at(2).ownMpn, "RC0603FR-0710KL");
    EXPECT_EQ(exportedMpns().value(QStringLiteral("R1")), "OTHER");
}

// Parts placed from the palette or pasted hold the value the sheet shows, and their texts sit
// under their own BOM key: choosing a footprint for one changes that footprint only, never its
// datasheet or description, nor another part's footprint.
TEST_F(PanelEditsTest, PlacedPartsKeepTheirValueAndAFootprintChoiceChangesOnlyTheFootprint)
{
    SymbolDef ldo;
    ldo.libId = QStringLiteral("kelvora:LDO1");
    ldo.name = QStringLiteral("LDO1");
    ldo.pins = {makeSymbolPin("1", "IN", -7.62, 0, 0, 2.54), makeSymbolPin("2", "OUT", 7.62, 0, 180, 2.54)};
    for (const auto& [name, value] :
         {std::pair{"Reference", "U"}, std::pair{"Value", "LDO1"},
          std::pair{"Footprint", "Package_TO_SOT_SMD:SOT-23-5"}, std::pair{"Datasheet", "https://example.com/ldo1.pdf"},
          std::pair{"Description", "Low-dropout regulator"}}) {
        SymbolProperty property;
        property.name = QString::fromLatin1(name);
        property.value = QString::fromLatin1(value);
        ldo.properties.insert(property.name, property);
    }
    window->session().library()->insert(ldo.libId, ldo);

    // From the palette: picked, then two clicks on the canvas; a stock capacitor too.
    QWidget* viewport = window->view()->viewport();
    const auto placeAt = [&](const QString& libId, QPointF scenePos) {
        emit window->paletteDock()->symbolPicked(libId, 0);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, window->view()->mapFromScene(scenePos));
    };
    const qsizetype before = project()->components.size();
    placeAt(ldo.libId, {1270, 1270});
    placeAt(ldo.libId, {1270, 1778});
    placeAt(QStringLiteral("Device:C"), {2032, 1270});
    ASSERT_EQ(project()->components.size(), before + 3);
    const auto component = [&](const char* refdes) -> const Component& {
        for (const Component& c : project()->components) {
            if (c.refdes == QLatin1String(refdes))
                return c;
        }
        ADD_FAILURE() << refdes;
        return project()->components.first();
    };
    const auto metaOf = [&](const char* refdes) {
        return project()->bomMeta.value(componentBomKey(component(refdes)));
    };
    EXPECT_EQ(component("U1").value, "LDO1");
    EXPECT_EQ(component("U2").value, "LDO1");
    EXPECT_EQ(component("C2").value, "C");
    EXPECT_FALSE(component("C2").valueNull);
    EXPECT_NE(componentBomKey(component("U1")), componentBomKey(component("U2")));
    EXPECT_EQ(metaOf("U1").description, "Low-dropout regulator");
    EXPECT_EQ(metaOf("U1").datasheet, "https://example.com/ldo1.pdf");

    // The footprint chooser, as the properties panel's browse button runs it.
    select(QStringLiteral("U1"));
    EXPECT_EQ(field<QLineEdit>("valueEdit")->text(), "LDO1");
    EXPECT_EQ(field<QPlainTextEdit>("descriptionEdit")->toPlainText(), "Low-dropout regulator");
    commits().setFootprintChooser([](QWidget*, const QString&, const QStringList&, QString* chosen) {
        *chosen = QStringLiteral("Package_TO_SOT_SMD:SOT-23-5_HandSoldering");
        return true;
    });
    QTest::mouseClick(field<QPushButton>("footprintBrowseButton"), Qt::LeftButton);
    EXPECT_EQ(metaOf("U1").footprint, "Package_TO_SOT_SMD:SOT-23-5_HandSoldering");
    EXPECT_EQ(metaOf("U1").description, "Low-dropout regulator");
    EXPECT_EQ(metaOf("U1").datasheet, "https://example.com/ldo1.pdf");
    EXPECT_EQ(metaOf("U2").footprint, "Package_TO_SOT_SMD:SOT-23-5");
    select(QStringLiteral("U1"));
    EXPECT_EQ(field<QLineEdit>("datasheetEdit")->text(), "https://example.com/ldo1.pdf");
    EXPECT_EQ(field<QPlainTextEdit>("descriptionEdit")->toPlainText(), "Low-dropout regulator");

    // A pasted part without a value takes the symbol's.
    const int u2 = int(std::distance(project()->components.cbegin(),
                                     std::find_if(project()->components.cbegin(), project()->components.cend(),
                                                  [](const Component& c) { return c.refdes == "U2"; })));
    project()->components[u2].value.clear();
    project()->components[u2].valueNull = true;
    select(QStringLiteral("U2"));
    window->componentClipboard().copySelection();
    window->onCursorMoved(QPointF(2540, 2540));
    ASSERT_EQ(window->componentClipboard().pasteAtCursor(), 1);
    EXPECT_EQ(project()->components.last().symbolRef, ldo.libId);
    EXPECT_EQ(project()->components.last().value, "LDO1");
}

// A net renamed in the panel with Return leaves the keyboard on the canvas: the panel's net page
// goes with the selection, and the next letter typed must not land in another panel's field.
TEST_F(PanelEditsTest, ANetRenamedWithReturnGivesTheKeyboardBackToTheCanvas)
{
    Net net;
    net.name = QStringLiteral("N$1");
    net.segments = {{{100, 50}, {100, 150}, {300, 150}}};
    project()->nets = {net};
    window->scene()->rebuildFromProject(project());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (QGraphicsItem* item : window->scene()->items()) {
        if (item->type() == WireItem::Type)
            item->setSelected(true);
    }
    window->propertyDock()->refresh();
    auto* name = field<QLineEdit>("netNameEdit");
    ASSERT_TRUE(name->isVisible());

    typeAndReturn(name, QStringLiteral("SDA"));
    QCoreApplication::processEvents();
    EXPECT_GE(project()->indexOfNet(QStringLiteral("SDA")), 0);
    EXPECT_EQ(QApplication::focusWidget(), window->view())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}
