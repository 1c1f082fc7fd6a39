// The BOM panel's header keeps each title's measure: after any change that alters it, what it
// answers must be what Qt's own header measures.
#include "panels/measuredheader.h"

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// sectionSizeFromContents is protected in QHeaderView; the using-declaration makes it callable
// from the test. The inherited constructors let it be built from an orientation alone.
struct Measured : MeasuredHeaderView
{
    using MeasuredHeaderView::MeasuredHeaderView;
    using MeasuredHeaderView::sectionSizeFromContents;
};

struct Plain : QHeaderView
{
    using QHeaderView::QHeaderView;
    using QHeaderView::sectionSizeFromContents;
};

} // namespace

TEST(MeasuredHeader, AnswersAsQtAfterEveryChange)
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Reference"), QStringLiteral("Description")});
    Measured measured(Qt::Horizontal);
    Plain plain(Qt::Horizontal);
    measured.setModel(&model);
    plain.setModel(&model);
    // Asks both headers about each column, not just the changed one, since a change to one title
    // must leave the other answers right as well.
    const auto same = [&](const char* step) {
        for (int section = 0; section < model.columnCount(); ++section)
            EXPECT_EQ(measured.sectionSizeFromContents(section), plain.sectionSizeFromContents(section))
                << step << ", section " << section;
    };

    same("first measure");
    // Nothing has changed since the last call, so this is where an answer may come from a kept
    // measure.
    same("kept measure");
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("A much longer reference title"));
    same("new title");
    QFont larger = measured.font();
    larger.setPointSize(larger.pointSize() * 2);
    measured.setFont(larger);
    plain.setFont(larger);
    same("larger font");
    // The indicator can take room in a section, so the size may change though no title did.
    measured.setSortIndicatorShown(true);
    plain.setSortIndicatorShown(true);
    same("sort indicator");
    QPixmap picture(24, 24);
    picture.fill(Qt::red);
    // The title text stays the same here; a measure kept by text alone would be out of date.
    model.setHeaderData(2, Qt::Horizontal, QIcon(picture), Qt::DecorationRole);
    same("icon of its own");
    // Qt takes a section's size hint as its size without measuring the title, so section 0 must
    // now answer 90 x 40 whatever the font.
    model.setHeaderData(0, Qt::Horizontal, QSize(90, 40), Qt::SizeHintRole);
    same("size hint of its own");
}

// Installed on a tree view, it is set up as the view's own header was.
TEST(MeasuredHeader, TakesTheTreeViewHeadersSettings)
{
    // This view keeps the header that QTreeView builds for itself, so the expectations follow what
    // Qt sets there and repeat none of its values.
    QTreeView own;
    QTreeView measured;
    installMeasuredHeader(&measured);
    EXPECT_NE(dynamic_cast<MeasuredHeaderView*>(measured.header()), nullptr);
    EXPECT_EQ(measured.header()->sectionsMovable(), own.header()->sectionsMovable());
    EXPECT_EQ(measured.header()->isFirstSectionMovable(), own.header()->isFirstSectionMovable());
    EXPECT_EQ(measured.header()->stretchLastSection(), own.header()->stretchLastSection());
    EXPECT_EQ(measured.header()->defaultAlignment(), own.header()->defaultAlignment());
}
