/*
 * Opens the symbol editor from menu actions, dock signals and double-clicks on the canvas, and
 * arms the place tool with a symbol the editor hands back. Each opener checks its input, gets an
 * editor from createOrRaiseSymbolEditor(), fills it and shows it last; a null editor there means
 * the user kept the old one, and the opener stops. adoptEditor() links a new editor to the window,
 * the library and the session. The shared state is m_editor, a QPointer that empties itself when
 * the editor is deleted, so it is tested before use. Getting an editor closes the previous one,
 * which may save, so openers copy the component or file path they need beforehand.
 */
#include "mainwindow/symboleditorcontroller.h"
#include "mainwindow/actionregistry.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/viewcontroller.h"
#include "model/classtosymbol.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/symboleditor.h"
#include "symedit/symbolnaming.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

// The component's own symbol reference wins; one that is blank or only spaces falls back to the
// default for its class. Callers still have to allow for an empty result.
QString effectiveLibId(const Component& component)
{
    const QString own = component.symbolRef.trimmed();
    return own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : own;
}

QString orEmptyMark(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

// A made-up component for a new symbol: pins named "~" on no net, wire point at the pin.
Component seedComponent(const QString& cls, const QString& reference, const QString& value, const QRectF& box,
                        const QList<QPair<QString, QPointF>>& pins)
{
    // The box and wire points stay in scene units while pin.x and pin.y are a tenth of that: a pin
    // at (101.6, 50.8) gets x 10.16 and y 5.08.
    Component c;
    c.cls = cls;
    c.refdes = reference;
    c.value = value;
    c.rawBbox = box;
    c.xy = box.center();
    for (const auto& [number, at] : pins) {
        ComponentPin pin;
        pin.number = number;
        pin.name = QStringLiteral("~");
        pin.x = at.x() / 10.0;
        pin.y = at.y() / 10.0;
        pin.wireXy = at;
        c.pins.append(pin);
    }
    return c;
}

} // namespace

SymbolEditorController::SymbolEditorController(QMainWindow* window, ProjectSession& session, SchematicScene* scene,
                                               ViewController& views, SymbolPaletteDock* palette, BomDock* bomDock,
                                               PropertyDock* propertyDock)
    : m_window(window)
    , m_session(session)
    , m_scene(scene)
    , m_views(views)
    , m_palette(palette)
    , m_bomDock(bomDock)
    , m_propertyDock(propertyDock)
{
    // The docks and the scene may be null; their way into the editor is then simply not connected.
    if (m_bomDock)
        connect(m_bomDock, &BomDock::symbolEditRequested, this, &SymbolEditorController::openSymbolForReference);
    if (m_palette)
        connect(m_palette, &SymbolPaletteDock::symbolEditRequested, this, &SymbolEditorController::openSymbolInEditor);
    if (m_propertyDock)
        connect(m_propertyDock, &PropertyDock::changeSymbolRequested, this,
                &SymbolEditorController::openComponentSymbolEditor);
    if (m_scene)
        connect(m_scene, &SchematicScene::doubleClickedOnComponent, this,
                &SymbolEditorController::openComponentSymbolEditor);
    // An MPN edited in the panels while the editor is bound to that part shows there too.
    connect(&m_session, &ProjectSession::edited, this, &SymbolEditorController::followBoundPart);
}

SymbolEditorController::~SymbolEditorController()
{
    // The editor is a child of the window and can outlive this controller, so its signals must
    // stop coming here first.
    detachEditor();
}

void SymbolEditorController::registerActions(ActionRegistry& actions)
{
    actions.add(ActionId::SymbolEditor,
                {tr("&Symbol Editor..."),
                 {QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
                 tr("Draw a new symbol or edit one of the libraries.")});
    actions.bind(ActionId::SymbolEditor, [this] { openEditor(); });

    actions.add(ActionId::EditSelectionSymbol,
                {tr("&Edit Symbol of Selection..."),
                 {QKeySequence(QStringLiteral("Ctrl+E"))},
                 tr("Open the selected component's symbol in the symbol editor, bound to the component."),
                 false,
                 false,
                 [this] { return soleSelectedComponent() >= 0; }});
    actions.bind(ActionId::EditSelectionSymbol, [this] {
        // Looked up again when the action runs, as the selection belongs to the scene and is not
        // remembered here.
        const int index = soleSelectedComponent();
        if (index >= 0)
            openComponentSymbolEditor(index);
    });

    actions.add(ActionId::NewIcSymbol, {tr("New &IC Symbol...")});
    actions.bind(ActionId::NewIcSymbol, [this] { newIcSymbol(); });
    actions.add(ActionId::NewConnectorSymbol, {tr("New &Connector Symbol...")});
    actions.bind(ActionId::NewConnectorSymbol, [this] { newConnectorSymbol(); });
}

int SymbolEditorController::soleSelectedComponent() const
{
    if (!m_scene || !m_session.project())
        return -1;
    // Several selected components count as none, since the editor can be bound to just one.
    const QList<int> selected = m_scene->selectedComponentIndices();
    if (selected.size() != 1)
        return -1;
    const int index = selected.first();
    // The index comes from the scene, so it is checked against the project's list before anyone
    // uses it there.
    return index >= 0 && index < m_session.project()->components.size() ? index : -1;
}

int SymbolEditorController::componentIndex(const QString& reference) const
{
    const Project* project = m_session.project();
    if (!project)
        return -1;
    for (int i = 0; i < project->components.size(); ++i) {
        // Exact, case-sensitive comparison; when references are duplicated the first component in
        // the list wins.
        if (project->components.at(i).refdes == reference)
            return i;
    }
    return -1;
}

// ---- The one editor ---------------------------------------------------------------------------

void SymbolEditorController::adoptEditor(SymbolEditor* editor)
{
    // Replaces whatever was held before, so passing null just forgets the current editor.
    m_editor = editor;
    if (!editor)
        return;
    // A child window still: it stays a top-level window and goes with the main window.
    editor->setParent(m_window, editor->windowFlags() | Qt::Window);
    editor->setHost(this);
    editor->setSymbolLibrary(m_session.library());
    // What the user makes goes to the user's own libraries, which the window loads as well.
    editor->setSymbolsDirectory(userSymbolsFolder());
    // Asked at lookup time rather than copied, so the editor gets the stored value as it is then.
    editor->setPartValueLookup([this](const QString& name) { return customPartFor(name).value; });
    editor->setMainWindow(m_window);
    connect(editor, &SymbolEditor::placeSymbolRequested, this, &SymbolEditorController::placeSymbol);
    // This handler leaves m_editor alone: an old editor may be destroyed after its successor was
    // adopted, and clearing the pointer here would lose the new one.
    connect(editor, &QObject::destroyed, this, [this] {
        // The editor may have written stored parts; the window's copy follows the disk.
        if (!QCoreApplication::closingDown())
            m_session.libraries().reloadCustomParts();
    });
}

bool SymbolEditorController::closeEditor()
{
    if (!m_editor)
        return true;
    // With delete on close the object goes later, from the event loop, so editor() can still be
    // non-null just after this returns true.
    if (!m_editor->close())
        return false;
    return true;
}

void SymbolEditorController::detachEditor()
{
    if (!m_editor)
        return;
    // Drops every connection from the editor to this controller, including the destroyed handler,
    // which would otherwise reach into the session while the window is being torn down.
    m_editor->disconnect(this);
    m_editor->setMainWindow(nullptr);
}

SymbolEditor* SymbolEditorController::createOrRaiseSymbolEditor()
{
    // Closing comes before creating, so two live editors never both answer for the window.
    // m_editor is tested again after close(), because the old editor may be gone by then.
    if (SymbolEditor* old = m_editor.data()) {
        // The user kept unsaved changes: the editor comes back, also one Place on Canvas hid.
        if (!old->close() && m_editor) {
            m_editor->showNormal();
            m_editor->raise();
            m_editor->activateWindow();
            return nullptr;
        }
        // Closed but not deleted yet (delete on close waits for the event loop): it no longer
        // answers for the window.
        if (m_editor) {
            m_editor->setMainWindow(nullptr);
            m_editor->deleteLater();
        }
    }
    m_editor.clear();
    auto* editor = new SymbolEditor(m_window);
    // Without this a closed editor would only be hidden and would stay in m_editor until the next
    // one replaced it.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    adoptEditor(editor);
    return editor;
}

void SymbolEditorController::openEditor()
{
    SymbolEditor* editor = createOrRaiseSymbolEditor();
    if (!editor)
        return;
    editor->unlockLibraryChoice();
    editor->show();
}

void SymbolEditorController::defineSymbolForComponent(int index)
{
    const Project* project = m_session.project();
    if (!project || index < 0 || index >= project->components.size())
        return;
    // A copy, not a reference: closing the old editor below may save a symbol and change the
    // project's components.
    const Component component = project->components.at(index);
    SymbolEditor* editor = createOrRaiseSymbolEditor();
    if (!editor)
        return;
    // The part number is worked out from the component together with the project's BOM data and
    // part store, not from the component alone.
    editor->setBoundPartMpn(partNumberOf(component, project->bomMeta, project->partStore));
    editor->defineForComponent(component);
    editor->show();
}

Component SymbolEditorController::seedIcComponent()
{
    // Scene units (tenths of a millimetre): body and pins on the 1.27 mm grid around the centre.
    return seedComponent(QStringLiteral("ic"), QStringLiteral("U?"), QStringLiteral("IC"), QRectF(0, 0, 101.6, 152.4),
                         {{QStringLiteral("1"), QPointF(0, 50.8)},
                          {QStringLiteral("2"), QPointF(0, 101.6)},
                          {QStringLiteral("3"), QPointF(101.6, 101.6)},
                          {QStringLiteral("4"), QPointF(101.6, 50.8)}});
}

Component SymbolEditorController::seedConnectorComponent()
{
    // All four pins sit on the right edge, 25.4 units (2.54 mm) apart. The centre is at (25.4,
    // 63.5), so pin 1 is 38.1 units above it, three grid steps.
    return seedComponent(QStringLiteral("connector"), QStringLiteral("J?"), QStringLiteral("Conn"),
                         QRectF(0, 0, 50.8, 127.0),
                         {{QStringLiteral("1"), QPointF(50.8, 25.4)},
                          {QStringLiteral("2"), QPointF(50.8, 50.8)},
                          {QStringLiteral("3"), QPointF(50.8, 76.2)},
                          {QStringLiteral("4"), QPointF(50.8, 101.6)}});
}

void SymbolEditorController::newIcSymbol()
{
    newSeededSymbol(seedIcComponent(), tr("New IC Symbol"));
}

void SymbolEditorController::newConnectorSymbol()
{
    newSeededSymbol(seedConnectorComponent(), tr("New Connector Symbol"));
}

void SymbolEditorController::newSeededSymbol(Component seed, const QString& title)
{
    // Named first: a symbol is known by its name in its library, so two new symbols never share
    // one.
    const QString library = customLibraryNickname;
    const QString file = userLibraryPath(library);
    QString name;
    // Asked before any editor is touched: cancelling here leaves an open editor and its unsaved
    // changes as they were.
    if (!symedit::askSymbolName(m_window, title,
                                tr("Name of the new symbol (usually the part number). It is saved in your "
                                   "library %1.")
                                    .arg(library),
                                seed.value, file, &name))
        return;
    SymbolEditor* editor = createOrRaiseSymbolEditor();
    if (!editor)
        return;
    // The seed came by value, so the chosen name can be written into it. From here on it carries
    // the lib id of the user's library.
    seed.symbolRef = LibId(library, name).format();
    // A new symbol belongs to no placed part, so the editor gets an empty part number.
    editor->setBoundPartMpn(QString());
    editor->defineNewSymbol(seed);
    editor->show();
}

void SymbolEditorController::openComponentSymbolEditor(int index)
{
    const Project* project = m_session.project();
    if (!project || index < 0 || index >= project->components.size())
        return;
    const Component component = project->components.at(index);
    // Two ways follow. A symbol found in the library whose file is on disk is loaded from that
    // file; in every other case (no lib id, unknown symbol, no file) one is generated from the
    // component.
    const QString libId = effectiveLibId(component);
    const SymbolLibrary* library = m_session.library();
    const SymbolDef* symbol = libId.isEmpty() || !library ? nullptr : library->find(libId);
    // The path is copied out because the symbol pointer belongs to the library, which may be
    // reloaded while the old editor closes. After that the pointer is only tested, not followed.
    const QString source = symbol ? symbol->sourceFile : QString();
    const bool exists = !source.isEmpty() && QFileInfo::exists(source);
    qDebug("[open-editor] idx=%d refdes=%s cls=%s symbolRef=%s libId=%s found=%s sourcePath=%s exists=%s", index,
           orEmptyMark(component.refdes).toUtf8().constData(), orEmptyMark(component.cls).toUtf8().constData(),
           orEmptyMark(component.symbolRef).toUtf8().constData(), orEmptyMark(libId).toUtf8().constData(),
           symbol ? "yes" : "no", (!symbol ? QStringLiteral("(n/a)") : orEmptyMark(source)).toUtf8().constData(),
           !symbol || source.isEmpty() ? "n/a"
               : exists                ? "yes"
                                       : "no");

    SymbolEditor* editor = nullptr;
    if (symbol && exists) {
        editor = createOrRaiseSymbolEditor();
        if (!editor)
            return;
        QString error;
        // The component's unit goes along, so that a part with several units is opened for the one
        // that was placed.
        if (!editor->loadFromFile(source, &error, libId, component.unit)) {
            // The editor was never shown, so it is discarded here. A failed load ends with the
            // message and does not fall through to a generated symbol.
            editor->deleteLater();
            QMessageBox::warning(m_window, tr("Edit symbol failed"),
                                 tr("Could not open %1 for editing: %2").arg(source, error));
            return;
        }
        editor->setBoundPartMpn(partNumberOf(component, m_session.project()->bomMeta, m_session.project()->partStore));
        // Ties the editor to the component by reference, not by index; followBoundPart() uses it
        // to find the component again after edits.
        editor->bindToComponent(component.refdes);
        editor->setFieldsLocked(true);
        editor->show();
        return;
    }
    editor = createOrRaiseSymbolEditor();
    if (!editor)
        return;
    editor->setBoundPartMpn(partNumberOf(component, project->bomMeta, project->partStore));
    editor->defineForComponent(component);
    editor->show();
}

void SymbolEditorController::openSymbolForReference(const QString& reference)
{
    // Without this an empty reference would match the first component that has no reference
    // itself.
    if (reference.isEmpty())
        return;
    const int index = componentIndex(reference);
    if (index >= 0)
        openComponentSymbolEditor(index);
}

void SymbolEditorController::openSymbolInEditor(const QString& libId)
{
    const SymbolLibrary* library = m_session.library();
    if (libId.isEmpty() || !library)
        return;
    const SymbolDef* symbol = library->find(libId);
    const QString source = symbol ? symbol->sourceFile : QString();
    // Checked before an editor is requested, so a symbol without a file does not close the one
    // already open.
    if (!symbol || source.isEmpty() || !QFileInfo::exists(source)) {
        QMessageBox::warning(m_window, tr("Open in Symbol Editor"),
                             tr("'%1' has no on-disk .kicad_sym file to open.").arg(libId));
        return;
    }
    SymbolEditor* editor = createOrRaiseSymbolEditor();
    if (!editor)
        return;
    QString error;
    // There is no component here, so unit 1 is asked for and the editor stays unbound.
    if (!editor->loadFromFile(source, &error, libId, 1)) {
        editor->deleteLater();
        QMessageBox::warning(m_window, tr("Open in Symbol Editor"),
                             tr("Could not open %1 for editing: %2").arg(source, error));
        return;
    }
    editor->show();
}

void SymbolEditorController::placeSymbol(const QString& libId, const QString& filePath)
{
    // A part goes onto a sheet of a project: without one the place tool would show its ghost and
    // place nothing.
    if (!m_session.project()) {
        // The question belongs to the editor when there is one, so that it appears over the window
        // the user is working in.
        QWidget* asking = m_editor ? static_cast<QWidget*>(m_editor.data()) : m_window;
        const auto answer =
            QMessageBox::question(asking, tr("Place symbol"),
                                  tr("Placing a part needs an open project, and none is open. Create a project now?\n\n"
                                     "(File > Open Project opens one you have.)"),
                                  QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
        // createProject is a hook the window sets; while it is unset, agreeing has no effect.
        if (answer != QMessageBox::Yes || !createProject)
            return;
        createProject();
        // Creating the project can itself be cancelled, so its presence is tested instead of
        // assumed.
        if (!m_session.project())
            return;
    }
    SymbolLibrary* library = m_session.library();
    const QString id = libId.trimmed();
    const SymbolDef* symbol = library ? library->resolve(id) : nullptr;
    if (library && !filePath.isEmpty() && QFileInfo::exists(filePath)) {
        QWidget* asking = m_editor ? static_cast<QWidget*>(m_editor.data()) : m_window;
        if (!symbol) {
            // A file of no library the program reads, as a save into it would have loaded it.
            QString error;
            // A read error is not reported at this point: find() then yields null and the check
            // further down tells the user.
            library->loadFileBehind(filePath, &error);
            symbol = library->find(id);
        } else if (QFileInfo(symbol->sourceFile).canonicalFilePath() != QFileInfo(filePath).canonicalFilePath()) {
            SymbolMap fromFile;
            QString error;
            const bool read = parseSymbolLibraryFile(filePath, fromFile, &error) && fromFile.contains(id);
            const QString nickname = LibId::parse(id).nickname();
            // Both symbols are written out under the same nickname and compared as text, so
            // identical copies in two files may be placed. A file that cannot be read, or lacks
            // the id, counts as different.
            if (!read ||
                SymbolWriter::symbolText(fromFile.value(id), nickname) != SymbolWriter::symbolText(*symbol, nickname)) {
                // The sheet draws a lib id from the library: placing would draw another symbol
                // than the one shown in the editor.
                QMessageBox::information(asking, tr("Place symbol"),
                                         tr("The library already has a different symbol %1 (from %2), which the "
                                            "sheet would draw instead of this one. Save this symbol into a library "
                                            "of your own, then place it.")
                                             .arg(id, QDir::toNativeSeparators(symbol->sourceFile)));
                return;
            }
        }
    }
    if (!symbol) {
        QMessageBox::information(m_window, tr("Place symbol"), tr("Save the symbol first, then place it."));
        return;
    }
    if (!m_views.placeTool())
        return;
    // The symbol is set before the tool is activated, so the tool does not start with the previous
    // one.
    m_views.placeTool()->setSymbol(symbol, libId.trimmed(), 0);
    m_views.activateTool(ActionId::PlaceTool);
    // The editor steps aside (it stays open until the next one replaces it) and the canvas takes
    // the cursor, where the part's ghost follows it. Hidden, not minimised: the editor is a
    // transient of the main window, and a window manager that iconifies a transient's whole
    // group (openbox) would take the main window down with it.
    if (m_editor)
        m_editor->hide();
    // Clears just the minimised bit; a maximised or full-screen window stays that way.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (auto* view = m_window->findChild<SchematicView*>()) {
        view->setFocus(Qt::OtherFocusReason);
        QWidget* viewport = view->viewport();
        // The cursor is moved only when it lies outside the canvas, so a user already pointing at
        // a spot keeps it.
        if (!viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())))
            QCursor::setPos(viewport->mapToGlobal(viewport->rect().center()));
    }
}

void SymbolEditorController::followBoundPart()
{
    SymbolEditor* editor = m_editor.data();
    const Project* project = m_session.project();
    // This runs at every edit of the session, so it returns early unless an editor is open and
    // bound to a component.
    if (!editor || !project || editor->boundReference().isEmpty())
        return;
    // The index is looked up afresh because edits can shift it. If the component is gone, the
    // editor keeps the part number it had.
    const int index = componentIndex(editor->boundReference());
    if (index >= 0)
        editor->followBoundPartMpn(partNumberOf(project->components.at(index), project->bomMeta, project->partStore));
}

void SymbolEditorController::refresh(int what)
{
    // The flags travel as a plain int because the header only forward-declares ProjectSession; the
    // cast restores their type.
    emit m_session.refreshRequested(ProjectSession::Refresh(what));
}
