/*
 * Turns a left click into a new text annotation. While the tool is active, the scene's first view
 * shows a text cursor. A click runs the replaceable prompt, then appends the annotation to the
 * Project and adds a matching item to the scene.
 */
#include "texttool.h"

#include "canvas/schematicscene.h"
#include "canvas/textannotationitem.h"

#include "model/project.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLineEdit>

namespace {

bool askWithDialog(QWidget* parent, QString* text)
{
    bool ok = false;
    *text = QInputDialog::getText(parent, QStringLiteral("Text annotation"), QStringLiteral("Text:"), QLineEdit::Normal,
                                  QString(), &ok);
    return ok;
}

} // namespace

TextTool::TextTool()
    : ask(askWithDialog)
{ }

TextTool::~TextTool() = default;

QString TextTool::name() const
{
    return QStringLiteral("Text");
}

void TextTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    if (s && !s->views().isEmpty())
        s->views().first()->setCursor(Qt::IBeamCursor);
}

void TextTool::deactivate(SchematicScene* s)
{
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}

void TextTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event || event->button() != Qt::LeftButton)
        return;
    // Accepted before the prompt, so that the scene does not handle the press itself even when no
    // text comes of it.
    event->accept();
    Project* project = scene->project();
    if (!project)
        return;
    // A local copy, because deactivate sets the member to null if the tool is switched while the
    // prompt runs.
    SchematicScene* s = scene;
    const QPointF at = event->scenePos();
    QString text;
    // The dialog runs its own event loop; the tool may be switched away meanwhile.
    if (!ask || !ask(s->views().isEmpty() ? nullptr : s->views().first(), &text) || text.isEmpty())
        return;
    // The scene may hold another project once the prompt returns; the text belongs to the one that
    // was clicked.
    if (s->project() != project)
        return;
    TextAnnotation annotation;
    annotation.x = at.x();
    annotation.y = at.y();
    annotation.text = text;
    annotation.rotation = 0;
    annotation.sizeMm = 2.54;
    project->textAnnotations.append(annotation);
    project->dirty = true;
    // The annotation is already appended, so size minus one is its index, which the item needs to
    // write moves back.
    s->addItem(new TextAnnotationItem(annotation, int(project->textAnnotations.size()) - 1));
}
