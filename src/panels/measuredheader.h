#pragma once

#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QSize>
#include <QString>

class QTreeView;

// A header view that measures each section's title once. Qt measures every title again (in
// bold, with the text shaped anew) whenever a layout asks the header for its size hint, which
// the editor's start does about ten times over the BOM panel's ten columns. The measure depends
// only on the title, the header's font and style, the sort indicator and the screen's DPI: a kept
// measure is checked against all but the style, and a change of style forgets them all. A
// section with its own icon, font or size hint is measured by Qt each time.
class MeasuredHeaderView : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent* event) override;

private:
    struct Measure
    {
        QString title;
        QFont font;
        bool sortIndicator = false;
        int dpi = 0;
        QSize size;
    };
    mutable QHash<int, Measure> measures;
};

// Gives the tree view a measured header set up as a tree view's own header is (movable sections,
// titles to the left, the last section stretched).
void installMeasuredHeader(QTreeView* view);
