/*
 * Plays a text script of edits against an open project and prints what became of it. The script is
 * cut at semicolons, and each piece is split into words, echoed and dispatched by its first word
 * to a handler. Most handlers push an undo command on the session's stack, so a script takes the
 * same path as undoable edits. The handlers share a selection of component indices and two sets of
 * touched components and nets, from which the closing report is written. The first non-zero status
 * ends the run without that report.
 */
#include "cli/testeditscript.h"
#include "cli/modeoutput.h"

#include "canvas/componenteditcmds.h"
#include "canvas/componentitem.h"
#include "canvas/deletecmd.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editlibrarypinnamecmd.h"
#include "canvas/mirrorcmd.h"
#include "canvas/movecmd.h"
#include "canvas/placecomponentcmd.h"
#include "canvas/rotatecmd.h"
#include "canvas/schematicscene.h"
#include "canvas/wireeditcmds.h"
#include "canvas/wireitem.h"
#include "canvas/wiretool.h"
#include "model/bomcsv.h"
#include "model/classtosymbol.h"
#include "model/controlcharacters.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// A real number as a text stream writes it by default (six significant digits).
QString real(double value)
{
    // Large values lose digits here: 1234567 is written as 1.23457e+06, so the output is for
    // reading and not for restoring coordinates.
    QString out;
    QTextStream(&out) << value;
    return out;
}

QString point(const QPointF& p)
{
    return QStringLiteral("(") + real(p.x()) + QLatin1Char(',') + real(p.y()) + QLatin1Char(')');
}

// A word as an int; a word that is not a number counts as 0.
int looseInt(const QString& word)
{
    return word.toInt();
}

// "inf" and "nan" parse as numbers but are no coordinates: they count as not a number.
bool strictReal(const QString& word, double* value)
{
    // The target is written on success alone, so on failure the caller's starting value stays.
    bool ok = false;
    const double v = word.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Falls back to 0 for anything strictReal refuses, so "move abc 5" shifts by (0,5).
double looseReal(const QString& word)
{
    double v = 0.0;
    return strictReal(word, &v) ? v : 0.0;
}

// The state of one script run. The selection outlives a command and is what rotate, mirror, move
// and delete act on, so a script has to select first. An object serves a single run, since the
// touched sets are never emptied.
class EditScriptRun
{
public:
    // The session, its project and its undo stack must exist, because they are bound as references
    // for the whole run. The scene and the library stay pointers and may be null, and the
    // datasheet callback may be empty.
    explicit EditScriptRun(const EditScriptTarget& target)
        : session(*target.session)
        , scene(target.scene)
        , openDatasheet(target.openDatasheet)
        , library(target.session->library())
        , project(*target.session->project())
        , stack(*target.session->undoStack())
    { }

    int run(const QString& script);

private:
    // Each returns 0 to go on, or the status that ends the run (its message already written).
    int runCommand(const QString& name, const QStringList& words);
    // Replaces the selection with the indices among the words. Words that are no integers are
    // skipped, so "select 3 x 5" selects 3 and 5. The range is not checked here. With onCanvas the
    // matching scene items are selected too; without a scene that part drops out.
    int select(const QStringList& words, bool onCanvas);
    int rotate(const QStringList& words);
    int mirror(const QStringList& words);
    int move(const QStringList& words);
    int remove();
    // Draws one wire through the given points. The coordinates are parsed strictly and all of them
    // before anything is drawn, so a bad one leaves the project as it was.
    int wire(const QStringList& words);
    int wireDelete(const QStringList& words);
    int bomEdit(const QStringList& words);
    // Places a library symbol at a position. The position must be valid, while rotation and
    // mirroring are optional and loosely read: an unreadable rotation counts as 0.
    int place(const QStringList& words);
    int libPin(const QStringList& words);
    int mouserOverride(const QStringList& words);
    // Saves the netlist and, beside it, a BOM whose path is derived from the netlist's.
    int save(const QStringList& words);
    int datasheetOpen();
    int assertCounts(const QStringList& words);
    void writeFinalState();

    // Writes the message and hands the status back, so that a handler can report and leave in one
    // statement. The default of 4 stands for a command that could not be carried out; assertCounts
    // passes 5 for a mismatch.
    int fail(const QString& message, int status = 4)
    {
        writeModeLine(stderr, message);
        return status;
    }
    // Records indices as given, without a range check; the final report copes with the ones that
    // no longer fit.
    void touch(const QList<int>& indices)
    {
        for (int i : indices)
            touchedComponents.insert(i);
    }
    int itemCount(int type) const;

    ProjectSession& session;
    SchematicScene* scene;
    std::function<bool()> openDatasheet;
    SymbolLibrary* library;
    Project& project;
    QUndoStack& stack;
    // Indices into project.components, in the order they were selected. Duplicates are kept, and
    // an index may be out of range.
    QList<int> selection;
    // An ordered set, so the final report lists components by ascending index, each once.
    std::set<int> touchedComponents;
    // Net names rather than indices, so they can still be looked up after edits have changed the
    // net list. May hold the empty name of unconnected pins.
    QSet<QString> touchedNets;
};

// Commands run in script order, and those before a failing one stay applied. Empty pieces are
// ignored, so "select 0;; rotate 90;" is two commands. A semicolon always separates, which means
// that no argument can contain one.
int EditScriptRun::run(const QString& script)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList parts = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const QStringList words = part.split(whitespace, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // Names, references and values with control characters are refused before they are echoed.
        if (std::any_of(words.cbegin(), words.cend(), holdsControlCharacters)) {
            // The message shows a cleaned copy, since echoing the raw text would send the control
            // characters to the terminal.
            QString shown = part;
            stripControlCharacters(shown);
            return fail(QStringLiteral("test-edit: control characters in the command \"%1\"").arg(shown));
        }
        // Echoed before it runs, so that the output of a failing script shows which command was
        // the last.
        writeModeLine(stdout, QStringLiteral("  cmd: ") + part);
        // Remembered to tell whether the command moved the stack forward. Only then is the
        // document checked: undo lowers the index, and assert-counts leaves it alone.
        const int before = stack.index();
        // The command name is matched in lower case, the other words keep theirs. The name stays
        // in the list as words[0], so arguments start at 1 and every size check in the handlers
        // counts it.
        if (const int status = runCommand(words.first().toLower(), words))
            return status;
        // An edit that puts a number where no reader takes it (a move by 1e300) is taken back:
        // the document would save and never open again.
        if (stack.index() > before) {
            if (const QString problem = documentNumberProblem(project); !problem.isEmpty()) {
                stack.undo();
                return fail(QStringLiteral("test-edit: \"%1\" was undone, it puts the drawing out of range: %2")
                                .arg(part, problem));
            }
        }
    }
    writeFinalState();
    return 0;
}

int EditScriptRun::runCommand(const QString& name, const QStringList& words)
{
    if (name == QLatin1String("select"))
        return select(words, false);
    if (name == QLatin1String("gui-select"))
        return select(words, true);
    if (name == QLatin1String("rotate"))
        return rotate(words);
    if (name == QLatin1String("mirror"))
        return mirror(words);
    if (name == QLatin1String("move"))
        return move(words);
    if (name == QLatin1String("delete"))
        return remove();
    if (name == QLatin1String("wire"))
        return wire(words);
    if (name == QLatin1String("wire-delete"))
        return wireDelete(words);
    if (name == QLatin1String("bom-edit"))
        return bomEdit(words);
    if (name == QLatin1String("place"))
        return place(words);
    if (name == QLatin1String("libpin"))
        return libPin(words);
    if (name == QLatin1String("mouseroverride"))
        return mouserOverride(words);
    if (name == QLatin1String("save"))
        return save(words);
    // Works on the session's own stack and does nothing when no command is left to undo. What it
    // changes is not added to the touched sets, so the report shows it only if another command
    // named it.
    if (name == QLatin1String("undo")) {
        stack.undo();
        return 0;
    }
    // Moves the index forward like a new edit, so run checks the document's numbers after it too.
    if (name == QLatin1String("redo")) {
        stack.redo();
        return 0;
    }
    if (name == QLatin1String("datasheet-open"))
        return datasheetOpen();
    if (name == QLatin1String("assert-counts"))
        return assertCounts(words);
    return fail(QStringLiteral("test-edit: unknown command '") + name + QLatin1Char('\''));
}

// ---- Selection and component edits -----------------------------------------------------------

int EditScriptRun::select(const QStringList& words, bool onCanvas)
{
    selection.clear();
    // Fetched once for all indices, topmost item first.
    const QList<QGraphicsItem*> items = onCanvas && scene ? scene->items(Qt::DescendingOrder) : QList<QGraphicsItem*>();
    for (int i = 1; i < words.size(); ++i) {
        bool ok = false;
        const int index = words[i].toInt(&ok);
        if (!ok)
            continue;
        selection.append(index);
        touchedComponents.insert(index);
        for (QGraphicsItem* it : items) {
            // The type is compared first because static_cast verifies nothing. The inner loop
            // stops at the first item that stands for the component.
            if (it->type() == ComponentItem::Type && static_cast<ComponentItem*>(it)->componentIndex() == index) {
                it->setSelected(true);
                break;
            }
        }
    }
    return 0;
}

// The angle is read loosely, so a word that is no integer gives a rotation by 0.
int EditScriptRun::rotate(const QStringList& words)
{
    if (words.size() < 2)
        return fail(QStringLiteral("rotate needs <delta>"));
    // Pushing runs the command at once and hands its ownership to the stack, so nothing here
    // applies the edit separately or deletes the object. The same holds for the other pushes
    // below.
    stack.push(new RotateCmd(&project, library, selection, looseInt(words[1])));
    touch(selection);
    return 0;
}

int EditScriptRun::mirror(const QStringList& words)
{
    if (words.size() < 2)
        return fail(QStringLiteral("mirror needs H|V"));
    // Anything but "v" or "V" means the H axis, 0.
    const int axis = words[1].toUpper() == QLatin1String("V") ? 1 : 0;
    stack.push(new MirrorCmd(&project, library, selection, axis));
    touch(selection);
    return 0;
}

// Shifts each selected component by the same offset. The three lists run in parallel, entry i of
// each belonging to one component: with "move 5 0" a component at (10,20) gets the old point
// (10,20) and the new point (15,20).
int EditScriptRun::move(const QStringList& words)
{
    if (words.size() < 3)
        return fail(QStringLiteral("move needs <dx> <dy>"));
    const QPointF delta(looseReal(words[1]), looseReal(words[2]));
    QList<int> indices;
    QList<QPointF> olds;
    QList<QPointF> news;
    // Indices outside the component list are left out here, because the position is read from the
    // list right below.
    for (int index : std::as_const(selection)) {
        if (index < 0 || index >= project.components.size())
            continue;
        const QPointF at = project.components[index].xy;
        indices.append(index);
        olds.append(at);
        news.append(at + delta);
    }
    stack.push(new MoveCmd(&project, library, indices, olds, news));
    touch(indices);
    return 0;
}

// Deletes the selected components and empties the selection, since its indices were meant for the
// list before the deletion. They are recorded as touched first, while they are still known.
int EditScriptRun::remove()
{
    stack.push(new DeleteCmd(&project, selection));
    touch(selection);
    selection.clear();
    return 0;
}

// ---- Wires and BOM -----------------------------------------------------------------------------

int EditScriptRun::wire(const QStringList& words)
{
    // The size includes the command name, so a valid one is odd and at least 5: "wire 0 0 10 0"
    // has 5 words and gives the two points (0,0) and (10,0).
    if (words.size() < 5 || words.size() % 2 == 0)
        return fail(QStringLiteral("wire needs an even number of coords >= 4"));
    QList<QPointF> points;
    for (int i = 1; i + 1 < words.size(); i += 2) {
        double x = 0.0;
        double y = 0.0;
        // The reported token is that of the pair's x, also when y is the bad one.
        if (!strictReal(words[i], &x) || !strictReal(words[i + 1], &y))
            return fail(QStringLiteral("wire: bad coord at token %1").arg(i));
        points.append(QPointF(x, y));
    }
    // A tool of its own: an editor's wire tool may be in the middle of a run.
    WireTool tool;
    QString netName;
    QString error;
    // The tool supplies the name of the net the run belongs to, which is the only way the report
    // learns of it.
    if (!tool.drawRun(scene, points, &netName, &error))
        return fail(QStringLiteral("wire: ") + error);
    touchedNets.insert(netName);
    return 0;
}

// The segment index is parsed strictly, because a typing error read as 0 would name the first
// segment of the net.
int EditScriptRun::wireDelete(const QStringList& words)
{
    if (words.size() < 3)
        return fail(QStringLiteral("wire-delete needs <net> <idx>"));
    bool ok = false;
    const int segment = words[2].toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("wire-delete: bad segment index"));
    stack.push(new WireDeleteCmd(&project, words[1], segment));
    touchedNets.insert(words[1]);
    return 0;
}

// Sets one BOM column for a key. The key is used as written, the column name in any case. At least
// one word of value is required, so a script cannot clear a column this way.
int EditScriptRun::bomEdit(const QStringList& words)
{
    if (words.size() < 4)
        return fail(QStringLiteral("bom-edit needs <key> <col> <value>"));
    // The position in this list is the field number handed to EditBomMetaCmd, so "notes" is 2.
    // Reordering or inserting names would write into another column.
    static const QStringList columns{QStringLiteral("footprint"), QStringLiteral("mpn"), QStringLiteral("notes"),
                                     QStringLiteral("description"), QStringLiteral("datasheet")};
    const QString column = words[2].toLower();
    const int field = int(columns.indexOf(column));
    if (field < 0) {
        return fail(QStringLiteral("bom-edit: unknown column '") + column +
                    QStringLiteral("' (expected footprint|mpn|notes|description|datasheet)"));
    }
    // The value may have several words. They are joined with single spaces, so a longer gap in the
    // script shrinks to one.
    const QString value = words.mid(3).join(QLatin1Char(' '));
    stack.push(new EditBomMetaCmd(&project, words[1], field, value));
    return 0;
}

// ---- Library edits ---------------------------------------------------------------------------

int EditScriptRun::place(const QStringList& words)
{
    if (words.size() < 4)
        return fail(QStringLiteral("place needs <libId> <x> <y> [rot] [mirror]"));
    double x = 0.0;
    double y = 0.0;
    if (!strictReal(words[2], &x) || !strictReal(words[3], &y))
        return fail(QStringLiteral("place: bad x/y"));
    const int rotation = words.size() > 4 ? looseInt(words[4]) : 0;
    bool mirrored = false;
    // "1", "true", "yes" and "y" in any case mean mirrored; every other word means not mirrored.
    if (words.size() > 5) {
        const QString m = words[5].toLower();
        mirrored = m == QLatin1String("1") || m == QLatin1String("true") || m == QLatin1String("yes") ||
            m == QLatin1String("y");
    }
    if (!library)
        return fail(QStringLiteral("place: no symbol library loaded"));
    const QString libId = words[1];
    const SymbolDef* symbol = library->find(libId);
    if (!symbol)
        return fail(QStringLiteral("place: symbol '") + libId + QStringLiteral("' not in library"));
    // The pointer is kept because the index of the new component is asked for after the push,
    // which is what carries out the placing.
    auto* cmd = new PlaceComponentCmd(&project, symbol, libId, QPointF(x, y), rotation, mirrored, 1);
    stack.push(cmd);
    const int index = cmd->placedIndex();
    if (index >= 0 && index < project.components.size()) {
        const Component& c = project.components[index];
        writeModeLine(stdout,
                      QStringLiteral("  placed [%1] refdes=").arg(index) + c.refdes + QStringLiteral(" cls=") + c.cls +
                          QStringLiteral(" pos=") + point(c.xy) + QStringLiteral(" rot=%1").arg(c.rotation) +
                          QStringLiteral(" libId=") + c.symbolRef);
        touchedComponents.insert(index);
    }
    return 0;
}

// Renames a pin in the symbol library through a component that uses the symbol. The edit is to the
// library definition and not to the one component. Both indices are read loosely, so a word that
// is no integer addresses entry 0.
int EditScriptRun::libPin(const QStringList& words)
{
    if (words.size() < 4)
        return fail(QStringLiteral("libpin needs <compIdx> <pinIdx> <newName>"));
    const int index = looseInt(words[1]);
    const int pin = looseInt(words[2]);
    const QString newName = words[3];
    if (!library || index < 0 || index >= project.components.size())
        return fail(QStringLiteral("libpin: bad index or no library"));
    const Component& c = project.components[index];
    // The component's own symbol reference wins; the mapping from its class is used only when that
    // is empty.
    const QString libId = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
    const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId);
    if (!symbol || pin < 0 || pin >= symbol->pins.size())
        return fail(QStringLiteral("libpin: unbound or pin out of range"));
    // The old name is printed before the push, while symbol still describes the state before the
    // rename.
    writeModeLine(stdout,
                  QStringLiteral("  libpin libId=") + libId + QStringLiteral(" path=") + symbol->sourceFile +
                      QStringLiteral(" before='") + symbol->pins[pin].name + QLatin1Char('\''));
    auto* rename = new EditLibraryPinNameCmd(library, libId, pin, newName, session.libraries().applicationFolder());
    // Copied before the push, since from then on the stack owns the command and may already have
    // deleted it. A refused rename is pushed all the same and then ends the run with its message.
    const QString refusal = rename->refusalMessage();
    stack.push(rename);
    if (!refusal.isEmpty())
        return fail(QStringLiteral("libpin: ") + refusal);
    // Looked up anew instead of reusing symbol, so the line shows what the library holds after the
    // edit. A symbol or pin that is gone prints as an empty name.
    const SymbolDef* after = library->find(libId);
    const QString now = after && pin < after->pins.size() ? after->pins[pin].name : QString();
    writeModeLine(stdout, QStringLiteral("  libpin after='") + now + QLatin1Char('\''));
    touchedComponents.insert(index);
    return 0;
}

// Sets the override URL of one component. The URL is a single word, so it can hold neither spaces
// nor, because of the split in run, semicolons.
int EditScriptRun::mouserOverride(const QStringList& words)
{
    if (words.size() < 3)
        return fail(QStringLiteral("mouseroverride needs <compIdx> <url>"));
    const int index = looseInt(words[1]);
    if (index < 0 || index >= project.components.size())
        return fail(QStringLiteral("mouseroverride: bad index"));
    stack.push(new EditComponentMouserUrlCmd(&project, index, words[2]));
    // Read back from the project, so the output shows the stored value and not the argument.
    const QString now = index < project.components.size() ? project.components[index].mouserUrlOverride : QString();
    writeModeLine(stdout, QStringLiteral("  mouseroverride comp=%1 override='").arg(index) + now + QLatin1Char('\''));
    touchedComponents.insert(index);
    return 0;
}

// ---- Files, panels, assertions ---------------------------------------------------------------

int EditScriptRun::save(const QStringList& words)
{
    if (words.size() < 2)
        return fail(QStringLiteral("save needs <path>"));
    // All words after the command form the path, so it may contain single spaces.
    const QString path = words.mid(1).join(QLatin1Char(' '));
    const QString bomPath = bomCsvPathFor(path);
    QString error;
    if (!session.saveNetlist(path, bomPath, &error))
        return fail(QStringLiteral("save failed: ") + error);
    writeModeLine(stdout, QStringLiteral("saved: ") + path);
    writeModeLine(stdout, QStringLiteral("saved BOM: ") + bomPath);
    return 0;
}

// The outcome is printed but does not affect the status: a false result lets the script go on just
// like a true one.
int EditScriptRun::datasheetOpen()
{
    if (!openDatasheet) {
        // Reported, but the run goes on.
        writeModeLine(stderr, QStringLiteral("datasheet-open: no PropertyDock"));
        return 0;
    }
    const bool opened = openDatasheet();
    writeModeLine(stdout,
                  QStringLiteral("  datasheet-open result: ") +
                      (opened ? QStringLiteral("true") : QStringLiteral("false")));
    return 0;
}

// Counts the scene items of one type. Without a scene the count is 0, so a script run without a
// canvas has to expect 0 items in assert-counts.
int EditScriptRun::itemCount(int type) const
{
    if (!scene)
        return 0;
    int n = 0;
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* it : all) {
        if (it->type() == type)
            ++n;
    }
    return n;
}

// Compares the component count of the project and the item counts of the scene with the expected
// ones, which shows whether the canvas has kept up with the model. The numbers are parsed
// strictly, as a misspelt one must not pass for 0.
int EditScriptRun::assertCounts(const QStringList& words)
{
    if (words.size() < 3)
        return fail(QStringLiteral("assert-counts needs <components> <componentItems> [wireItems]"));
    bool ok = false;
    const int wantComponents = words[1].toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("assert-counts: bad components count"));
    const int wantItems = words[2].toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("assert-counts: bad componentItems count"));
    const bool checkWires = words.size() > 3;
    int wantWires = 0;
    if (checkWires) {
        wantWires = words[3].toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("assert-counts: bad wireItems count"));
    }
    const int components = int(project.components.size());
    const int items = itemCount(ComponentItem::Type);
    const int wires = itemCount(WireItem::Type);
    // The wire count matters only when it was given: "assert-counts 3 3" passes with any number of
    // wire items, and the OK line still prints it.
    const bool match = components == wantComponents && items == wantItems && (!checkWires || wires == wantWires);
    if (!match) {
        QString message = QStringLiteral("assert-counts FAILED: components: got=%1 want=%2 "
                                         "componentItems: got=%3 want=%4")
                              .arg(components)
                              .arg(wantComponents)
                              .arg(items)
                              .arg(wantItems);
        if (checkWires)
            message += QStringLiteral(" wireItems: got=%1 want=%2").arg(wires).arg(wantWires);
        // Status 5 sets a failed comparison apart from a malformed command, which gives 4.
        return fail(message, 5);
    }
    writeModeLine(stdout,
                  QStringLiteral("  assert-counts OK components=%1 componentItems=%2 wireItems=%3")
                      .arg(components)
                      .arg(items)
                      .arg(wires));
    return 0;
}

// Prints the touched components, then the touched nets, then the stack position. The order
// matters: listing a component adds the nets of its pins to the touched nets, so moving a part
// also reports the wires it hangs on.
void EditScriptRun::writeFinalState()
{
    writeModeLine(stdout, QStringLiteral("test-edit final state:"));
    for (int index : touchedComponents) {
        // Indices are read against the list as it stands now, so "<deleted>" means that the index
        // lies outside it.
        if (index < 0 || index >= project.components.size()) {
            writeModeLine(stdout, QStringLiteral("  [%1] <deleted>").arg(index));
            continue;
        }
        const Component& c = project.components[index];
        writeModeLine(stdout,
                      QStringLiteral("  [%1] refdes=").arg(index) +
                          (c.refdes.isEmpty() ? QStringLiteral("?") : c.refdes) + QStringLiteral(" cls=") +
                          (c.cls.isEmpty() ? QStringLiteral("?") : c.cls) + QStringLiteral(" pos=") + point(c.xy) +
                          QStringLiteral(" rot=%1 mir=").arg(c.rotation) +
                          (c.mirrored ? QStringLiteral("true") : QStringLiteral("false")));
        for (const ComponentPin& pin : c.pins) {
            writeModeLine(stdout,
                          QStringLiteral("      pin ") + pin.number + QStringLiteral(" wire_xy=") + point(pin.wireXy) +
                              QStringLiteral(" net=") + (pin.net.isEmpty() ? QStringLiteral("(none)") : pin.net));
            touchedNets.insert(pin.net);
        }
    }
    QStringList nets(touchedNets.cbegin(), touchedNets.cend());
    // A QSet has no fixed order, so the names are sorted to keep the output the same from run to
    // run.
    std::sort(nets.begin(), nets.end());
    const QHash<QString, int> netIndex = project.netIndexByName();
    for (const QString& name : std::as_const(nets)) {
        // Unconnected pins have put the empty name into the set.
        if (name.isEmpty())
            continue;
        const int n = netIndex.value(name, -1);
        // A net that was touched earlier can be gone by now; it is listed as missing instead of
        // being used as an index.
        if (n < 0) {
            writeModeLine(stdout, QStringLiteral("  net ") + name + QStringLiteral(" <missing>"));
            continue;
        }
        const Net& net = project.nets[n];
        writeModeLine(stdout,
                      QStringLiteral("  net ") + name +
                          QStringLiteral(" segments=%1 pins=%2").arg(net.segments.size()).arg(net.pins.size()));
        for (int l = 0; l < net.segments.size(); ++l) {
            QString line = QStringLiteral("    seg[%1] points=").arg(l);
            for (const QPointF& p : net.segments[l])
                line += point(p) + QLatin1Char(' ');
            writeModeLine(stdout, line);
        }
    }
    // The count exceeds the index when undone commands can still be redone: on a fresh stack,
    // three edits and one undo give index=2 count=3.
    writeModeLine(stdout, QStringLiteral("test-edit stack: index=%1 count=%2").arg(stack.index()).arg(stack.count()));
}

} // namespace

// Returns 0 when the whole script ran, 3 when there is nothing to edit, 4 for a command that
// failed and 5 for a count mismatch.
int runTestEditScript(const EditScriptTarget& target, const QString& script)
{
    // Checked before the run object is built, because its constructor dereferences both pointers.
    if (!target.session || !target.session->project()) {
        writeModeLine(stderr, QStringLiteral("test-edit: no project or no undo stack"));
        return 3;
    }
    EditScriptRun run(target);
    return run.run(script);
}
