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
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewPx = 160;

} // namespace

ChangeComponentDialog::ChangeComponentDialog(const SymbolLibrary* lib, const QString& current, QWidget* parent,
                                             const QStringList& onlyLibIds)
    : QDialog(parent)
    , library(lib)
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
    if (only.isEmpty()) {
        QPushButton* fromFile = buttons->addButton(tr("From File..."), QDialogButtonBox::ActionRole);
        fromFile->setObjectName(QStringLiteral("changeComponentFromFile"));
        fromFile->setToolTip(tr("Take the symbol from a KiCad symbol library file (.kicad_sym)."));
        connect(fromFile, &QPushButton::clicked, this, &ChangeComponentDialog::onFromFile);
    }
    layout->addWidget(buttons);

    fillTree();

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
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangeComponentDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    onSelectionChanged();
}

ChangeComponentDialog::~ChangeComponentDialog() = default;

void ChangeComponentDialog::fillTree()
{
    if (!library)
        return;
    QHash<QString, QTreeWidgetItem*> libraryItems;
    const SymbolMap& symbols = library->symbols();
    for (auto it = symbols.constKeyValueBegin(); it != symbols.constKeyValueEnd(); ++it) {
        const QString& libId = it->first;
        if (!only.isEmpty() && !only.contains(libId))
            continue;
        const LibId id = LibId::parse(libId);
        const QString libName = id.hasNickname() ? id.nickname() : QStringLiteral("(other)");
        const QString symbolName = id.name();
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

QString ChangeComponentDialog::currentItemLibId() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    return item ? item->data(0, LibIdRole).toString() : QString();
}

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
        if (anyShown && !f.isEmpty())
            libItem->setExpanded(true);
    }
}

void ChangeComponentDialog::onSelectionChanged()
{
    const QString libId = currentItemLibId();
    if (okButton)
        okButton->setEnabled(!libId.isEmpty());
    const SymbolDef* symbol = library && !libId.isEmpty() ? library->find(libId) : nullptr;
    if (preview)
        preview->setPixmap(renderSymbolThumbnail(symbol, QSize(kPreviewPx, kPreviewPx)));
}

void ChangeComponentDialog::onItemActivated(QTreeWidgetItem* item, int)
{
    if (item && !item->data(0, LibIdRole).toString().isEmpty())
        onAccept();
}

void ChangeComponentDialog::onAccept()
{
    const QString libId = currentItemLibId();
    if (libId.isEmpty())
        return;
    selected = libId;
    accept();
}

void ChangeComponentDialog::onFromFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Symbol library file"), QString(),
                                                      tr("KiCad symbol library (*.kicad_sym)"));
    if (path.isEmpty())
        return;
    chosenFile = path;
    selected.clear();
    accept();
}
