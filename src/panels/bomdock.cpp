#include "panels/bomdock.h"

#include "panels/bommodel.h"
#include "panels/measuredheader.h"
#include "panels/panningtreeview.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kIdColumnMinWidth = 36;
constexpr int kColumnMinWidth = 30;
constexpr int kColumnMaxWidth = 160;

} // namespace

BomDock::BomDock(QWidget* parent)
    : QDockWidget(tr("BOM"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("BomDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs = new QTabWidget(content);
    tabs->setDocumentMode(true);
    layout->addWidget(tabs);

    model = new BomModel(this);
    model->setFilterMode(0);

    view = new PanningTreeView(tabs);
    installMeasuredHeader(view);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed);
    view->setSortingEnabled(false);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(true);
    view->setExpandsOnDoubleClick(false);
    view->setAllColumnsShowFocus(true);
    view->header()->setVisible(true);
    view->header()->setStretchLastSection(true);
    view->setModel(model);
    connect(view, &QAbstractItemView::clicked, this, &BomDock::onViewClicked);
    connect(view, &QAbstractItemView::doubleClicked, this, &BomDock::onViewDoubleClicked);
    // The keys that move through the list, and Return, show the part as a click does.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &BomDock::onCurrentRowChanged);
    connect(view, &QAbstractItemView::activated, this, &BomDock::onViewActivated);

    tabs->addTab(view, tr("All"));
    setWidget(content);
}

BomDock::~BomDock() = default;

QTreeView* BomDock::treeView() const
{
    return view;
}

void BomDock::refresh()
{
    if (!model)
        return;
    model->rebuild();
    fitIdColumn();
}

void BomDock::setDocument(Project* document)
{
    if (!model)
        return;
    model->setDocument(document);
    if (!view)
        return;
    for (int column = 0; column < BomModel::ColumnCount; ++column)
        view->resizeColumnToContents(column);
    // Fitted exactly, so short texts and headers are never cut; long ones are capped and keep
    // their whole text in the tooltip.
    for (int column = 0; column < BomModel::ColumnCount - 1; ++column) {
        const int fitted = view->columnWidth(column);
        const int width = std::clamp(fitted, kColumnMinWidth, kColumnMaxWidth);
        if (width != fitted)
            view->setColumnWidth(column, width);
    }
    view->header()->setStretchLastSection(true);
    fitIdColumn();
}

void BomDock::fitIdColumn()
{
    if (!view)
        return;
    view->resizeColumnToContents(BomModel::IdColumn);
    if (view->columnWidth(BomModel::IdColumn) < kIdColumnMinWidth)
        view->setColumnWidth(BomModel::IdColumn, kIdColumnMinWidth);
}

QByteArray BomDock::saveHeaderState() const
{
    if (!view || !view->header())
        return {};
    return view->header()->saveState();
}

void BomDock::restoreHeaderState(const QByteArray& state)
{
    if (state.isEmpty() || !view || !view->header())
        return;
    view->header()->restoreState(state);
}

void BomDock::selectDesignator(const QString& refdes)
{
    if (refdes.isEmpty() || !tabs || !view || !model)
        return;
    const int row = model->groupRowOf(refdes);
    if (row < 0)
        return;
    const QModelIndex group = model->index(row, BomModel::ReferenceColumn);
    QModelIndex target = group;
    for (int child = 0; child < model->rowCount(group); ++child) {
        const QModelIndex candidate = model->index(child, BomModel::ReferenceColumn, group);
        if (candidate.data().toString() == refdes) {
            target = candidate;
            view->expand(group);
            break;
        }
    }
    selecting = true;
    // A row that already stands for the part stays current (a group shows its first part), and
    // the list scrolls only as far as needed: a click in the list must not move the list.
    if (referenceOf(view->currentIndex()) != refdes)
        view->setCurrentIndex(target);
    view->scrollTo(view->currentIndex(), QAbstractItemView::EnsureVisible);
    selecting = false;
}

QString BomDock::referenceOf(const QModelIndex& index) const
{
    const QAbstractItemModel* m = index.model();
    if (!m)
        return {};
    if (index.parent().isValid())
        return m->index(index.row(), BomModel::ReferenceColumn, index.parent()).data().toString();
    const QModelIndex group = m->index(index.row(), BomModel::ReferenceColumn);
    // A group of several designators navigates to its first one.
    if (m->rowCount(group) > 0)
        return m->index(0, BomModel::ReferenceColumn, group).data().toString();
    return group.data().toString();
}

void BomDock::onCurrentRowChanged(const QModelIndex& current)
{
    // Only the user's moves: a rebuild or the canvas's selection moves the row without a wish
    // to show anything.
    if (selecting || !current.isValid() || !view || !view->hasFocus())
        return;
    const QString refdes = referenceOf(current);
    if (refdes.isEmpty())
        return;
    // The click that made the row current is answered here already.
    shownOnPress = QApplication::mouseButtons() != Qt::NoButton;
    emit componentNavigationRequested(refdes);
}

void BomDock::onViewActivated(const QModelIndex& index)
{
    if (selecting || !index.isValid())
        return;
    const QString refdes = referenceOf(index);
    if (!refdes.isEmpty())
        emit componentNavigationRequested(refdes);
}

void BomDock::onViewClicked(const QModelIndex& index)
{
    if (std::exchange(shownOnPress, false))
        return;
    if (selecting || !index.isValid())
        return;
    const QString refdes = referenceOf(index);
    if (!refdes.isEmpty())
        emit componentNavigationRequested(refdes);
}

void BomDock::onViewDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != BomModel::IdColumn)
        return;
    const QString refdes = referenceOf(index);
    if (!refdes.isEmpty())
        emit symbolEditRequested(refdes);
}
