/*
 * Builds a tree with one top-level item per library nickname and the symbols beneath it, and keeps
 * the OK button and the preview in step with the current item. The lib id stored on a symbol item
 * is the link between the methods: fillTree writes it, currentItemLibId reads it back, and
 * symbolOf turns it into a symbol, looking in the library before asking the installed libraries.
 * An accepted dialog leaves its result either in the chosen lib id or in the chosen file, and the
 * caller reads those after the dialog closes.
 */
#include "panels/changecomponentdialog.h"

#include "model/libid.h"
#include "panels/symbolthumbnail.h"
#include "symbols/symbollibrary.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Side of the square preview in pixels, used for both the label and the pixmap drawn into it, so
// the two sizes change together.
constexpr int kPreviewPx = 160;

} // namespace

ChangeComponentDialog::ChangeComponentDialog(const SymbolLibrary* lib, const QString& current, QWidget* parent,
                                             const QStringList& onlyLibIds, InstalledSymbols installedSymbols)
    : QDialog(parent)
    , library(lib)
    , installed(std::move(installedSymbols))
    , currentLibId(current)
    , only(onlyLibIds)
{
    setWindowTitle(tr("Change Component"));
    setModal(true);
    resize(560, 460);

    auto* layout = new QVBoxLayout(this);
    filterEdit = new QLineEdit(this);
    filterEdit->setPlaceholderText(tr("Filter by library or symbol name..."));
    filterEdit->setClearButtonEnabled(true);
    layout->addWidget(filterEdit);

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    tree = new QTreeWidget(row);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    rowLayout->addWidget(tree, 1);
    preview = new QLabel(row);
    preview->setFixedSize(kPreviewPx, kPreviewPx);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setAlignment(Qt::AlignCenter);
    rowLayout->addWidget(preview, 0);
    layout->addWidget(row, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    // A restricted list means the choice is already limited to given symbols, so the way to
    // another file is left out. The button has the action role, which makes the box emit neither
    // accepted nor rejected for it; its own slot ends the dialog.
    if (only.isEmpty()) {
        QPushButton* fromFile = buttons->addButton(tr("From File..."), QDialogButtonBox::ActionRole);
        fromFile->setObjectName(QStringLiteral("changeComponentFromFile"));
        fromFile->setToolTip(tr("Take the symbol from a KiCad symbol library file (.kicad_sym)."));
        connect(fromFile, &QPushButton::clicked, this, &ChangeComponentDialog::onFromFile);
    }
    layout->addWidget(buttons);

    fillTree();

    // The preselection runs before the signals are connected, so it does not trigger the slots. An
    // id that is not listed leaves the tree as it was filled.
    if (!currentLibId.isEmpty()) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, LibIdRole).toString() == currentLibId) {
                tree->setCurrentItem(*it);
                tree->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
                break;
            }
        }
    }

    connect(filterEdit, &QLineEdit::textChanged, this, &ChangeComponentDialog::onFilterChanged);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &ChangeComponentDialog::onSelectionChanged);
    connect(tree, &QTreeWidget::itemActivated, this, &ChangeComponentDialog::onItemActivated);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &ChangeComponentDialog::onItemActivated);
    // Goes through onAccept rather than straight to accept, because the symbol must be readable
    // before the dialog may close.
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangeComponentDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Sets the first state of the OK button and the preview, since a preselected item was made
    // current before the slot was connected.
    onSelectionChanged();
}

ChangeComponentDialog::~ChangeComponentDialog() = default;

// Collects the lib ids first and creates the items afterwards, so that symbols from both sources
// end up grouped under the same library items. Without a library the tree stays empty, even when
// installed libraries were handed in.
void ChangeComponentDialog::fillTree()
{
    if (!library)
        return;
    // The library's own symbols, then those of the installed libraries it has not read (yet),
    // in lib id order as the palette lists them.
    QStringList libIds;
    const SymbolMap& symbols = library->symbols();
    for (auto it = symbols.constKeyValueBegin(); it != symbols.constKeyValueEnd(); ++it) {
        if (only.isEmpty() || only.contains(it->first))
            libIds.append(it->first);
    }
    if (only.isEmpty() && !installed.libIds.isEmpty()) {
        for (const QString& libId : std::as_const(installed.libIds)) {
            // An id that the library already holds was added above; skipping it here keeps it from
            // being listed twice.
            if (!symbols.contains(libId))
                libIds.append(libId);
        }
        // The installed ids were appended behind the library's own, so the merged list has to be
        // sorted again. The comparison is case-sensitive, which puts "Z" before "a".
        std::sort(libIds.begin(), libIds.end());
    }
    QHash<QString, QTreeWidgetItem*> libraryItems;
    for (const QString& libId : std::as_const(libIds)) {
        const LibId id = LibId::parse(libId);
        const QString libName = id.hasNickname() ? id.nickname() : QStringLiteral("(other)");
        const QString symbolName = id.name();
        // A reference into the hash: a nickname seen for the first time yields a null entry, and
        // the assignment below stores the new item in it. Later ids with the same nickname find
        // that item and share it.
        QTreeWidgetItem*& parentItem = libraryItems[libName];
        if (!parentItem) {
            parentItem = new QTreeWidgetItem(tree, {libName});
            // Enabled but never selectable: only symbols can be chosen.
            parentItem->setFlags(Qt::ItemIsEnabled);
            parentItem->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(parentItem, {symbolName});
        item->setData(0, LibIdRole, libId);
    }
    tree->expandAll();
}

// Empty when nothing is current and also for a library item, which has no data under the role. The
// callers use the empty string as their test for "no symbol chosen".
QString ChangeComponentDialog::currentItemLibId() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    return item ? item->data(0, LibIdRole).toString() : QString();
}

// Hides items instead of rebuilding the tree, so the ids and the item order stay untouched. A
// match on the library name shows all its symbols: "dev" keeps everything under "Device".
// Otherwise the full lib id is searched, so a filter may span the nickname and the name.
void ChangeComponentDialog::onFilterChanged(const QString& text)
{
    const QString f = text.trimmed();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* libItem = tree->topLevelItem(i);
        const bool libraryMatches = libItem->text(0).contains(f, Qt::CaseInsensitive);
        bool anyShown = false;
        for (int j = 0; j < libItem->childCount(); ++j) {
            QTreeWidgetItem* symbolItem = libItem->child(j);
            const bool shown = f.isEmpty() || libraryMatches ||
                symbolItem->data(0, LibIdRole).toString().contains(f, Qt::CaseInsensitive);
            symbolItem->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        libItem->setHidden(!anyShown);
        // Only a real filter opens libraries; clearing it does not reopen those the user has
        // collapsed.
        if (anyShown && !f.isEmpty())
            libItem->setExpanded(true);
    }
    // OK takes the current symbol: one the filter hid is no longer current, so that what OK
    // accepts is always in sight (and no library is read while the filter is typed).
    QTreeWidgetItem* current = tree->currentItem();
    if (current && current->isHidden()) {
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
        // Called directly because clearSelection reports its change while the hidden item is still
        // current, and dropping the current item afterwards changes no selection. Without this
        // call OK would stay enabled for the hidden symbol.
        onSelectionChanged();
    }
}

// OK depends on the lib id alone, not on whether the symbol can be read; onAccept checks that.
// Showing the preview can make symbolOf read an installed library.
void ChangeComponentDialog::onSelectionChanged()
{
    const QString libId = currentItemLibId();
    if (okButton)
        okButton->setEnabled(!libId.isEmpty());
    const SymbolDef* symbol = symbolOf(libId);
    if (preview)
        preview->setPixmap(renderSymbolThumbnail(symbol, QSize(kPreviewPx, kPreviewPx)));
}

void ChangeComponentDialog::onItemActivated(QTreeWidgetItem* item, int)
{
    if (item && !item->data(0, LibIdRole).toString().isEmpty())
        onAccept();
}

const SymbolDef* ChangeComponentDialog::symbolOf(const QString& libId) const
{
    if (!library || libId.isEmpty())
        return nullptr;
    // Looking here first avoids asking the resolver for a symbol the library already has. The
    // resolver is optional, and without one an unknown id gives null.
    if (const SymbolDef* own = library->find(libId))
        return own;
    return installed.resolve ? installed.resolve(libId) : nullptr;
}

void ChangeComponentDialog::onAccept()
{
    const QString libId = currentItemLibId();
    if (libId.isEmpty())
        return;
    // The caller looks the chosen symbol up in the library: one of an installed library is read
    // into it now.
    if (!symbolOf(libId)) {
        QMessageBox::warning(this, tr("Symbol not read"), tr("%1 could not be read from its library file.").arg(libId));
        return;
    }
    selected = libId;
    accept();
}

void ChangeComponentDialog::onFromFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Symbol library file"), QString(),
                                                      tr("KiCad symbol library (*.kicad_sym)"));
    // The path is empty when the file dialog was cancelled; this dialog then stays open unchanged.
    if (path.isEmpty())
        return;
    chosenFile = path;
    // Leaves the lib id empty, which is how the caller tells a chosen file from a chosen symbol.
    selected.clear();
    accept();
}
