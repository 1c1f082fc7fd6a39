// Free text: the text tool's dialog and the annotations dragged with the select tool.
#include "helpers_tools.h"

#include "canvas/selecttool.h"
#include "canvas/textannotationitem.h"
#include "canvas/texttool.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

// Answers the next modal input dialog: types `text` and accepts, or cancels.
void answerDialog(const QString& text, bool accept, QString* title, QString* label)
{
    // Call this before the click: the zero timer only queues the lambda, and the modal dialog's
    // own event loop then runs it. The two pointers are copied, so the strings they point to must
    // outlive the click.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves only the lambda, so both strings stay empty and the caller's
        // checks on them fail as well.
        ASSERT_NE(dialog, nullptr);
        *title = dialog->windowTitle();
        *label = dialog->labelText();
        dialog->setTextValue(text);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

QList<TextAnnotationItem*> textItems(SchematicScene& scene)
{
    QList<TextAnnotationItem*> out;
    for (QGraphicsItem* it : scene.items(Qt::AscendingOrder)) {
        // The type check is what makes the static cast valid; other items in the scene are passed
        // over.
        if (it->type() == TextAnnotationItem::Type)
            out.append(static_cast<TextAnnotationItem*>(it));
    }
    return out;
}

class TextToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.load(Project());
        rig.use(&tool);
    }

    // The tools are declared before the rig so that the rig, which is handed pointers to them, is
    // destroyed first.
    TextTool tool;
    SelectTool select;
    CanvasRig rig;
};

} // namespace

TEST_F(TextToolTest, ClickAsksForATextAndAddsItWhereClicked)
{
    // The cases share one project, so their order counts: the cancelled and the empty one expect
    // no annotation and a clean project, and the one that adds comes last and leaves 1.
    const struct
    {
        const char* typed;
        bool accept;
        bool added;
    } cases[] = {{"note", false, false}, {"", true, false}, {"R5 is optional", true, true}};
    for (const auto& c : cases) {
        QString title, label;
        answerDialog(QString::fromUtf8(c.typed), c.accept, &title, &label);
        rig.click({123, 77});
        EXPECT_EQ(title, "Text annotation");
        EXPECT_EQ(label, "Text:");
        EXPECT_EQ(rig.project.textAnnotations.size(), c.added ? 1 : 0) << c.typed;
        EXPECT_EQ(rig.project.dirty, c.added) << c.typed;
    }
    const TextAnnotation& a = rig.project.textAnnotations.first();
    EXPECT_EQ(a.text, "R5 is optional");
    EXPECT_EQ(QPointF(a.x, a.y), QPointF(123, 77)); // not snapped
    EXPECT_EQ(a.rotation, 0);
    EXPECT_DOUBLE_EQ(a.sizeMm, 2.54);
    const QList<TextAnnotationItem*> items = textItems(rig.scene);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->index, 0);
    EXPECT_EQ(items.first()->pos(), QPointF(123, 77));
    EXPECT_EQ(items.first()->pixelSize(), 25);
    // Adding a text marks the project dirty but pushes no undo command.
    EXPECT_EQ(rig.stack.count(), 0);
    EXPECT_EQ(rig.scene.tool(), &tool); // stays for the next text
}

TEST_F(TextToolTest, WithoutAProjectTheClickIsSwallowed)
{
    rig.scene.rebuildFromProject(nullptr);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    // Qt events start out accepted, so the flag is cleared first to let the check show what the
    // tool did.
    press.setAccepted(false);
    tool.mousePressEvent(&press); // no dialog opens
    EXPECT_TRUE(press.isAccepted());

    QGraphicsSceneMouseEvent right(QEvent::GraphicsSceneMousePress);
    right.setButton(Qt::RightButton);
    right.setAccepted(false);
    tool.mousePressEvent(&right);
    EXPECT_FALSE(right.isAccepted());
}

TEST_F(TextToolTest, DraggedAnnotationWritesEveryStepWithoutUndo)
{
    Project p;
    p.textAnnotations.append({200.0, 300.0, QStringLiteral("drag me"), 90, 2.54});
    rig.load(p);
    rig.use(&select);
    const QList<TextAnnotationItem*> items = textItems(rig.scene);
    ASSERT_EQ(items.size(), 1);
    // Taking the centre through mapToScene keeps the press on the item whatever transform it
    // carries.
    const QPointF grab = items.first()->mapToScene(items.first()->boundingRect().center());

    rig.press(grab);
    rig.move(grab + QPointF(10, 5));
    // The project follows before the button is released: 200 + 10 and 300 + 5.
    EXPECT_EQ(QPointF(rig.project.textAnnotations[0].x, rig.project.textAnnotations[0].y), QPointF(210, 305));
    EXPECT_TRUE(rig.project.dirty);
    rig.move(grab + QPointF(37, -11));
    rig.release(grab + QPointF(37, -11));
    // Offsets count from the press, giving 200 + 37 and 300 - 11. Adding the second offset to the
    // first step's result would give 247, 294 instead.
    EXPECT_EQ(QPointF(rig.project.textAnnotations[0].x, rig.project.textAnnotations[0].y), QPointF(237, 289));
    EXPECT_EQ(rig.project.textAnnotations[0].rotation, 90);
    EXPECT_EQ(rig.stack.count(), 0);
}
