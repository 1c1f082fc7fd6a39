#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "canvas/movelabelcmd.h"
#include "helpers_commands.h"

// Edits of one component's fields and of one BOM metadata field.

using namespace cmdtest;

namespace {

BomMeta metaWithMpn(const char* mpn)
{
    BomMeta m;
    m.mpn = QString::fromUtf8(mpn);
    m.footprint = QStringLiteral("FP-") + m.mpn;
    return m;
}

} // namespace

// The value's group metadata moves only when nothing else needs it where it is.
TEST(EditComponentValueCmd, MovesGroupMetadataOnlyWhenSafe)
{
    struct Case
    {
        const char* name;
        const char* newValue;
        bool othersShareKey; // R2 and R3 keep resistor|1k
        bool oldKeyHasMeta;
        bool newKeyHasMeta; // resistor|4k7 already holds an entry
        bool expectMoved;
    };
    const Case cases[] = {
        {"sole user, free target", "4k7", false, true, false, true},
        {"other parts share the key", "4k7", true, true, false, false},
        {"target already stored", "4k7", false, true, true, false},
        {"no metadata under the old key", "4k7", false, false, false, false},
        {"same value", "1k", false, true, false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Project p = wiredSheet();
        if (!tc.othersShareKey) {
            p.components[1].value = QStringLiteral("2k2");
            p.components[3].value = QStringLiteral("3k3");
        }
        if (!tc.oldKeyHasMeta)
            p.bomMeta.remove(QStringLiteral("resistor|1k"));
        if (tc.newKeyHasMeta)
            p.bomMeta.insert(QStringLiteral("resistor|4k7"), metaWithMpn("KEEP-4K7"));
        p.components[0].valueNull = true;
        const Project before = p;
        const BomMeta oldMeta = p.bomMeta.value(QStringLiteral("resistor|1k"));

        QUndoStack stack;
        auto* cmd = new EditComponentValueCmd(&p, 0, QString::fromUtf8(tc.newValue));
        stack.push(cmd);
        EXPECT_EQ(p.components[0].value, tc.newValue);
        EXPECT_FALSE(p.components[0].valueNull);
        EXPECT_TRUE(p.components[0].userEdited);
        EXPECT_TRUE(p.dirty);
        EXPECT_EQ(cmd->movedMeta(), tc.expectMoved);
        if (tc.expectMoved) {
            EXPECT_FALSE(p.bomMeta.contains(QStringLiteral("resistor|1k")));
            EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|4k7")), oldMeta);
        } else {
            EXPECT_EQ(p.bomMeta.contains(QStringLiteral("resistor|1k")), tc.oldKeyHasMeta);
            if (tc.newKeyHasMeta) {
                EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|4k7")).mpn, "KEEP-4K7");
            }
        }

        stack.undo();
        expectSameDocument(p, before);
        stack.redo();
        EXPECT_EQ(cmd->movedMeta(), tc.expectMoved);
        EXPECT_EQ(p.components[0].value, tc.newValue);
    }
}

TEST(EditComponentValueCmd, ClassChangeLeavesMetadataUnderTheOldClass)
{
    Project p = wiredSheet();
    QUndoStack stack;
    stack.push(new EditComponentClassCmd(&p, 0, QStringLiteral("fuse")));
    EXPECT_EQ(p.components[0].cls, "fuse");
    EXPECT_TRUE(p.bomMeta.contains(QStringLiteral("resistor|1k")));
    EXPECT_FALSE(p.bomMeta.contains(QStringLiteral("fuse|1k")));
}

TEST(EditComponentRefdesCmd, RewritesEveryPinReferenceButNoNetName)
{
    Project p = wiredSheet();
    // A second part also named R1, and a net whose name carries the reference.
    p.components[4].refdes = QStringLiteral("R1");
    p.nets[2].pins.append({QStringLiteral("R1"), QStringLiteral("9")});
    p.nets[0].name = QStringLiteral("Net-(R1-1)");
    const Project before = p;

    QUndoStack stack;
    auto* cmd = new EditComponentRefdesCmd(&p, 0, QStringLiteral("R7"));
    EXPECT_EQ(cmd->text(), "Edit refdes -> R7");
    stack.push(cmd);
    EXPECT_EQ(p.components[0].refdes, "R7");
    EXPECT_EQ(p.components[4].refdes, "R1"); // only the edited part's own reference changes
    EXPECT_EQ(p.nets[0].pins[0], qMakePair(QStringLiteral("R7"), QStringLiteral("1")));
    EXPECT_EQ(p.nets[1].pins[0], qMakePair(QStringLiteral("R7"), QStringLiteral("2")));
    EXPECT_EQ(p.nets[2].pins.last(), qMakePair(QStringLiteral("R7"), QStringLiteral("9")));
    EXPECT_EQ(p.nets[0].name, "Net-(R1-1)");
    stack.undo();
    expectSameDocument(p, before);

    // A part without a reference rewrites nothing.
    p.components[2].refdes.clear();
    const Project unnamed = p;
    stack.push(new EditComponentRefdesCmd(&p, 2, QStringLiteral("C9")));
    EXPECT_EQ(p.nets, unnamed.nets);
    stack.undo();
    expectSameDocument(p, unnamed);
}

TEST(EditBomMetaCmd, CreatesOrEditsOneFieldAndUndoesExactly)
{
    struct Case
    {
        const char* key;
        int field;
        bool existed;
    };
    const Case cases[] = {
        {"resistor|1k", BomFootprint, true},
        {"resistor|1k", BomMpn, true},
        {"capacitor|1k", BomFootprint, false},
        {"capacitor|1k", BomManufacturerId, false},
        {"resistor|1k", 9, true}, // no such field: the entry is stored unchanged
        {"diode-uni|", 9, false}, // no such field: an empty entry appears, then goes
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.key) + " field " + std::to_string(tc.field));
        Project p = wiredSheet();
        const Project before = p;
        QUndoStack stack;
        auto* cmd = new EditBomMetaCmd(&p, QString::fromUtf8(tc.key), tc.field, QStringLiteral("NEW"));
        stack.push(cmd);
        EXPECT_EQ(cmd->id(), 8);
        EXPECT_TRUE(p.bomMeta.contains(QString::fromUtf8(tc.key)));
        const BomMeta now = p.bomMeta.value(QString::fromUtf8(tc.key));
        if (tc.field == BomFootprint) {
            EXPECT_EQ(now.footprint, "NEW");
        }
        if (tc.field == BomManufacturerId) {
            EXPECT_EQ(now.manufacturerId, "NEW");
        }
        if (!tc.existed && tc.field == BomFootprint) {
            BomMeta only;
            only.footprint = QStringLiteral("NEW");
            EXPECT_EQ(now, only);
        }
        stack.undo();
        expectSameDocument(p, before);
    }
    EXPECT_EQ(bomFieldLabel(5), "Mfr ID");
    EXPECT_EQ(bomFieldLabel(6), "");
    EXPECT_EQ(EditBomMetaCmd(nullptr, "resistor|1k", BomDatasheet, "x").text(), "Edit BOM Datasheet (resistor|1k)");
}

TEST(MoveLabelCmd, DragsOfOneLabelMergeOthersDoNot)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    stack.push(new MoveLabelCmd(&p, 0, ComponentLabel::Reference, TextAnchor::Free, {5, 5}));
    stack.push(new MoveLabelCmd(&p, 0, ComponentLabel::Reference, TextAnchor::Free, {9, -3}));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(p.components[0].refdesOffset, QPointF(9, -3));
    stack.push(new MoveLabelCmd(&p, 0, ComponentLabel::Value, TextAnchor::Left, {1, 1}));
    stack.push(new MoveLabelCmd(&p, 1, ComponentLabel::Value, TextAnchor::Left, {1, 1}));
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(p.components[0].valueAnchor, TextAnchor::Left);

    stack.undo();
    stack.undo();
    EXPECT_EQ(p.components[0].refdesAnchor, TextAnchor::Free);
    stack.undo(); // both reference drags at once
    expectSameDocument(p, before);
}

TEST(ComponentEditCmds, UndoRestoresWhetherTheFileRecordsTheOverride)
{
    Project p = wiredSheet();
    const QByteArray before = netlistBytes(p);
    ASSERT_FALSE(before.contains("label_visibility"));
    QUndoStack stack;
    stack.push(new EditComponentLabelVisCmd(&p, 0, 1, false));
    EXPECT_FALSE(p.components[0].showValue);
    EXPECT_TRUE(p.components[0].showValueSet);
    EXPECT_TRUE(netlistBytes(p).contains("label_visibility"));
    stack.push(new EditComponentLabelLayoutCmd(&p, 0, int(TextAnchor::Bottom), 2.5));
    EXPECT_EQ(p.components[0].refdesAnchor, TextAnchor::Bottom);
    EXPECT_EQ(p.components[0].valueAnchor, TextAnchor::Bottom);
    EXPECT_TRUE(netlistBytes(p).contains("label_layout"));
    stack.undo();
    stack.undo();
    EXPECT_TRUE(p.components[0].showValue);
    EXPECT_EQ(netlistBytes(p), before);
}

TEST(UpdateMpnCmd, PinsChangeOnlyWhenGiven)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    stack.push(new UpdateMpnCmd(&p, 0, QStringLiteral("ERJ-3EKF"), {}));
    EXPECT_EQ(p.components[0].ownMpn, "ERJ-3EKF");
    EXPECT_EQ(p.components[0].pins, before.components[0].pins);
    stack.undo();
    expectSameDocument(p, before);

    const QList<ComponentPin> pins = {pin("A", "", {1, 1})};
    auto* cmd = new UpdateMpnCmd(&p, 0, QStringLiteral("X1"), pins);
    EXPECT_EQ(cmd->text(), "Update MPN -> X1");
    stack.push(cmd);
    EXPECT_EQ(p.components[0].pins, pins);
    stack.undo();
    expectSameDocument(p, before);
}

// Ids, texts, and the stale-index guard of every component command.
TEST(ComponentEditCmds, IdsTextsAndStaleIndex)
{
    Project p = wiredSheet();
    struct Case
    {
        QUndoCommand* cmd;
        int id;
        const char* text;
    };
    auto make = [&](int i) -> QList<Case> {
        return {
            {new EditComponentRefdesCmd(&p, i, "R9"), 9, "Edit refdes -> R9"},
            {new EditComponentClassCmd(&p, i, "fuse"), 10, "Edit class -> fuse"},
            {new EditComponentValueCmd(&p, i, "2k"), 11, "Edit value -> 2k"},
            {new EditComponentDeviceNameCmd(&p, i, "Dev"), 17, "Edit device name -> Dev"},
            {new EditComponentMouserUrlCmd(&p, i, "https://m"), 19, "Edit Mouser URL override"},
            {new EditComponentLabelVisCmd(&p, i, 0, false), 20, "Toggle refdes visibility"},
            {new EditComponentLabelVisCmd(&p, i, 1, false), 20, "Toggle value visibility"},
            {new EditComponentLabelLayoutCmd(&p, i, 1, 2.0), 21, "Edit label layout"},
            {new MoveLabelCmd(&p, i, ComponentLabel::Reference, TextAnchor::Free, {1, 2}), 26, "Move reference label"},
            {new MoveLabelCmd(&p, i, ComponentLabel::Value, TextAnchor::Free, {1, 2}), 26, "Move value label"},
            {new UpdateMpnCmd(&p, i, "M1", {}), 30, "Update MPN -> M1"},
            {new EditComponentVoltageCmd(&p, i, "5V"), 31, "Edit voltage -> 5V"},
        };
    };
    for (const Case& tc : make(0)) {
        EXPECT_EQ(tc.cmd->id(), tc.id);
        EXPECT_EQ(tc.cmd->text(), tc.text);
        delete tc.cmd;
    }

    // The component list shrank behind the stack's back: nothing is written, not even dirty.
    for (const Case& tc : make(4)) {
        Project shrunk = p;
        p.components.removeLast();
        p.dirty = false;
        const Project before = p;
        tc.cmd->redo();
        tc.cmd->undo();
        EXPECT_TRUE(p == before) << tc.text;
        delete tc.cmd;
        p = shrunk;
    }
}
