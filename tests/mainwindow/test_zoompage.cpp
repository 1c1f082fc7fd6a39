// Zoom, cursor read-out, page size, grid, snapping and the busy overlays' placement.
#include "helpers_window.h"

#include "canvas/busyspinner.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QUndoStack>

namespace {

class ZoomPageTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
    }

    QString expectedZoomText() const
    {
        return QStringLiteral("Zoom: %1%").arg(int(window->view()->currentScale() * 100.0 + 0.5));
    }
};

} // namespace

TEST_F(ZoomPageTest, ZoomLabelRoundsHalvesUp)
{
    const struct
    {
        double factor;
        const char* text;
    } cases[] = {{0.125, "Zoom: 13%"}, {0.333, "Zoom: 33%"}, {1.0, "Zoom: 100%"}, {2.5, "Zoom: 250%"}};
    for (const auto& c : cases) {
        window->onZoomChanged(c.factor);
        EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), c.text);
    }
}

TEST_F(ZoomPageTest, ZoomToFactorScalesFromTheCurrentScale)
{
    window->onZoom100();
    EXPECT_DOUBLE_EQ(window->view()->currentScale(), 1.0);

    window->view()->scale(2.0, 2.0);
    window->statusField(MainWindow::StatusField::Zoom)->setText("untouched");
    window->zoomToFactor(2.0); // already there: nothing happens
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), "untouched");
    EXPECT_DOUBLE_EQ(window->view()->currentScale(), 2.0);

    window->onZoom100();
    window->view()->scale(0.5, 0.5);
    window->zoomToFactor(2.0);
    EXPECT_DOUBLE_EQ(window->view()->currentScale(), 2.0);
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), "Zoom: 200%");

    window->onZoom100();
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), "Zoom: 100%");

    window->onZoomFit();
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), expectedZoomText());
}

// Zoom Fit shows the whole page and everything drawn, also what lies beyond the page, on a
// laptop's screen and a large one, whatever zoom came before.
TEST_F(ZoomPageTest, ZoomFitShowsTheWholePageAndTheWholeDrawing)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRectF page = SchematicScene::pageRect(window->scene()->pageSize());
    const struct
    {
        const char* name;
        QSize window;
        QRectF beyondPage; // empty: the two parts near the page's top left alone
    } cases[] = {
        {"1366x768", QSize(1366, 740), QRectF()},
        {"1920x1080", QSize(1920, 1050), QRectF()},
        {"1366x768, a part past the right edge", QSize(1366, 740),
         QRectF(page.right() + 400, page.center().y(), 100, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->resize(c.window);
        QGraphicsRectItem* outside = c.beyondPage.isEmpty() ? nullptr : window->scene()->addRect(c.beyondPage);
        for (double before : {8.0, 1.0, 0.05}) {
            window->zoomToFactor(before);
            QApplication::processEvents();
            window->actions().action(ActionId::ZoomFit)->trigger();
            // Whatever the view shows once it has settled.
            QApplication::processEvents();
            const QRectF seen = window->view()->mapToScene(window->view()->viewport()->rect()).boundingRect();
            EXPECT_TRUE(seen.contains(page)) << before;
            if (outside)
                EXPECT_TRUE(seen.contains(outside->sceneBoundingRect())) << before;
            // Fitted, not merely far away.
            EXPECT_LT(seen.width() * seen.height(),
                      4 * page.united(outside ? outside->sceneBoundingRect() : page).width() * page.height())
                << before;
        }
        delete outside;
    }
}

TEST_F(ZoomPageTest, CursorReadoutIsInSceneUnits)
{
    window->onCursorMoved(QPointF(127.0, -3.46));
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Cursor)->text(), "X: 127.0, Y: -3.5");
    EXPECT_EQ(window->lastCursorScenePos(), QPointF(127.0, -3.46));
}

TEST_F(ZoomPageTest, PageSizeChoiceMarksDirtyWithoutUndoAndFitsThePage)
{
    window->resize(1000, 700);
    window->actions().action(ActionId::PageA3)->trigger();
    EXPECT_EQ(window->scene()->pageSize(), SchematicScene::A3);
    EXPECT_EQ(window->session().project()->pageSize, "A3");
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    EXPECT_TRUE(window->actions().action(ActionId::PageA3)->isChecked());
    EXPECT_FALSE(window->actions().action(ActionId::PageA4)->isChecked());
    EXPECT_TRUE(window->scene()->sceneRect().contains(SchematicScene::pageRect(SchematicScene::A3)));
    EXPECT_EQ(window->statusField(MainWindow::StatusField::Zoom)->text(), expectedZoomText());

    // The same size again changes no page but marks dirty again.
    window->session().project()->dirty = false;
    window->actions().action(ActionId::PageA3)->trigger();
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->scene()->pageSize(), SchematicScene::A3);

    // A document that brings its own size checks the entry without running the choice.
    window->session().project()->dirty = false;
    window->scene()->setPageSize(SchematicScene::A4);
    EXPECT_TRUE(window->actions().action(ActionId::PageA4)->isChecked());
    EXPECT_FALSE(window->session().project()->dirty);
}

TEST_F(ZoomPageTest, GridChoiceStoresTheGridAndMovesNothing)
{
    QMenu* view = menuNamed(window.get(), "&View");
    const QList<Component> before = window->session().project()->components;
    actionNamed(view, "2.54 mm (100 mil)")->trigger();
    EXPECT_DOUBLE_EQ(window->scene()->gridMm(), 2.54);
    EXPECT_DOUBLE_EQ(window->scene()->gridStep(), 25.4);
    EXPECT_DOUBLE_EQ(QSettings().value("ui/grid_mm").toDouble(), 2.54);
    EXPECT_EQ(window->session().project()->components, before);
    EXPECT_FALSE(window->session().project()->dirty);
}

TEST_F(ZoomPageTest, SnapUsesTheStoredGridOrTheDefault)
{
    struct Case
    {
        QVariant stored;
        double gridMm;
        double expectedX;
    };
    const Case cases[] = {
        {QVariant(), 0.0, 25.4},  // no setting: 1.27 mm
        {0.0, 0.0, 25.4},         // a stored 0 falls back to 1.27 mm
        {2.54, -1.0, 25.4},       // the stored grid
        {QVariant(), 5.08, 50.8}, // an explicit grid wins
    };
    for (const Case& c : cases) {
        if (c.stored.isValid())
            QSettings().setValue("ui/grid_mm", c.stored);
        else
            QSettings().remove("ui/grid_mm");
        Project doc;
        Component comp;
        comp.xy = QPointF(30.0, 0.0);
        doc.components.append(comp);
        EXPECT_GE(ProjectSession::snapToGrid(&doc, c.gridMm), 1);
        EXPECT_DOUBLE_EQ(doc.components[0].xy.x(), c.expectedX);
    }
    EXPECT_EQ(ProjectSession::snapToGrid(nullptr, 1.27), 0);
}

TEST_F(ZoomPageTest, OverlaysStayInsideTheViewCorner)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const QSize& size : {QSize(1280, 800), QSize(900, 600)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        const QPoint corner = window->view()->mapTo(window.get(), QPoint(window->view()->width(), 0));
        const QRect spinner = window->fetchSpinner()->geometry();
        EXPECT_EQ(spinner.x(), corner.x() - spinner.width() - 16);
        EXPECT_EQ(spinner.y(), corner.y() + 16);

        ASSERT_NE(window->importSpinner(), nullptr);
        QWidget* viewport = window->importSpinner()->parentWidget();
        EXPECT_EQ(viewport, window->view()->viewport());
        // Panning scrolls the viewport's children too; the overlay must stay in its corner.
        window->view()->zoomCenteredOn(QPointF(500, 300), 3.0);
        window->view()->verticalScrollBar()->setValue(window->view()->verticalScrollBar()->value() + 40);
        const QRect inner = window->importSpinner()->geometry();
        EXPECT_EQ(inner.x(), viewport->width() - inner.width() - 12);
        EXPECT_EQ(inner.y(), 12);
    }
}

TEST_F(ZoomPageTest, BackdropToggleFlipsVisibility)
{
    window->scene()->setBackgroundVisible(false);
    window->onToggleBackdrop();
    EXPECT_TRUE(window->scene()->backgroundVisible());
    window->onToggleBackdrop();
    EXPECT_FALSE(window->scene()->backgroundVisible());
}

TEST_F(ZoomPageTest, BackdropEntryIsUsableExactlyWhileTheSheetHasAPicture)
{
    QAction* backdrop = actionNamed(menuNamed(window.get(), "&View"), "Toggle Source PNG Bac&kdrop");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->isEnabled());

    auto withPicture = std::make_unique<Project>();
    withPicture->image = QImage(40, 30, QImage::Format_RGB32);
    withPicture->image.fill(Qt::white);
    window->session().adopt(std::move(withPicture), QString());
    ASSERT_TRUE(backdrop->isEnabled());
    backdrop->trigger();
    EXPECT_TRUE(window->scene()->backgroundVisible());
    EXPECT_TRUE(backdrop->isChecked());
    backdrop->trigger();
    EXPECT_FALSE(window->scene()->backgroundVisible());
    EXPECT_FALSE(backdrop->isChecked());

    openDocument();
    EXPECT_FALSE(backdrop->isEnabled());
}

TEST_F(ZoomPageTest, GridMenuTicksTheGridInForce)
{
    QMenu* view = menuNamed(window.get(), "&View");
    window->chooseGridMm(2.54);
    EXPECT_TRUE(actionNamed(view, "2.54 mm (100 mil)")->isChecked());
    EXPECT_FALSE(actionNamed(view, "1.27 mm (50 mil)")->isChecked());
    // A grid the menu does not list ticks no entry.
    window->chooseGridMm(1.0);
    for (const char* entry : {"1.27 mm (50 mil)", "2.54 mm (100 mil)", "0.635 mm (25 mil)"})
        EXPECT_FALSE(actionNamed(view, entry)->isChecked()) << entry;
    actionNamed(view, "0.635 mm (25 mil)")->trigger();
    EXPECT_TRUE(actionNamed(view, "0.635 mm (25 mil)")->isChecked());
    EXPECT_DOUBLE_EQ(window->scene()->gridMm(), 0.635);
}

// The first start has no document: the page is fitted into the canvas once the window has its
// real size, and again at each resize, until the user zooms or a document comes.
TEST(FirstStartTest, ShowsTheWholePageUntilTheUserZooms)
{
    IsolatedSettings isolated;
    MainWindow window;
    const auto pageOnScreen = [&window] {
        const QRectF page = SchematicScene::pageRect(window.scene()->pageSize());
        return window.view()->mapFromScene(page).boundingRect();
    };
    const auto fitsThePage = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        const QRect viewport = window.view()->viewport()->rect();
        const QRect page = pageOnScreen();
        EXPECT_TRUE(viewport.contains(page)) << "page partly outside the canvas";
        // Fitted with a small margin: the page spans most of the canvas one way.
        EXPECT_TRUE(page.width() > 0.8 * viewport.width() || page.height() > 0.8 * viewport.height());
    };
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fitsThePage("shown");
    window.resize(780, 560);
    fitsThePage("resized");

    window.zoomToFactor(2.0);
    const double zoomed = window.view()->currentScale();
    window.resize(720, 520);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(window.view()->currentScale(), zoomed) << "the user's zoom is kept";
}
