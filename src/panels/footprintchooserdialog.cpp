/*
 * Lists the footprints of the scanned libraries in a tree, previews the current one and hands back
 * its id in the form "library:name". The tree is built from file names alone; descriptions are
 * read per library when it is first opened, and a footprint file is parsed in full only when its
 * item is selected. Each footprint item carries its id and its file path as item data, and an
 * empty id marks the rows that cannot be chosen. chooseFootprint wraps the whole run for callers
 * that just want the result.
 */
#include "footprintchooserdialog.h"

#include "panels/footprintlibraries.h"
#include "panels/footprintpreviewwidget.h"
#include "panels/footprintscanbusy.h"
#include "panels/kicadfootprint.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

FootprintChooserDialog::FootprintChooserDialog(const QString& currentFootprint, const QStringList& allowedLibraries,
                                               QWidget* parent)
    : QDialog(parent)
    , m_currentFootprint(currentFootprint.trimmed())
    , m_allowedLibraries(allowedLibraries)
{
    setWindowTitle(tr("Footprint Selector"));
    setModal(true);
    resize(1000, 640);

    auto* layout = new QVBoxLayout(this);
    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setPlaceholderText(tr("Filter by library or footprint name..."));
    m_filterEdit->setClearButtonEnabled(true);
    layout->addWidget(m_filterEdit);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Item"), tr("Description")});
    m_tree->header()->setStretchLastSection(true);
    m_tree->setColumnWidth(0, 300);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setUniformRowHeights(true);
    m_preview = new FootprintPreviewWidget(splitter);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_preview);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    m_details = new QTextBrowser(this);
    // Lets the documentation link that onSelectionChanged writes open outside the dialog.
    m_details->setOpenExternalLinks(true);
    m_details->setMaximumHeight(120);
    layout->addWidget(m_details);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    // Filling the tree and preselecting come before the signals are connected, so neither runs the
    // slots. That is why descriptions are filled by explicit calls up to that point and
    // onSelectionChanged is called once at the end.
    loadLibraries();

    if (!m_currentFootprint.isEmpty()) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            // Compares the whole id, including the library name and case. A current footprint
            // without a library part matches nothing and leaves the tree without a preselection.
            if (item->data(0, FootprintIdRole).toString() != m_currentFootprint)
                continue;
            fillLibraryItem(item->parent());
            if (item->parent())
                item->parent()->setExpanded(true);
            m_tree->setCurrentItem(item);
            m_tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            break;
        }
    }

    connect(m_filterEdit, &QLineEdit::textChanged, this, &FootprintChooserDialog::onFilterChanged);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &FootprintChooserDialog::onSelectionChanged);
    connect(m_tree, &QTreeWidget::itemActivated, this, &FootprintChooserDialog::onItemActivated);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &FootprintChooserDialog::onItemActivated);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &FootprintChooserDialog::onItemExpanded);
    connect(buttons, &QDialogButtonBox::accepted, this, &FootprintChooserDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    onSelectionChanged();
}

FootprintChooserDialog::~FootprintChooserDialog() = default;

void FootprintChooserDialog::loadLibraries()
{
    QList<FootprintLibInfo> libraries =
        FootprintScanBusy::scanWithBusy(parentWidget(), footprintLibraryDirs(), QString());

    if (!m_allowedLibraries.isEmpty()) {
        QList<FootprintLibInfo> allowed;
        for (const FootprintLibInfo& library : libraries) {
            if (m_allowedLibraries.contains(library.name, Qt::CaseInsensitive))
                allowed.append(library);
        }
        // When none of the allowed names was found, the restriction is dropped and all scanned
        // libraries are offered, rather than an empty tree.
        if (!allowed.isEmpty())
            libraries = allowed;
    }

    int footprintCount = 0;
    for (const FootprintLibInfo& library : libraries) {
        auto* libraryItem = new QTreeWidgetItem(m_tree);
        libraryItem->setText(0, library.name);
        libraryItem->setText(1, tr("%n footprint(s)", nullptr, int(library.footprints.size())));
        libraryItem->setToolTip(0, library.path);
        // Enabled but not selectable, so a library can be opened but not picked as a footprint.
        libraryItem->setFlags(Qt::ItemIsEnabled);
        for (const QString& path : library.footprints) {
            // Removes only the last suffix, since footprint names may contain dots:
            // "R_0.5mm.kicad_mod" gives "R_0.5mm", where baseName would stop at "R_0".
            const QString name = QFileInfo(path).completeBaseName();
            auto* item = new QTreeWidgetItem(libraryItem);
            item->setText(0, name);
            item->setData(0, FootprintIdRole, library.name + QLatin1Char(':') + name);
            item->setData(0, FilePathRole, path);
            ++footprintCount;
        }
    }
    setWindowTitle(tr("Footprint Selector (%n item(s) loaded)", nullptr, footprintCount));

    if (libraries.isEmpty()) {
        auto* placeholder = new QTreeWidgetItem(m_tree);
        placeholder->setText(0, tr("No footprint libraries found"));
        placeholder->setText(1, tr("Add library directories in Edit -> Preferences -> Footprints."));
        placeholder->setFlags(Qt::ItemIsEnabled);
    }

    const int top = m_tree->topLevelItemCount();
    // A restricted list of up to three libraries is opened at once. Longer lists stay closed,
    // because opening a library reads every footprint file in it for the descriptions.
    if (!m_allowedLibraries.isEmpty() && top >= 1 && top <= 3) {
        for (int i = 0; i < top; ++i) {
            fillLibraryItem(m_tree->topLevelItem(i));
            m_tree->topLevelItem(i)->setExpanded(true);
        }
    }
}

// Reads the descriptions of one library's footprints into the second column, at most once per
// library. A null item is accepted, as the constructor passes the parent of whatever item it
// found.
void FootprintChooserDialog::fillLibraryItem(QTreeWidgetItem* library)
{
    if (!library || library->data(0, FilledRole).toBool())
        return;
    // Marked before the files are read, so a file that gives no description is not tried again
    // each time the library is opened.
    library->setData(0, FilledRole, true);
    for (int i = 0; i < library->childCount(); ++i) {
        QTreeWidgetItem* child = library->child(i);
        const QString path = child->data(0, FilePathRole).toString();
        if (path.isEmpty())
            continue;
        QString description;
        if (readFootprintSummary(path, &description, nullptr) && !description.isEmpty()) {
            child->setText(1, description);
            child->setToolTip(1, description);
        }
    }
}

void FootprintChooserDialog::onItemExpanded(QTreeWidgetItem* item)
{
    fillLibraryItem(item);
}

// Hides rows without touching their data. A match on the library name shows all its footprints;
// otherwise the full id is searched, so "lib:name" works as a filter. Descriptions are not
// searched, as they may not have been read yet.
void FootprintChooserDialog::onFilterChanged(const QString& text)
{
    const QString f = text.trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* library = m_tree->topLevelItem(i);
        const bool libraryMatches = library->text(0).contains(f, Qt::CaseInsensitive);
        int visible = 0;
        for (int j = 0; j < library->childCount(); ++j) {
            QTreeWidgetItem* child = library->child(j);
            const bool shown = f.isEmpty() || libraryMatches ||
                child->data(0, FootprintIdRole).toString().contains(f, Qt::CaseInsensitive);
            child->setHidden(!shown);
            if (shown)
                ++visible;
        }
        // The placeholder has no children, so any filter at all hides it for good.
        library->setHidden(visible == 0);
        // Expanding emits itemExpanded, so libraries opened by the filter get their descriptions
        // read as well.
        if (visible > 0 && !f.isEmpty())
            library->setExpanded(true);
    }
}

// OK follows the id alone and is set before the file is read, so a footprint that fails to parse
// stays selectable and its error is shown in the details.
void FootprintChooserDialog::onSelectionChanged()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    const QString id = current ? current->data(0, FootprintIdRole).toString() : QString();
    m_okButton->setEnabled(!id.isEmpty());
    if (id.isEmpty()) {
        m_preview->clearFootprint(QString());
        m_details->clear();
        return;
    }

    KicadFootprint footprint;
    QString error;
    if (!readKicadMod(current->data(0, FilePathRole).toString(), footprint, &error)) {
        m_preview->clearFootprint(tr("Parse failed"));
        // The details are rich text, so names and messages are escaped; a "<" in them would
        // otherwise be taken as markup.
        m_details->setHtml(QStringLiteral("<b>%1</b><br>%2").arg(id.toHtmlEscaped(), error.toHtmlEscaped()));
        return;
    }
    m_preview->setFootprint(footprint);
    const QString url = footprintDocumentationUrl(footprint.description);
    QString html = QStringLiteral("<b>%1</b>").arg(footprint.name.toHtmlEscaped());
    if (!footprint.description.isEmpty())
        html += QStringLiteral("<br>%1").arg(footprint.description.toHtmlEscaped());
    if (!footprint.tags.isEmpty())
        html += QStringLiteral("<br><br><b>%1</b>&nbsp;&nbsp;%2").arg(tr("Keywords"), footprint.tags.toHtmlEscaped());
    // Both arguments are filled in a single pass, so a sequence such as "%20" in the address is
    // not mistaken for a place marker. The address appears twice, as link target and as visible
    // text.
    if (!url.isEmpty())
        html += QStringLiteral("<br><b>%1</b>&nbsp;&nbsp;<a href=\"%2\">%2</a>")
                    .arg(tr("Documentation"), url.toHtmlEscaped());
    m_details->setHtml(html);
}

// Activating a library row only has its usual effect in the tree; a footprint row accepts the
// dialog just as OK does.
void FootprintChooserDialog::onItemActivated(QTreeWidgetItem* item, int)
{
    if (item && !item->data(0, FootprintIdRole).toString().isEmpty())
        onAccept();
}

void FootprintChooserDialog::onAccept()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    const QString id = current ? current->data(0, FootprintIdRole).toString() : QString();
    // Without a footprint id the dialog stays open and the selection stays unset.
    if (id.isEmpty())
        return;
    m_selectedFootprint = id;
    accept();
}

// Blocks until the dialog is closed. On cancel it returns false and leaves the caller's string
// unchanged; a null pointer is allowed when only the answer matters.
bool chooseFootprint(QWidget* parent, const QString& currentFootprint, const QStringList& allowedLibraries,
                     QString* chosen)
{
    FootprintChooserDialog dialog(currentFootprint, allowedLibraries, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (chosen)
        *chosen = dialog.selectedFootprint();
    return true;
}
