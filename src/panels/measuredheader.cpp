/*
 * Keeps the size Qt worked out for each section and answers later requests from that copy while
 * its inputs are unchanged. Sizes come from the base class alone; this code decides only whether
 * to ask it again. The cache is filled from a const method.
 */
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
    // The key is the logical index, so moving sections keeps their measures; a changed title,
    // font, indicator or DPI falls through and overwrites the entry.
    if (kept != measures.constEnd() && kept->title == title && kept->font == font() &&
        kept->sortIndicator == isSortIndicatorShown() && kept->dpi == logicalDpiY())
        return kept->size;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    measures.insert(logicalIndex, {title, font(), isSortIndicatorShown(), logicalDpiY(), size});
    return size;
}

bool MeasuredHeaderView::event(QEvent* event)
{
    // Qt tells every widget of a new style, the application's or its own.
    if (event->type() == QEvent::StyleChange)
        measures.clear();
    return QHeaderView::event(event);
}

void installMeasuredHeader(QTreeView* view)
{
    auto* header = new MeasuredHeaderView(Qt::Horizontal, view);
    view->setHeader(header);
    // A bare QHeaderView has neither movable sections nor a stretched last one, so both are set
    // here.
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}
