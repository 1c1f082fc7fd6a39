/*
 * Collects the name of a net and its pins, and lets OK close the dialog only when they fit the
 * document. Each row holds two text boxes, and picking merely writes text such as R1-1 into one of
 * them, so typed and picked pins go through the same validation. During a pick the dialog is
 * hidden and an event filter on a canvas view takes the clicks; endPick() undoes this, and a
 * non-null m_pickFilter marks the time between.
 */
#include "newnetdialog.h"

#include "canvas/schematicscene.h"
#include "model/project.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

// Forwards every event of the watched object to one callable.
class PickFilter : public QObject
{
public:
    using Callback = std::function<bool(QObject*, QEvent*)>;

    PickFilter(Callback callback, QObject* parent)
        : QObject(parent)
        , m_callback(std::move(callback))
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return m_callback ? m_callback(watched, event) : false;
    }

private:
    Callback m_callback;
};

} // namespace

NewNetDialog::NewNetDialog(Project* project, SchematicScene* scene, QWidget* parent)
    : QDialog(parent)
    , m_project(project)
    , m_scene(scene)
{
    setWindowTitle(tr("Create New Net"));
    setModal(true);
    resize(440, 360);
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Net name:"), this));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setPlaceholderText(tr("e.g. SCK, GND, Vout"));
    nameRow->addWidget(m_nameEdit, 1);
    layout->addLayout(nameRow);
    layout->addWidget(new QLabel(tr("Connections (pin pairs):"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* rowsWidget = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(rowsWidget);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // The stretch stays the last item of the layout; onAddRowClicked() counts on it when it
    // inserts at count() - 1.
    m_rowsLayout->addStretch();
    scroll->setWidget(rowsWidget);
    layout->addWidget(scroll, 1);

    auto* addRow = new QPushButton(tr("+ Add row"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and Return in a text box could
    // then add a row instead of pressing OK.
    addRow->setAutoDefault(false);
    connect(addRow, &QPushButton::clicked, this, &NewNetDialog::onAddRowClicked);
    layout->addWidget(addRow, 0, Qt::AlignLeft);

    m_errorLabel = new QLabel(this);
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(190, 30, 30));
    m_errorLabel->setPalette(palette);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewNetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    onAddRowClicked();
}

// Override cursors form an application-wide stack, so a dialog destroyed in mid-pick must take its
// cross cursor off again. The filter is a child of the dialog and goes with it.
NewNetDialog::~NewNetDialog()
{
    if (m_pickFilter)
        QApplication::restoreOverrideCursor();
}

void NewNetDialog::onAddRowClicked()
{
    auto* rowWidget = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(rowWidget);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    Row row;
    row.first = new QLineEdit(rowWidget);
    row.first->setPlaceholderText(QStringLiteral("R1-1"));
    row.firstPick = new QPushButton(tr("Pick"), rowWidget);
    row.second = new QLineEdit(rowWidget);
    row.second->setPlaceholderText(QStringLiteral("R2-2"));
    row.secondPick = new QPushButton(tr("Pick"), rowWidget);
    rowLayout->addWidget(row.first, 1);
    rowLayout->addWidget(row.firstPick);
    rowLayout->addWidget(new QLabel(QStringLiteral("--"), rowWidget));
    rowLayout->addWidget(row.second, 1);
    rowLayout->addWidget(row.secondPick);
    for (auto [button, edit] : {std::pair{row.firstPick, row.first}, std::pair{row.secondPick, row.second}}) {
        button->setAutoDefault(false);
        button->setProperty("targetEdit", QVariant::fromValue<QObject*>(edit));
        connect(button, &QPushButton::clicked, this, &NewNetDialog::onPickFromCanvas);
    }
    // Before the trailing stretch, so rows stack at the top.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, rowWidget);
    m_rows.append(row);
}

QString NewNetDialog::netName() const
{
    return m_nameEdit ? m_nameEdit->text().trimmed() : QString();
}

// Validates afresh on each call, so the answer follows the current text and document, not the
// state at OK.
NewNetDialog::PinRefs NewNetDialog::pinRefs() const
{
    PinRefs pins;
    validatePinPairs(pins, nullptr);
    return pins;
}

// Stops at the first problem and reports that one. Rows only group the boxes: the result is one
// flat list in row order, and an empty box is skipped, so a half-filled row is allowed.
bool NewNetDialog::validatePinPairs(PinRefs& out, QString* error) const
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_project)
        return fail(tr("No project loaded."));
    if (netName().isEmpty())
        return fail(tr("Net name is required."));

    PinRefs pins;
    for (const Row& row : m_rows) {
        for (const QLineEdit* edit : {row.first, row.second}) {
            const QString t = edit->text().trimmed();
            if (t.isEmpty())
                continue;
            // The separators are tried in turn, and the first hyphen wins over any dot or colon.
            // "R1-1" splits at 2 into "r1" and "1"; "U1.A-2" splits at its hyphen into "u1.a" and
            // "2".
            qsizetype separator = t.indexOf(QLatin1Char('-'));
            if (separator < 0)
                separator = t.indexOf(QLatin1Char('.'));
            if (separator < 0)
                separator = t.indexOf(QLatin1Char(':')); // a pin reference, not a lib id
            // Both sides need text: "-1" has its separator at 0, and "R1-" has it at 2, the last
            // position.
            if (separator <= 0 || separator == t.size() - 1)
                return fail(tr("Invalid pin reference '%1' (expected like R1-1).").arg(t));
            const QString ref = t.left(separator).trimmed().toLower();
            const QString pin = t.mid(separator + 1).trimmed();
            bool found = false;
            for (const Component& component : std::as_const(m_project->components)) {
                if (component.refdes.trimmed().toLower() != ref)
                    continue;
                // References compare without case, pin numbers exactly. A component that lacks the
                // pin does not end the search, since another may bear the same reference.
                const bool hasPin = std::any_of(component.pins.cbegin(), component.pins.cend(),
                                                [&pin](const ComponentPin& p) { return p.number == pin; });
                if (!hasPin)
                    continue;
                // The net must name the component as the document does, whatever was typed.
                pins.append({component.refdes, pin});
                found = true;
                break;
            }
            if (!found)
                return fail(tr("No such pin: %1").arg(t));
        }
    }
    if (pins.size() < 2)
        return fail(tr("At least two pins are required."));
    out = pins;
    return true;
}

// Replaces the default so that OK closes the dialog only on valid input; otherwise it stays open
// with the message shown.
void NewNetDialog::accept()
{
    PinRefs pins;
    QString error;
    if (validatePinPairs(pins, &error)) {
        m_errorLabel->hide();
        QDialog::accept();
        return;
    }
    m_errorLabel->setText(error);
    m_errorLabel->show();
}

void NewNetDialog::onPickFromCanvas()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    // A pick already under way blocks another, which would push a second cursor and replace the
    // filter that endPick() has to remove.
    if (!button || !m_scene || m_pickFilter)
        return;
    auto* target = qobject_cast<QLineEdit*>(button->property("targetEdit").value<QObject*>());
    if (!target)
        return;
    m_pickTarget = target;
    const QList<QGraphicsView*> views = m_scene->views();
    QGraphicsView* view = views.isEmpty() ? nullptr : views.first();
    if (!view)
        return;

    // The dialog is modal, and while visible it would keep clicks from the canvas.
    hide();
    QApplication::setOverrideCursor(Qt::CrossCursor);
    QWidget* viewport = view->viewport();
    // Tries the exact point first, then a box reaching 8 viewport pixels to each side: a click at
    // (100, 50) searches from (92, 42) to (108, 58). The box is sized before it is mapped, so the
    // reach on screen stays the same at any zoom.
    auto pickAt = [this, view](const QPoint& pos) {
        const QPointF scenePos = view->mapToScene(pos);
        SchematicScene::PinHit pin = m_scene->pinDotAt(QRectF(scenePos, scenePos));
        if (!pin.item) {
            const QRectF near(view->mapToScene(pos - QPoint(8, 8)), view->mapToScene(pos + QPoint(8, 8)));
            pin = m_scene->pinDotAt(near);
        }
        if (!pin.item || !m_pickTarget || !m_project || pin.component < 0 ||
            pin.component >= m_project->components.size())
            return;
        const Component& component = m_project->components[pin.component];
        if (!component.refdes.isEmpty() && pin.pin < component.pins.size())
            m_pickTarget->setText(component.refdes + QLatin1Char('-') + component.pins[pin.pin].number);
    };
    auto* filter = new PickFilter(
        [this, pickAt](QObject*, QEvent* event) {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                endPick();
                return true;
            }
            if (event->type() != QEvent::MouseButtonPress)
                return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Left picks and right cancels; other buttons go on to the canvas and the pick
            // continues. A left click that hits no pin leaves the text box as it was, yet ends the
            // pick too.
            if (mouse->button() == Qt::LeftButton)
                pickAt(mouse->position().toPoint());
            else if (mouse->button() != Qt::RightButton)
                return false;
            endPick();
            return true;
        },
        this);
    m_pickFilter = filter;
    viewport->installEventFilter(filter);
    // Keys reach the view, not its viewport, so Escape is caught there.
    view->installEventFilter(filter);
    view->setFocus(Qt::OtherFocusReason);
}

void NewNetDialog::endPick()
{
    if (!m_pickFilter)
        return;
    QApplication::restoreOverrideCursor();
    m_pickTarget = nullptr;
    if (m_scene) {
        // Removing a filter that a view never had does nothing, so all views are gone through
        // without recording which one was used.
        for (QGraphicsView* view : m_scene->views()) {
            view->removeEventFilter(m_pickFilter);
            view->viewport()->removeEventFilter(m_pickFilter);
        }
    }
    // This runs from within the filter's own callback, so deleting the filter at once would
    // destroy the callable while it executes.
    m_pickFilter->deleteLater();
    m_pickFilter = nullptr;
    show();
    raise();
    activateWindow();
}
