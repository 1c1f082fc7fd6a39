#include "mainwindow/helpdialogs.h"

#include "mainwindow/actionregistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QString>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("HelpDialogs", text);
}

// A browser over the whole dialog with a Close button below it; `fill` sets its content.
template <typename Fill> void runDocumentDialog(QWidget* parent, const QString& title, int width, int height, Fill fill)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.resize(width, height);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(&dialog);
    browser->setOpenExternalLinks(true);
    browser->setStyleSheet(QStringLiteral("QTextBrowser { padding: 16px; }"));
    layout->addWidget(browser, 1);
    fill(browser);

    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(12, 0, 12, 12);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);
    dialog.exec();
}

} // namespace

QString aboutMarkdown()
{
    QFile file(QStringLiteral(":/doc/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString aboutFallbackHtml()
{
    return tr("<h2>Kelvora - Beta (v1.0.0)</h2>"
              "<p>Kelvora is a schematic editor that turns a bill of materials into a KiCad 8 schematic.</p>"
              "<p><i>(README.md resource could not be loaded.)</i></p>");
}

QString gettingStartedHtml(const ActionRegistry& actions)
{
    // The keys as the registry holds them, so that the text cannot name a key the window lost.
    const auto key = [&actions](ActionId id) {
        const QAction* action = actions.action(id);
        const QKeySequence first = action ? action->shortcut() : QKeySequence();
        return first.toString(QKeySequence::NativeText).toHtmlEscaped();
    };
    return tr("<h2>Kelvora - Beta Starter Pack</h2>"
              "<p>Kelvora turns a bill of materials into a clean, pin-accurate KiCad 8 schematic. This walk-through "
              "covers the workflow: the BOM, parts, layout and the KiCad export.</p>"

              "<h3>1. Projects</h3>"
              "<p><b>What:</b> everything you do lives in a single <code>.scprj</code> project file.</p>"
              "<p><b>How:</b> <i>File &gt; Create Project</i>, <i>File &gt; Open Project...</i> (%1), "
              "<i>File &gt; Save</i> (%2) and <i>File &gt; Recent Projects</i>. Kelvora saves your work "
              "automatically; pause that under <i>Edit &gt; Pause Auto-save</i>.</p>"

              "<h3>2. Build a BOM</h3>"
              "<p><b>What:</b> the staging BOM dialog holds one row per group of like parts: parts of the same class, "
              "value, MPN and part data share a row that lists all their references; power symbols and parts "
              "without a value keep a row each.</p>"
              "<p><b>How:</b> import a BOM CSV or start a blank BOM, add and delete rows, copy a value into the MPN "
              "cell and choose symbols. Resistors, inductors and capacitors default to standard symbols; ICs and "
              "connectors are left for fetching.</p>"

              "<h3>3. Fetch part data</h3>"
              "<p><b>What:</b> looking up an MPN fills in the footprint, datasheet, description and a price "
              "snapshot.</p>"
              "<p><b>Requirements:</b> enter your supplier keys on the Keys tab of <i>Edit &gt; Preferences...</i>.</p>"
              "<p><b>How:</b> fetch per row or in bulk. A bad MPN keeps the dialog open; parts without a symbol go "
              "through the symbol picker. Nothing reaches the sheet until every row resolves.</p>"

              "<h3>4. Place &amp; edit on the canvas</h3>"
              "<p><b>What:</b> a snap-grid canvas for placing and wiring parts.</p>"
              "<p><b>How:</b> %3 rotates, %4 mirrors, %5 deletes, and all of it can be undone. The %6 wire tool draws "
              "orthogonal wires and Space flips the bend. Zoom, grid and label visibility are in the <i>View</i> "
              "menu.</p>"

              "<h3>5. Component properties &amp; MPN</h3>"
              "<p><b>What:</b> the properties panel and the BOM panel show the selected parts.</p>"
              "<p><b>How:</b> edit a part's MPN data by hand with <i>Update MPN</i> in the properties panel; doing so "
              "turns a standard part into a custom part.</p>"

              "<h3>6. Symbol Editor</h3>"
              "<p><b>What:</b> draw a symbol or adjust one and save it as <code>.kicad_sym</code>.</p>"
              "<p><b>How:</b> open it from <i>Tools &gt; Symbol Editor...</i>. Double-click a component (or select it "
              "and press %7) to edit that component's own symbol, bound to it; a component whose symbol has no "
              "file yet gets a new symbol drawn from its pins. Saved symbols reload into the library at once.</p>"

              "<h3>7. Footprints</h3>"
              "<p><b>What:</b> browse the installed KiCad footprint libraries with a pad preview.</p>"
              "<p><b>How:</b> set the library folders (and per-class restrictions) on the Footprints tab of "
              "<i>Edit &gt; Preferences...</i>, then pick a footprint from the properties panel.</p>"

              "<h3>8. Export to KiCad</h3>"
              "<p><b>What:</b> a <code>.kicad_sch</code> with its <code>.kicad_pro</code>.</p>"
              "<p><b>How:</b> run the export command from the <i>File</i> menu and open the result in KiCad.</p>"

              "<p style=\"color: grey;\"><i>Kelvora - Beta Starter Pack</i></p>")
        .arg(key(ActionId::OpenProject), key(ActionId::SaveProject), key(ActionId::RotateCw), key(ActionId::MirrorH),
             key(ActionId::Delete), key(ActionId::WireTool), key(ActionId::EditSelectionSymbol));
}

void runAboutDialog(QWidget* parent)
{
    const QString markdown = aboutMarkdown();
    runDocumentDialog(parent, tr("About Kelvora"), 820, 640, [&markdown](QTextBrowser* browser) {
        if (markdown.isEmpty())
            browser->setHtml(aboutFallbackHtml());
        else
            browser->setMarkdown(markdown);
    });
}

void runGettingStartedDialog(QWidget* parent, const ActionRegistry& actions)
{
    runDocumentDialog(parent, tr("Getting Started"), 680, 560,
                      [&actions](QTextBrowser* browser) { browser->setHtml(gettingStartedHtml(actions)); });
}
