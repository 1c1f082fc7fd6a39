#include "panels/measuredheader.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QTreeView>

QSize MeasuredHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel* source = model();
    if (!source)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    for (int role : {int(Qt::SizeHintRole), int(Qt::DecorationRole), int(Qt::FontRole)}) {
        if (source->headerData(logicalIndex, orientation(), role).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
    }
    const QString title = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const auto kept = measures.constFind(logicalIndex);
    if (kept != measures.constEnd() && kept->title == title && kept->font == font() && kept->style == style() &&
        kept->sortIndicator == isSortIndicatorShown() && kept->dpi == logicalDpiY())
        return kept->size;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    measures.insert(logicalIndex, {title, font(), style(), isSortIndicatorShown(), logicalDpiY(), size});
    return size;
}

bool MeasuredHeaderView::event(QEvent* event)
{
    // A new style may take the old one's address.
    if (event->type() == QEvent::StyleChange)
        measures.clear();
    return QHeaderView::event(event);
}

void installMeasuredHeader(QTreeView* view)
{
    auto* header = new MeasuredHeaderView(Qt::Horizontal, view);
    view->setHeader(header);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}
