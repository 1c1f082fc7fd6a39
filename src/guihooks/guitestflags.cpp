/*
 * Turns the raw argument list into a GuiTestFlags record, and that record into work on the main
 * window. Parsing makes several independent passes over the same list, so an element one pass
 * consumes as a value can still be read as a flag by another. Scheduling then does the loads and
 * the edit script at once, while the hooks started by timers wait for the event loop. The
 * conditions in `schedulesGuiTestHook` mirror those in `scheduleGuiTestHooks`: a change to one
 * needs the same change in the other, or a run is wrongly taken for attended.
 */
#include "guihooks/guitestflags.h"

#include "cli/commandline.h"
#include "cli/testeditscript.h"
#include "mainwindow/mainwindow.h"
#include "panels/propertydock.h"

#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

namespace {

void writeStderr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Text that is no number, or one too large for an int, gives 0. For an open-close count that means
// no hook; for a tab index it means the first tab, not "leave the tab alone".
int decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

double real(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// A repeated flag overwrites the earlier value, so the last one wins here, unlike the lookup in
// `firstWithValues`.
void scanShotFlags(const QStringList& args, GuiTestFlags& flags)
{
    ShotRequest& shot = flags.shot;
    // Flags with a value take the next element, whatever it looks like.
    const std::map<QString, std::function<void(const QString&)>> valued = {
        {"--shot", [&](const QString& v) { shot.pngPath = v; }},
        {"--shot-load", [&](const QString& v) { flags.shotLoad = v; }},
        {"--shot-edit", [&](const QString& v) { flags.shotEdit = v; }},
        {"--shot-menu", [&](const QString& v) { shot.menuName = v; }},
        // Given with an empty value it is an empty (not null) text: an empty editor opens.
        {"--shot-symedit", [&](const QString& v) { shot.symeditFile = v.isNull() ? QString("") : v; }},
        {"--shot-symedit-tab", [&](const QString& v) { shot.symeditTab = decimal(v); }},
        {"--shot-prop-tab", [&](const QString& v) { shot.propTab = decimal(v); }},
        {"--shot-zoom-comp", [&](const QString& v) { shot.zoomComponent = v; }},
        {"--shot-zoom-factor", [&](const QString& v) { shot.zoomFactor = real(v); }},
        {"--shot-symedit-pick-color", [&](const QString& v) { shot.symeditPickColor = v; }},
        {"--shot-bom-edit-symbol", [&](const QString& v) { shot.bomEditSymbol = v; }},
        {"--shot-rightclick", [&](const QString& v) { shot.rightClick = v; }},
        {"--shot-preselect", [&](const QString& v) { shot.preselection = v; }},
        {"--shot-bom-import", [&](const QString& v) { shot.bomImport = v; }},
    };
    const std::map<QString, bool*> switches = {
        {"--shot-spinner", &shot.spinner},
        {"--shot-symedit-popup-device", &shot.symeditPopupDevice},
        {"--shot-symedit-draw-rect", &shot.symeditDrawRect},
        {"--shot-symedit-select-all", &shot.symeditSelectAll},
        {"--shot-bom-staging", &shot.bomStaging},
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // The value is consumed by `++i` and never looked at as a flag: "--shot --shot-spinner"
        // sets the path to "--shot-spinner" and leaves the spinner off. A value flag that ends the
        // list is ignored.
        if (const auto it = valued.find(arg); it != valued.end()) {
            if (i + 1 < args.size())
                it->second(args.at(++i));
        } else if (const auto sw = switches.find(arg); sw != switches.end()) {
            *sw->second = true;
        }
    }
}

// Runs apart from the shot scan and knows nothing of its values: in "--shot
// --symedit-openclose-draw" the second element is both the picture path and the draw switch.
void scanOpenCloseFlags(const QStringList& args, GuiTestFlags& flags)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--symedit-openclose") && i + 1 < args.size())
            flags.openCloseCount = decimal(args.at(++i));
        else if (arg == QLatin1String("--symedit-openclose-draw"))
            flags.openCloseDraw = true;
        else if (arg == QLatin1String("--symedit-openclose-load") && i + 1 < args.size())
            flags.openCloseLoad = args.at(++i);
    }
}

std::optional<QStringList> firstWithValues(const QStringList& args, const QString& flag, int count)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        // The last value sits at `i + count`, which must be inside the list: with two values and
        // the flag at index 1, at least four elements are needed. Callers can therefore index the
        // result up to `count - 1` unchecked.
        if (args.at(i) == flag && i + count < args.size())
            return args.mid(i + 1, count);
    }
    return std::nullopt;
}

} // namespace

GuiTestFlags parseGuiTestFlags(const QStringList& args)
{
    GuiTestFlags flags;
    scanShotFlags(args, flags);
    scanOpenCloseFlags(args, flags);
    flags.bomPan = firstWithValues(args, QStringLiteral("--bom-pan-test"), 2);
    flags.bomPreview = firstWithValues(args, QStringLiteral("--bompreview-fetch-test"), 4);
    flags.firstPaintQuit = args.mid(1).contains(QStringLiteral("--first-paint-quit"));
    return flags;
}

QStringList withoutGuiTestFlags(const QStringList& args)
{
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const GuiHookFlag* hook = nullptr;
        for (const GuiHookFlag& flag : guiHookFlags()) {
            // The program name at index 0 is kept whatever it is, because those who read the
            // result start at index 1.
            if (i > 0 && args.at(i) == QLatin1String(flag.name))
                hook = &flag;
        }
        // Skips the values only; the loop's own step passes the flag. A flag at index 3 with two
        // values moves `i` to 5, and the next element read is 6. Values missing at the end just
        // end the loop.
        if (hook)
            i += hook->values;
        else
            rest.append(args.at(i));
    }
    return rest;
}

// A load or an edit script without a picture path does not count, since neither is run without
// "--shot".
bool schedulesGuiTestHook(const GuiTestFlags& flags)
{
    return !flags.shot.pngPath.isEmpty() || flags.openCloseCount > 0 || flags.firstPaintQuit ||
        (flags.bomPan && !flags.bomPan->at(0).isEmpty() && !flags.bomPan->at(1).isEmpty()) ||
        (flags.bomPreview && !flags.bomPreview->at(0).isEmpty());
}

std::optional<int> scheduleGuiTestHooks(MainWindow& window, const GuiTestFlags& flags)
{
    MainWindow* w = &window;
    if (flags.firstPaintQuit)
        quitAfterFirstCanvasPaint(window);
    if (!flags.shot.pngPath.isEmpty()) {
        if (!flags.shotLoad.isEmpty()) {
            QString error;
            // A picture of the editor without the document it was asked to show is no shot of it.
            if (!window.loadNetlistFile(flags.shotLoad, &error)) {
                writeStderr(QStringLiteral("shot-load failed: %1\n").arg(error));
                return 1;
            }
        }
        // Comes after the load, so the script edits the document just opened, and before the timer
        // is set, so the picture shows its result.
        if (!flags.shotEdit.isEmpty()) {
            EditScriptTarget target;
            target.session = &window.session();
            target.scene = window.scene();
            if (PropertyDock* dock = window.propertyDock())
                target.openDatasheet = [dock] { return dock->openDatasheet(); };
            runTestEditScript(target, flags.shotEdit);
        }
        // Copied into the timer, which fires after this function has returned and must not lean on
        // the caller's flags. With the window as context, the timer is dropped if the window goes
        // first.
        const ShotRequest request = flags.shot;
        QTimer::singleShot(700, w, [w, request] { runScreenshotHook(w, request); });
    }

    if (flags.openCloseCount > 0) {
        const int count = flags.openCloseCount;
        const bool draw = flags.openCloseDraw;
        const QString load = flags.openCloseLoad;
        // The file is not loaded here: it goes to the hook, which opens it in the symbol editor on
        // every round.
        QTimer::singleShot(300, w, [w, count, draw, load] { runSymbolEditorOpenClose(w, count, draw, load); });
    }

    if (flags.bomPan && !flags.bomPan->at(0).isEmpty() && !flags.bomPan->at(1).isEmpty()) {
        QString error;
        if (!window.loadNetlistFile(flags.bomPan->at(0), &error)) {
            writeStderr(QStringLiteral("bom-pan-test load failed: %1\n").arg(error));
            return 1;
        }
        const QString outDir = flags.bomPan->at(1);
        QTimer::singleShot(700, w, [w, outDir] { runBomPanTest(w, outDir); });
    }

    // Only the file to load is checked for being empty; the part reference, the MPN and the output
    // folder are passed on as given.
    if (flags.bomPreview && !flags.bomPreview->at(0).isEmpty()) {
        const QStringList v = *flags.bomPreview;
        QString error;
        if (!window.loadNetlistFile(v.at(0), &error)) {
            writeStderr(QStringLiteral("bompreview-fetch-test load failed: %1\n").arg(error));
            return 1;
        }
        QTimer::singleShot(700, w, [w, v] { runBomPreviewFetchBefore(w, v.at(1), v.at(2), v.at(3)); });
    }
    return std::nullopt;
}
