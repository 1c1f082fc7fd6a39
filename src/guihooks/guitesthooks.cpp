/*
 * Drives the real main window and symbol editor without a person: it opens dialogs and menus,
 * sends input, saves pictures, reports on the standard streams and ends the run with a status. A
 * hook is a chain of steps joined by single-shot timers, so that the event loop can lay out and
 * paint between them, and what later steps need is copied into each timer. Hooks must be started
 * from inside the running event loop, because an exit requested before it starts has no effect.
 * Each path through a hook has to reach an exit, or the unattended run never ends.
 */
#include "guihooks/guitesthooks.h"

#include "bom/bomimporterdialog.h"
#include "canvas/schematicview.h"
#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/symboleditorcontroller.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

namespace {

// Writes the byte count, not up to a terminator, and flushes at once, so the lines already
// reported survive if the run dies in a later step.
void writeTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void out(const QString& text)
{
    writeTo(stdout, text);
}

void err(const QString& text)
{
    writeTo(stderr, text);
}

// Ends the run with `status`. Not quit(): that first asks every window to close, and a symbol
// editor holding unsaved changes would then wait for an answer that nobody gives.
void endRun(int status)
{
    QCoreApplication::exit(status);
}

// `grab` has the widget draw itself into a pixmap, so it works while covered by other windows but
// leaves those windows out. False when the file cannot be written, for instance because its folder
// does not exist.
bool saveWindowPng(QWidget* window, const QString& path)
{
    return window->grab().save(path);
}

void showTab(QWidget* root, int index)
{
    if (index < 0 || !root)
        return;
    // Looked for before the bare tab bar, since a tab widget has a tab bar of its own inside. Once
    // a tab widget is found the search ends, even when the index is past its last tab.
    if (auto* tabs = root->findChild<QTabWidget*>()) {
        if (index < tabs->count())
            tabs->setCurrentIndex(index);
        return;
    }
    // The symbol editor keeps its panels as tabbed docks, whose tabs are a bare tab bar.
    if (auto* bar = root->findChild<QTabBar*>(); bar && index < bar->count())
        bar->setCurrentIndex(index);
}

void popUpMenu(MainWindow* window, const QString& name)
{
    QMenuBar* bar = window->menuBar();
    for (QAction* action : bar->actions()) {
        // The mnemonic mark is taken out of a copy of the text, so "&File" matches "file" and the
        // menu itself keeps its shortcut. A name that matches nothing opens nothing.
        if (action->text().remove(QLatin1Char('&')).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // `popup` returns at once where `exec` would block, so the timer for the picture can still
        // be set with the menu open.
        if (QMenu* menu = action->menu())
            menu->popup(bar->mapToGlobal(bar->actionGeometry(action).bottomLeft()));
        return;
    }
}

// The last step of the screenshot hook. The editor is held weakly: closed by hand in between, it
// is gone and left alone.
void saveWindowShot(MainWindow* window, const QString& path, bool wholeScreen, const QPointer<SymbolEditor>& editor)
{
    // Another window may have come to the front during the wait, and a picture of the screen shows
    // only what lies on top.
    if (editor) {
        editor->raise();
        editor->activateWindow();
    }
    QPixmap shot;
    if (wholeScreen) {
        // Pop-ups and the editor are windows of their own: only the whole screen shows them.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            shot = screen->grabWindow(0, 0, 0, -1, -1);
    }
    // Also the fallback when there is no primary screen or the platform gives no picture of it;
    // pop-ups and the editor are then missing from the result.
    if (shot.isNull())
        shot = window->grab();
    if (shot.save(path)) {
        out(QStringLiteral("shot saved: %1\n").arg(path));
        endRun(0);
    } else {
        err(QStringLiteral("shot save FAILED: %1\n").arg(path));
        endRun(1);
    }
}

// What the editor was given by its window: the library symbols its picker lists and whether it
// can place on the canvas.
void reportEditorLinks(SymbolEditor* editor)
{
    int listed = 0;
    // Asked of the picker alone: asking every combo for its view would build a popup for each
    // combo of the pin table.
    if (const auto* picker = editor->findChild<QComboBox*>(QStringLiteral("symedit_symbolPicker"))) {
        // The model is a tree of two levels, and only the children are counted: two top rows with
        // 2 and 3 children give 5. A flat model would give 0.
        const QAbstractItemModel* model = picker->model();
        for (int row = 0; row < model->rowCount(); ++row)
            listed += model->rowCount(model->index(row, 0));
    }
    // An action that is not found is reported as disabled, just like one that is there but
    // switched off.
    const auto* place = editor->findChild<QAction*>(QStringLiteral("symedit_place_action"));
    out(QStringLiteral("symedit-picker: %1 library symbols; place on canvas %2\n")
            .arg(listed)
            .arg(place && place->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

void openEditorForShot(MainWindow* window, const ShotRequest& request, QPointer<SymbolEditor>* opened)
{
    // The window's own road: library, host, copy and place actions as a user gets them.
    SymbolEditor* editor = window->symbolEditors().createOrRaiseSymbolEditor();
    // Reported without ending the run: `opened` stays null, and the picture is still taken, only
    // without an editor.
    if (!editor) {
        err(QStringLiteral("shot-symedit: the open editor refused to close\n"));
        return;
    }
    editor->unlockLibraryChoice();
    *opened = editor;
    // An empty name skips the load and leaves the editor as it opened. A failed load is reported
    // and the steps below go on, so the picture is taken all the same.
    if (!request.symeditFile.isEmpty()) {
        QString error;
        if (!editor->loadFromFile(request.symeditFile, &error))
            err(QStringLiteral("shot-symedit openFile: %1\n").arg(error));
    }
    editor->show();
    editor->raise();
    editor->activateWindow();
    reportEditorLinks(editor);
    showTab(editor, request.symeditTab);
    if (request.symeditDrawRect) {
        const bool checked = editor->commitTestRectangle();
        out(QStringLiteral("rect-btn-checked-after-commit: %1\n").arg(checked ? "true" : "false"));
    }
    if (!request.symeditPickColor.isEmpty()) {
        const QColor colour = QColor::fromString(request.symeditPickColor);
        editor->applyTestFillColor(colour);
        // Shown with `show`, not `exec`, so that control returns and the picture's timer can be
        // set. The editor owns the dialog, which also deletes itself when closed.
        auto* dialog = new QColorDialog(colour, editor);
        dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    // After the test rectangle is committed, so that it is among the selected items.
    if (request.symeditSelectAll) {
        if (auto* scene = editor->findChild<QGraphicsScene*>())
            for (QGraphicsItem* item : scene->items())
                item->setSelected(true);
    }
    if (request.symeditPopupDevice) {
        if (auto* picker = editor->findChild<QComboBox*>(QStringLiteral("symedit_symbolPicker")))
            picker->showPopup();
    }
}

// The staging dialog on a copy of the open sheet's parts. It is modal: the shot is taken and the
// run ended from inside it, which rejects it, so nothing is imported.
void openBomStaging(MainWindow* window)
{
    // Only parts, nets and BOM data are copied; the other fields keep their defaults. With no
    // project open the dialog gets an empty one.
    Project parts;
    if (const Project* project = window->session().project()) {
        parts.components = project->components;
        parts.nets = project->nets;
        parts.bomMeta = project->bomMeta;
    }
    QString ignored;
    window->bomStaging().runBomStaging(&parts, QStringLiteral("shot"), &ignored);
}

// Takes the BOM down the window's import road, answering each dialog as a user who accepts what
// it proposes; nothing waits for a person. False, with the reason on standard error, when the
// import did not land.
bool importBomAsAccepted(MainWindow* window, const QString& csv)
{
    // The import needs a project to land in, and the caller reads the open project without a check
    // once this function has returned true.
    if (!window->session().project())
        window->session().newProject();
    bool failed = false;
    QPointer<QWidget> pressed;
    // `importBomFile` does not return while one of its dialogs is open, so they have to be
    // answered from inside their own event loops. This timer keeps firing there, every 20 ms, and
    // looks at whichever dialog is in front. A new kind of dialog on this road needs a branch of
    // its own below.
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&failed, &pressed] {
        QWidget* modal = QApplication::activeModalWidget();
        // A staging dialog already answered may stay in front for some ticks while the import
        // works; without this test its button would be clicked again. The weak pointer turns null
        // when the dialog is deleted, so a later dialog at the same address is not mistaken for
        // it.
        if (!modal || modal == pressed)
            return;
        if (auto* staging = qobject_cast<BomImporterDialog*>(modal)) {
            auto* import = staging->findChild<QPushButton*>(QStringLiteral("importButton"));
            if (import && import->isEnabled()) {
                // What the reader told the user about the file, as the dialog shows it.
                if (auto* notes = staging->findChild<QLabel*>(QStringLiteral("notesLabel"));
                    notes && !notes->text().isEmpty())
                    out(QStringLiteral("shot-bom-import: notes: %1\n").arg(notes->text()));
                // Set before the click, because the click may open a further dialog whose event
                // loop runs this handler again before `click` returns.
                pressed = staging;
                import->click();
                return;
            }
            // Reached when the import button is missing or disabled. Each row without an OK status
            // is listed with its reason, as in "R5 (no symbol)", and the dialog is rejected.
            QStringList open;
            for (const StagedBomRow& row : staging->currentRows()) {
                if (!row.statusOk)
                    open.append(QStringLiteral("%1 (%2)").arg(row.reference, row.status));
            }
            err(QStringLiteral("shot-bom-import: rows left unresolved: %1\n").arg(open.join(QStringLiteral(", "))));
            failed = true;
            staging->reject();
        } else if (auto* destination = qobject_cast<ImportDestinationDialog*>(modal)) {
            // Chosen explicitly, so the result does not depend on which choice the dialog offers
            // first.
            destination->mergeButton()->setChecked(true);
            destination->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Any message box counts as a failure, since its text would otherwise be lost. It is
            // printed and rejected, which lets the import return.
            err(QStringLiteral("shot-bom-import: %1: %2\n").arg(box->windowTitle(), box->text()));
            failed = true;
            box->reject();
        }
    });
    answerer.start();
    QString error;
    const ImportOutcome outcome = window->bomStaging().importBomFile(csv, &error);
    answerer.stop();
    // Both are needed: a message box may have been turned away on a road that still ended in Done.
    if (outcome == ImportOutcome::Done && !failed)
        return true;
    if (!error.isEmpty())
        err(QStringLiteral("shot-bom-import: %1\n").arg(error));
    return false;
}

// The index was found in an earlier step and the project may have changed since, so it is checked
// against the present parts each time. A negative index, no project or an index past the end gives
// an empty text.
QString fetchStatusOf(MainWindow* window, int index)
{
    const Project* project = window->session().project();
    if (index < 0 || !project || index >= project->components.size())
        return QString();
    return project->components.at(index).fetchStatus;
}

void finishBomPreviewFetchTest(MainWindow* window, const QString& refdes, const QString& outDir, int index)
{
    window->debugSelectComponent(refdes);
    saveWindowPng(window, outDir + QStringLiteral("/bompreview_terminal.png"));
    if (index >= 0 && window->session().project())
        out(QStringLiteral("bompreview-fetch-test: status@terminal '%1'\n").arg(fetchStatusOf(window, index)));
    // The status is 0 whatever the fetch came to: the printed lines and the three pictures carry
    // the result.
    endRun(0);
}

void runBomPreviewFetchAfter(MainWindow* window, const QString& refdes, const QString& outDir, int index)
{
    window->debugSelectComponent(refdes);
    saveWindowPng(window, outDir + QStringLiteral("/bompreview_after.png"));
    out(QStringLiteral("bompreview-fetch-test: after saved\n"));
    if (index >= 0 && window->session().project())
        out(QStringLiteral("bompreview-fetch-test: status@after '%1'\n").arg(fetchStatusOf(window, index)));
    // The long wait gives a fetch still under way time to reach its final state before the last
    // picture.
    QTimer::singleShot(4000, window,
                       [window, refdes, outDir, index] { finishBomPreviewFetchTest(window, refdes, outDir, index); });
}

// `button` is the one that caused the event and `held` those down after it: a move has no button
// but a held one, a release the reverse. `sendEvent` delivers before it returns, so the event can
// live on the stack and the effect can be read straight away.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

void runScreenshotHook(MainWindow* window, const ShotRequest& request)
{
    // A BOM import is a picture of its own kind: this branch returns before any of the other
    // requests below is looked at.
    if (!request.bomImport.isEmpty()) {
        if (!importBomAsAccepted(window, request.bomImport)) {
            endRun(1);
            return;
        }
        out(QStringLiteral("shot-bom-import: %1 parts placed\n").arg(window->session().project()->components.size()));
        out(QStringLiteral("shot-bom-import: page %1\n").arg(window->session().project()->pageSize));
        out(QStringLiteral("shot-bom-import: status: %1\n").arg(window->statusBar()->currentMessage()));
        // The sheet is the subject: a large canvas beside the docks, fitted, and shot alone.
        const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect();
        // The screen can enlarge the window but not shrink it below 2400 by 1600: an available
        // area of 1920 by 1040 gives 2400 by 1600, one of 3840 by 2100 is used in full. Without a
        // screen the empty rectangle gives the minimum.
        window->resize(std::max(screen.width(), 2400), std::max(screen.height(), 1600));
        // Lets the new size reach the canvas first; the zoom would otherwise be fitted to the old
        // one.
        QCoreApplication::processEvents();
        window->onZoomFit();
        auto* view = window->findChild<SchematicView*>();
        const QString path = request.pngPath;
        // `path` is copied because `request` belongs to the caller and need not outlive this call.
        QTimer::singleShot(600, window, [window, view, path] {
            if (view ? saveWindowPng(view, path) : saveWindowPng(window, path)) {
                out(QStringLiteral("shot saved: %1\n").arg(path));
                endRun(0);
            } else {
                err(QStringLiteral("shot save FAILED: %1\n").arg(path));
                endRun(1);
            }
        });
        return;
    }
    if (request.spinner)
        window->debugShowSpinner(true);
    if (!request.rightClick.isEmpty())
        window->debugRightClick(request.rightClick, request.preselection);
    if (!request.bomEditSymbol.isEmpty()) {
        window->onBomSymbolEditRequested(request.bomEditSymbol);
        out(QStringLiteral("bom-edit-symbol invoke (%1): ok\n").arg(request.bomEditSymbol));
    }
    if (!request.zoomComponent.isEmpty())
        window->debugZoomToComponent(request.zoomComponent, request.zoomFactor);
    // After the zoom: selecting a part brings the panel back to its first tab.
    if (request.propTab >= 0)
        showTab(window->propertyDock(), request.propTab);
    if (!request.menuName.isEmpty())
        popUpMenu(window, request.menuName);
    QPointer<SymbolEditor> editor;
    // Tests for null, not empty: null means the flag was not given, while an empty text asks for
    // an editor with no file. This has to run before `shootSoon` is made, which copies the editor
    // pointer as it stands at that moment.
    if (!request.symeditFile.isNull())
        openEditorForShot(window, request, &editor);

    const bool wholeScreen = !request.menuName.isEmpty() || !request.symeditFile.isNull() || request.bomStaging;
    const auto shootSoon = [window, request, editor, wholeScreen] {
        QTimer::singleShot(600, window, [window, request, editor, wholeScreen] {
            saveWindowShot(window, request.pngPath, wholeScreen, editor);
        });
    };
    if (!request.bomStaging) {
        shootSoon();
        return;
    }
    // The dialog opens only once KiCad's libraries are listed and its rows resolved, which may
    // take longer than the shot's wait: the wait starts in the dialog's own event loop.
    QObject::connect(
        &window->bomStaging(), &BomStagingController::stagingDialogOpened, window,
        [shootSoon](BomImporterDialog* dialog) { QTimer::singleShot(0, dialog, shootSoon); }, Qt::SingleShotConnection);
    // Does not return while the dialog is open, so the connection above has to be in place first.
    openBomStaging(window);
}

// Opens and closes the symbol editor `count` times in one process, with drawing, deleting and
// undoing in between when `draw` is set. The event loop is run by hand after the steps, since this
// function does not return to it until the last round.
void runSymbolEditorOpenClose(MainWindow* window, int count, bool draw, const QString& libraryFile)
{
    for (int i = 0; i < count; ++i) {
        SymbolEditor* editor = window->symbolEditors().createOrRaiseSymbolEditor();
        if (!editor) {
            err(QStringLiteral("symedit-openclose: the open editor refused to close\n"));
            endRun(1);
            return;
        }
        editor->unlockLibraryChoice();
        // The load's result is ignored: the round goes on with whatever the editor then holds.
        if (!libraryFile.isEmpty()) {
            QString ignored;
            editor->loadFromFile(libraryFile, &ignored);
        }
        editor->show();
        QCoreApplication::processEvents();
        if (draw) {
            editor->commitTestRectangle();
            QCoreApplication::processEvents();
            if (auto* scene = editor->findChild<QGraphicsScene*>()) {
                for (QGraphicsItem* item : scene->items())
                    item->setSelected(true);
                // Deletes through the editor's own action, found by its Delete key, and not by
                // taking items out of the scene, so the editor's usual deletion code is what gets
                // exercised. Only the first match is triggered.
                for (QAction* action : editor->actions()) {
                    if (action->shortcuts().contains(QKeySequence(Qt::Key_Delete))) {
                        action->trigger();
                        break;
                    }
                }
            }
            QCoreApplication::processEvents();
            editor->commitTestRectangle();
            QCoreApplication::processEvents();
            // With one command for each step, the two undos take back the second rectangle and the
            // deletion, and the redo deletes again. The stack is thus left with a command still to
            // redo when the editor is closed.
            if (auto* stack = editor->findChild<QUndoStack*>()) {
                stack->undo();
                stack->undo();
                stack->redo();
            }
            QCoreApplication::processEvents();
        }
        // An emptied stack is in its clean state and holds no more commands when the editor is
        // asked to close.
        if (auto* stack = editor->findChild<QUndoStack*>())
            stack->clear();
        editor->close();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        out(QStringLiteral("openclose iter %1 ok\n").arg(i));
    }
    endRun(0);
}

void runBomPanTest(MainWindow* window, const QString& outDir)
{
    BomDock* dock = window->bomDock();
    QTreeView* view = dock ? dock->treeView() : nullptr;
    QWidget* viewport = view ? view->viewport() : nullptr;
    // The chain above stops at the first missing link, and the message names that link.
    if (!viewport) {
        err(!dock       ? QStringLiteral("bom-pan-test: no BomDock\n")
                : !view ? QStringLiteral("bom-pan-test: no view\n")
                        : QStringLiteral("bom-pan-test: no viewport\n"));
        endRun(1);
        return;
    }
    QScrollBar* bar = view->verticalScrollBar();
    // Without a scroll bar both readings are -1, so the difference is 0 and the test fails instead
    // of passing by accident.
    const int before = bar ? bar->value() : -1;
    const int max = bar ? bar->maximum() : -1;
    out(QStringLiteral("bom-pan-test: before vY=%1 maxY=%2\n").arg(before).arg(max));
    saveWindowPng(window, outDir + QStringLiteral("/bom_pan_before.png"));

    const int x = viewport->width() / 2;
    // The drag runs upwards, from 20 pixels above the bottom edge to 20 below the top, which keeps
    // both ends inside the viewport.
    const QPoint start(x, viewport->height() - 20);
    const QPoint end(x, 20);
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton);
    // Multiplying before dividing makes the last move land exactly on `end`. For a viewport 420
    // high the drag goes from 400 to 20: the first move is at 400 - 380 / 8 = 353 in whole
    // numbers, the eighth at 400 - 380 = 20.
    for (int i = 1; i <= 8; ++i)
        sendMouse(viewport, QEvent::MouseMove, QPoint(x, start.y() + i * (end.y() - start.y()) / 8), Qt::NoButton,
                  Qt::MiddleButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, end, Qt::MiddleButton, Qt::NoButton);

    const int after = bar ? bar->value() : -1;
    out(QStringLiteral("bom-pan-test: after  vY=%1\n").arg(after));
    out(QStringLiteral("bom-pan-test: delta  =%1\n").arg(after - before));
    saveWindowPng(window, outDir + QStringLiteral("/bom_pan_after.png"));
    // Movement either way passes. A list that fits its viewport has nothing to scroll and fails,
    // so the loaded file needs enough rows.
    const bool passed = after != before;
    out(QStringLiteral("bom-pan-test: result=%1\n").arg(passed ? "PASS" : "FAIL"));
    // Captures the verdict alone and not the window, so it needs no context object.
    QTimer::singleShot(200, [passed] { endRun(passed ? 0 : 1); });
}

// First of three steps: a picture before the MPN is set, one 400 ms after, and one 4000 ms later
// still. The part is selected anew before each picture.
void runBomPreviewFetchBefore(MainWindow* window, const QString& refdes, const QString& mpn, const QString& outDir)
{
    window->debugSelectComponent(refdes);
    saveWindowPng(window, outDir + QStringLiteral("/bompreview_before.png"));
    out(QStringLiteral("bompreview-fetch-test: before saved\n"));
    // A negative index does not end the run; it only leaves out the status lines in this step and
    // the later ones.
    const int index = window->debugSetMpnForRefdes(refdes, mpn);
    out(QStringLiteral("bompreview-fetch-test: persisted MPN '%1' to %2 (idx=%3)\n").arg(mpn, refdes).arg(index));
    if (index >= 0 && window->session().project())
        out(QStringLiteral("bompreview-fetch-test: status now '%1'\n").arg(fetchStatusOf(window, index)));
    window->debugSelectComponent(refdes);
    QTimer::singleShot(400, window,
                       [window, refdes, outDir, index] { runBomPreviewFetchAfter(window, refdes, outDir, index); });
}

namespace {

// Watches the canvas without altering what it gets: the base filter returns false, so the paint
// goes on to the widget.
class FirstPaintQuit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Further paints may arrive before the queued exit runs; the flag keeps it to a single
        // exit.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the paint has been handed on and flushed.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

void quitAfterFirstCanvasPaint(MainWindow& window)
{
    QWidget* canvas = window.view()->viewport();
    // The filter sits on the viewport because a scroll area paints its contents there, not on the
    // view itself. The viewport is also its parent and deletes it.
    canvas->installEventFilter(new FirstPaintQuit(canvas));
}
