// The import road on a session without a widget: where an import set lands (merged into a
// sheet, replacing a sheet's content, or as a new sheet), what each destination renames, and
// that undo takes exactly the import back.
#include "helpers_window.h"

#include "model/project.h"
#include "session/importlanding.h"
#include "session/projectsession.h"

#include <QImage>

#include <QUndoStack>
#include <optional>

namespace {

// Pins are numbered in the order of the nets, so net1 lands on pin "1" and net2 on pin "2". An
// empty net name still makes a pin; callers that want a single pin must remove the second one.
Component resistor(const QString& refdes, const QString& net1, const QString& net2)
{
    Component c;
    c.refdes = refdes;
    c.cls = QStringLiteral("resistor");
    for (const QString& net : {net1, net2}) {
        ComponentPin pin;
        // The size is read before the append, so the first pin sees 0 and becomes "1".
        pin.number = QString::number(c.pins.size() + 1);
        pin.net = net;
        c.pins.append(pin);
    }
    return c;
}

// A sheet of one resistor R1 between the nets A and SDA.
void fillWithR1(Project& p)
{
    p.components = {resistor("R1", "A", "SDA")};
    Net a;
    a.name = QStringLiteral("A");
    a.userNamed = true;
    a.pins = {{"R1", "1"}};
    // The copy carries userNamed over, so both nets count as named by the user; only the name and
    // the pins are then overwritten.
    Net sda = a;
    sda.name = QStringLiteral("SDA");
    sda.pins = {{"R1", "2"}};
    p.nets = {a, sda};
}

// Keeps the order of the component list. The tests compare whole lists, so imported parts are
// expected after the ones already on the sheet.
QStringList references(const Project& p)
{
    QStringList refs;
    for (const Component& c : p.components)
        refs << c.refdes;
    return refs;
}

// The open sheet and importSet() hold the same content, so a merge collides on the reference R1
// and on both net names at once. Tests steer a landing through `answer` and read back what the
// destination question was given.
class ImportLandingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The new project has to come first, since the fill writes into the project that the
        // session holds at that moment.
        session.newProject();
        fillWithR1(*session.project());
        // Takes the place of asking the user. The offered sheets and name are recorded before the
        // answer is looked at, so they are there even for a cancelled import. Capturing `this` is
        // sound because the callback lives in a member of the same fixture.
        landing.chooseDestination = [this](const QStringList& names, const QString& name, ImportDestination* choice) {
            offeredSheets = names;
            offeredName = name;
            if (!answer)
                return false;
            *choice = *answer;
            return true;
        };
    }

    // Builds a new set on each call. The landing gets a non-const pointer to it, so a set that has
    // been through one import should not be used for the next.
    Project importSet() const
    {
        Project set;
        fillWithR1(set);
        return set;
    }

    // Members are built in this order and destroyed in reverse: the settings exist before the
    // session, and the session outlives the landing that is constructed from it.
    IsolatedSettings isolated;
    ProjectSession session;
    ImportLanding landing{session};
    // Empty means that the user cancels: the callback then returns false and leaves the choice
    // untouched.
    std::optional<ImportDestination> answer;
    QStringList offeredSheets;
    QString offeredName;
};

TEST_F(ImportLandingTest, MergeRenamesCollisionsAndUndoTakesExactlyTheImportBack)
{
    // Mode, index of the target sheet, and name for a new sheet. Here the set goes into sheet 0,
    // the only one.
    answer = ImportDestination{ImportDestination::Merge, 0, {}};
    Project* open = session.project();
    const QList<Component> before = open->components;
    Project set = importSet();
    QString error;
    ASSERT_EQ(landing.runImport(&set, QStringLiteral("board"), QString(), &error), ImportOutcome::Done)
        << error.toStdString();
    EXPECT_EQ(offeredSheets, QStringList{QStringLiteral("Sheet1")});
    EXPECT_EQ(offeredName, QStringLiteral("board"));
    EXPECT_EQ(references(*open), (QStringList{"R1", "R2"}));
    EXPECT_GE(open->indexOfNet(QStringLiteral("SDA_imp")), 0) << "a taken signal name is renamed";
    // What the merge renamed is told, as the page and joins would be.
    const QString renumbered = QStringLiteral("Renumbered 1 reference(s) already used in the project: R1 \u2192 R2");
    // Both incoming names are taken, so both get the suffix and the count is 2.
    const QString renamed = QStringLiteral("2 other net name(s) the sheet already had were renamed to keep those nets "
                                           "apart: A \u2192 A_imp, SDA \u2192 SDA_imp");
    EXPECT_EQ(landing.notes(), renumbered + QLatin1Char('\n') + renamed);
    // mergeNotes() holds the net part alone, without the renumbered references that notes() puts
    // before it.
    EXPECT_EQ(landing.mergeNotes(), renamed);
    // The status text is a single line, so the notes that notes() separates by a line break are
    // joined with "; " here.
    EXPECT_EQ(landing.statusText(), QStringLiteral("Imported (1 reference) \u2014 ") + renumbered + "; " + renamed);
    // The whole merge has to be one command, or a single undo would leave part of the import
    // behind.
    ASSERT_EQ(session.undoStack()->count(), 1);
    EXPECT_EQ(session.undoStack()->command(0)->text(), QStringLiteral("board"));

    session.undoStack()->undo();
    EXPECT_EQ(references(*open), QStringList{QStringLiteral("R1")});
    // Back to A and SDA: the two renamed nets went with the parts.
    EXPECT_EQ(open->nets.size(), 2);
}

// The count a landing reports is the BOM's: a quad op amp placed as four units is one reference,
// its units are counted apart, and power symbols are no references.
TEST_F(ImportLandingTest, TheCountSaysReferencesAndUnitsApart)
{
    answer = ImportDestination{ImportDestination::Replace, 0, {}};
    Project set;
    // The four components share U1 and differ only in their unit number, which makes them one
    // reference. With R1 that gives 2 references and 4 + 1 = 5 symbol units.
    for (int unit = 1; unit <= 4; ++unit) {
        Component amp = resistor("U1", "IN", "OUT");
        amp.cls = QStringLiteral("ic");
        amp.unit = unit;
        set.components.append(amp);
    }
    set.components.append(resistor("R1", "IN", "OUT"));
    // Has a reference of its own, yet it is counted only as the 1 power symbol, in neither of the
    // other two figures.
    Component ground;
    ground.cls = QStringLiteral("gnd");
    ground.refdes = QStringLiteral("#PWR01");
    ground.value = QStringLiteral("GND");
    set.components.append(ground);
    QString error;
    ASSERT_EQ(landing.runImport(&set, QString(), QString(), &error), ImportOutcome::Done) << error.toStdString();
    EXPECT_EQ(landing.statusText(), QStringLiteral("Replaced sheet (2 references, 5 symbol units, 1 power symbol)"));
}

TEST_F(ImportLandingTest, ReplaceKeepsTheOldBackdropInItsUndo)
{
    Project* open = session.project();
    QImage backdrop(8, 8, QImage::Format_RGB32);
    backdrop.fill(Qt::red);
    // The local image stays as the yardstick: QImage compares by content, so the check after the
    // undo proves that the pixels came back, not merely some image.
    open->image = backdrop;
    open->imagePath = QStringLiteral("/somewhere/board.png");
    TextAnnotation note;
    note.text = QStringLiteral("keep me");
    open->textAnnotations = {note};

    answer = ImportDestination{ImportDestination::Replace, 0, {}};
    Project set;
    set.components = {resistor("R7", "X", "Y"), resistor("R8", "X", "Z")};
    QString error;
    ASSERT_EQ(landing.runImport(&set, QString(), QString(), &error), ImportOutcome::Done) << error.toStdString();
    EXPECT_EQ(references(*open), (QStringList{"R7", "R8"}));
    EXPECT_TRUE(open->image.isNull()) << "a replacement without a backdrop path removes it";
    EXPECT_TRUE(open->imagePath.isEmpty());
    // Units are left out of the text when there are as many of them as references.
    EXPECT_EQ(landing.statusText(), QStringLiteral("Replaced sheet (2 references)"));
    // The import was given no name, so the command falls back to a general text; a named import
    // uses its name, as the merge test shows.
    EXPECT_EQ(session.undoStack()->command(0)->text(), QStringLiteral("Replace sheet"));

    session.undoStack()->undo();
    EXPECT_EQ(references(*open), QStringList{QStringLiteral("R1")});
    EXPECT_EQ(open->image, backdrop);
    EXPECT_EQ(open->imagePath, QStringLiteral("/somewhere/board.png"));
    EXPECT_EQ(open->textAnnotations.size(), 1);
    // Redo must bring back the new parts and also remove the backdrop again, so the command needs
    // both states.
    session.undoStack()->redo();
    EXPECT_EQ(references(*open), (QStringList{"R7", "R8"}));
    EXPECT_TRUE(open->image.isNull());
}

TEST_F(ImportLandingTest, NewSheetsGetUniqueNamesAndReferencesUniqueAcrossSheets)
{
    Project* open = session.project();
    // Puts something on the stack, so that the count of 0 after the first landing shows that the
    // history was dropped.
    session.undoStack()->push(new QUndoCommand(QStringLiteral("an edit")));
    // A space becomes an underscore, a name already taken gets a number, and an empty one falls
    // back to the name handed to runImport.
    const struct
    {
        const char* typed;
        const char* sheet;
    } cases[] = {{"my board", "my_board"}, {"my board", "my_board_2"}, {"", "imported"}};
    // Starts at the sheet that is already open. After the first landing the project must list 2
    // sheets, with the new one current at index 1.
    int sheets = 1;
    for (const auto& c : cases) {
        answer = ImportDestination{ImportDestination::NewSheet, -1, QString::fromUtf8(c.typed)};
        Project set = importSet();
        QString error;
        ASSERT_EQ(landing.runImport(&set, QStringLiteral("imported"), QString(), &error), ImportOutcome::Done)
            << error.toStdString();
        ++sheets;
        ASSERT_EQ(open->sheets.size(), sheets);
        EXPECT_EQ(open->sheets.last().name, QString::fromLatin1(c.sheet));
        EXPECT_EQ(open->currentSheet, sheets - 1);
        EXPECT_EQ(session.undoStack()->count(), 0) << "adding a sheet is final";
        EXPECT_GE(open->indexOfNet(QStringLiteral("SDA")), 0) << "net names belong to their sheet";
    }
    // Each set arrives with R1 and must avoid the references of all sheets so far, so the three
    // landings give R2, R3 and R4. value(0) yields an empty component for an empty sheet, which
    // shows up as a failed comparison instead of a crash.
    QStringList all;
    for (const SheetEntry& s : std::as_const(open->sheets))
        all << s.components.value(0).refdes;
    EXPECT_EQ(all, (QStringList{"R1", "R2", "R3", "R4"}));
    // Only the last landing is told; the notes of the two before it are not kept.
    EXPECT_EQ(landing.notes(), QStringLiteral("Renumbered 1 reference(s) already used in the project: R1 \u2192 R4"));
    EXPECT_EQ(landing.statusText(), QStringLiteral("Added sheet imported (1 reference) \u2014 ") + landing.notes());
}

// What a landing renumbers it names, once per part (a part's units share one reference), without
// the power ports and flags whose references nobody sees; a long list names the first ten and
// counts the rest. A landing that renumbers nothing, or replaces a sheet, has no notes.
TEST_F(ImportLandingTest, RenumberedReferencesAreNamed)
{
    // Calls with the same reference and different n give the units of one part.
    const auto unit = [](const char* refdes, int n) {
        Component c = resistor(QString::fromLatin1(refdes), QStringLiteral("X"), QStringLiteral("Y"));
        c.cls = QStringLiteral("ic");
        c.symbolRef = QStringLiteral("Amplifier_Operational:LM358");
        c.unit = n;
        return c;
    };
    // The empty second net exists only to satisfy the helper; its pin is removed below, leaving
    // one pin on GND. Both symbols stand in the open sheet and in the import, so their references
    // collide, but the expected note names only U1.
    Component ground = resistor(QStringLiteral("#PWR1"), QStringLiteral("GND"), QString());
    ground.cls = QStringLiteral("gnd");
    ground.pins.removeLast();
    Component flag = resistor(QStringLiteral("#FLG1"), QStringLiteral("GND"), QString());
    flag.cls = QStringLiteral("flag");
    flag.pins.removeLast();
    // R1 to R13 are all taken, so the first free number is 14 and R1 becomes R14. The tenth pair
    // is R10 to R23, which leaves 3 to be counted.
    QList<Component> many;
    for (int i = 1; i <= 13; ++i)
        many << resistor(QStringLiteral("R%1").arg(i), QStringLiteral("X"), QStringLiteral("Y"));

    // In the last case many.at(4) is R5, given twice. "R?" takes the lowest free number, R1; the
    // first R5 keeps its reference and the repeated one becomes R2.
    const struct
    {
        const char* what;
        ImportDestination::Mode mode;
        QList<Component> open;
        QList<Component> incoming;
        QString notes;
    } cases[] = {
        {"a merge of an op-amp's two units",
         ImportDestination::Merge,
         {unit("U1", 1), ground, flag},
         {unit("U1", 1), unit("U1", 2), ground, flag},
         QStringLiteral("Renumbered 1 reference(s) already used in the project: U1 \u2192 U2")},
        {"a new sheet of thirteen taken resistors", ImportDestination::NewSheet, many, many,
         QStringLiteral("Renumbered 13 reference(s) already used in the project: R1 \u2192 R14, R2 \u2192 R15, "
                        "R3 \u2192 R16, R4 \u2192 R17, R5 \u2192 R18, R6 \u2192 R19, R7 \u2192 R20, R8 \u2192 R21, "
                        "R9 \u2192 R22, R10 \u2192 R23 and 3 more")},
        {"a merge of free references", ImportDestination::Merge, {unit("U1", 1)}, {unit("U2", 1)}, QString()},
        {"a replace", ImportDestination::Replace, {unit("U1", 1)}, {unit("U1", 1)}, QString()},
        // Annotated on the way, before the landing: still told once it has landed.
        {"a replace by parts not annotated or repeated",
         ImportDestination::Replace,
         {unit("U1", 1)},
         {resistor(QStringLiteral("R?"), QStringLiteral("X"), QStringLiteral("Y")), many.at(4), many.at(4)},
         QStringLiteral("Annotated 2 reference(s) that were not annotated or repeated another part's: R? \u2192 R1, "
                        "R5 \u2192 R2")},
    };
    for (const auto& c : cases) {
        // Each case starts from a new project, so no reference of an earlier case is still taken.
        session.newProject();
        session.project()->components = c.open;
        // A new sheet has no index yet, hence -1; the other modes aim at sheet 0.
        answer = ImportDestination{c.mode, c.mode == ImportDestination::NewSheet ? -1 : 0, {}};
        Project set;
        set.components = c.incoming;
        QString error;
        ASSERT_EQ(landing.runImport(&set, QStringLiteral("board"), QString(), &error), ImportOutcome::Done)
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(landing.notes(), c.notes) << c.what;
        // With no notes expected, the text searched for is the dash alone, so this also checks
        // that the status does not end in an empty note.
        EXPECT_EQ(landing.statusText().contains(QStringLiteral(" \u2014 ") + c.notes), !c.notes.isEmpty()) << c.what;
    }
}

// The title block is the project's, as its page is: a project without one takes the import's; one
// with its own keeps it, and the landing says that the import's was not carried.
TEST_F(ImportLandingTest, TitleBlockOfTheFirstImportIsTheProjects)
{
    // The answer and the session stay the same for all cases: each adds another sheet to one
    // project, so the order matters and the first case must be the one that sets the title block.
    answer = ImportDestination{ImportDestination::NewSheet, -1, {}};
    TitleBlock first;
    first.title = QStringLiteral("Sensor board");
    // The blank first entry has to survive, or "second" would move up a place and the comparison
    // would fail.
    first.comments = {QString(), QStringLiteral("second")};
    TitleBlock other = first;
    other.title = QStringLiteral("Power board");
    const struct
    {
        const char* what;
        TitleBlock incoming;
        TitleBlock kept;
        QString notes;
    } cases[] = {
        {"the first", first, first, QString()},
        {"the same again", first, first, QString()},
        {"none", TitleBlock(), first, QString()},
        {"another", other, first,
         QStringLiteral("The imported title block (\"Power board\") was not carried: the project keeps its own "
                        "(\"Sensor board\")")},
    };
    for (const auto& c : cases) {
        Project set = importSet();
        set.titleBlock = c.incoming;
        QString error;
        ASSERT_EQ(landing.runImport(&set, QStringLiteral("board"), QString(), &error), ImportOutcome::Done)
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(session.project()->titleBlock, c.kept) << c.what;
        // Searched for rather than compared as a whole, because the R1 in each set is renumbered
        // and puts its own note there too.
        EXPECT_EQ(landing.notes().contains(QStringLiteral("title block")), !c.notes.isEmpty()) << c.what;
        if (!c.notes.isEmpty()) {
            EXPECT_TRUE(landing.notes().contains(c.notes)) << landing.notes().toStdString();
        }
    }
}

TEST_F(ImportLandingTest, MergeIntoAnotherSheetSwitchesFirstAndCancelChangesNothing)
{
    Project* open = session.project();
    // The first sheet gets its entry before another is added, so R1 sits on sheet 0 while "Second"
    // is open at index 1.
    session.ensureSheets();
    session.addSheet(QStringLiteral("Second"));
    ASSERT_EQ(open->currentSheet, 1);
    session.undoStack()->push(new QUndoCommand(QStringLiteral("an edit")));

    // Without an answer the callback refuses. The outcome is Cancelled with an error text, while
    // the open sheet and the waiting edit stay as they were.
    answer.reset();
    Project cancelled = importSet();
    QString error;
    EXPECT_EQ(landing.runImport(&cancelled, QStringLiteral("x"), QString(), &error), ImportOutcome::Cancelled);
    EXPECT_EQ(error, QStringLiteral("Import cancelled."));
    EXPECT_EQ(open->currentSheet, 1);
    EXPECT_EQ(session.undoStack()->count(), 1);

    // Aims at sheet 0 while sheet 1 is open, so the landing must switch before it merges.
    answer = ImportDestination{ImportDestination::Merge, 0, {}};
    Project set = importSet();
    ASSERT_EQ(landing.runImport(&set, QStringLiteral("x"), QString(), &error), ImportOutcome::Done)
        << error.toStdString();
    EXPECT_EQ(open->currentSheet, 0);
    EXPECT_EQ(references(*open), (QStringList{"R1", "R2"}));
    // Were the edit on "Second" kept, the count would be 2.
    EXPECT_EQ(session.undoStack()->count(), 1) << "the other sheet's history is gone, the merge is there";
}

} // namespace

// What the road itself changed before the landing is told with the landing's own notes: the
// references it annotated and the wires it took out where they touched another net's wire.
TEST_F(ImportLandingTest, TheRoadsOwnChangesAreToldWithTheLanding)
{
    answer = ImportDestination{ImportDestination::Replace, 0, {}};
    Project set;
    // Becomes R1 although the open sheet has an R1 as well: that one is replaced and does not
    // block the number.
    set.components = {resistor("R?", "A", "B")};
    Net a;
    a.name = QStringLiteral("A");
    a.userNamed = true;
    // A's wire runs along y = 0 from x = 0 to 1016, so B's start at x = 508 lies in the middle of
    // it, not at an end.
    a.segments = {{QPointF(0, 0), QPointF(1016, 0)}};
    Net b = a;
    b.name = QStringLiteral("B");
    // B's wire starts on A's: KiCad would join them.
    b.segments = {{QPointF(508, 0), QPointF(508, 508)}};
    set.nets = {a, b};
    QString error;
    ASSERT_EQ(landing.runImport(&set, QStringLiteral("board"), QString(), &error), ImportOutcome::Done)
        << error.toStdString();
    // One note per line, in the order the changes were made: annotation first, then the wires.
    const QStringList notes = landing.notes().split(QLatin1Char('\n'));
    ASSERT_EQ(notes.size(), 2) << landing.notes().toStdString();
    EXPECT_EQ(notes.at(0),
              QStringLiteral("Annotated 1 reference(s) that were not annotated or repeated another "
                             "part's: R? \u2192 R1"));
    EXPECT_TRUE(notes.at(1).startsWith(QStringLiteral("Took out 1 wire(s) that touched another net's wire")))
        << notes.at(1).toStdString();
    EXPECT_EQ(landing.statusText(), QStringLiteral("Replaced sheet (1 reference) \u2014 ") + notes.join("; "));

    // A landing called on its own starts its notes afresh.
    Project again = importSet();
    // Goes straight to the replacement, past runImport and the destination question. This set has
    // nothing to annotate and no wires, so a note left here could only come from the import
    // before.
    ASSERT_TRUE(landing.replaceSheetWithImport(&again, QStringLiteral("again"), QString(), &error));
    EXPECT_EQ(landing.notes(), QString());
}
