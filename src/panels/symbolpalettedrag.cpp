// The palette's gestures on its tree: context menu, Ctrl+C, and the drag that moves a symbol
// to another library or copies it into the symbol editor.
#include "model/libid.h"
#include "symbolpalettedock.h"

#include "panels/palettefilterproxy.h"
#include "panels/paletteorder.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>

// The same UTF-8 id goes under two private formats, so a drop target can tell by format which
// gesture it supports; the tree's own handlers look for the move format. The plain text serves
// targets that know neither.
QMimeData* SymbolPaletteDock::mimeDataForLibId(const QString& libId)
{
    auto* data = new QMimeData;
    const QByteArray utf8 = libId.toUtf8();
    data->setData(moveMimeType(), utf8);
    data->setData(copyMimeType(), utf8);
    data->setText(libId);
    return data;
}

// The view speaks in proxy indexes, so the hit is mapped back to the source model. Whichever
// column was hit, the row's column 0 item is returned; null means empty space. The model keeps
// ownership.
QStandardItem* SymbolPaletteDock::itemAt(const QPoint& viewportPos) const
{
    const QModelIndex proxyIndex = m_tree->indexAt(viewportPos);
    if (!proxyIndex.isValid())
        return nullptr;
    return m_model->itemFromIndex(m_proxy->mapToSource(proxyIndex.siblingAtColumn(0)));
}

// Gives an empty string when no row is current, because an invalid index stays invalid through the
// mapping, and also for user entries and rows that cannot be picked.
QString SymbolPaletteDock::currentLibId() const
{
    const QModelIndex index = m_proxy->mapToSource(m_tree->currentIndex().siblingAtColumn(0));
    if (!index.isValid() || !index.data(PickableRole).toBool() || index.data(UserEntryRole).toBool())
        return QString();
    return index.data(LibIdRole).toString();
}

// False means the clipboard was left untouched; eventFilter relies on that to decide whether
// Ctrl+C was used up.
bool SymbolPaletteDock::copyCurrentName()
{
    const QString libId = currentLibId();
    if (libId.isEmpty())
        return false;
    const QString name = paletteShortName(libId);
    if (name.isEmpty())
        return false;
    QApplication::clipboard()->setText(name);
    return true;
}

void SymbolPaletteDock::onTreeContextMenu(const QPoint& pos)
{
    const QStandardItem* item = itemAt(pos);
    if (!item || !item->data(PickableRole).toBool() || item->data(UserEntryRole).toBool())
        return;
    // A copy, so that nothing after the menu needs the item: the menu runs its own event loop,
    // during which the model could change.
    const QString libId = item->data(LibIdRole).toString();
    if (libId.isEmpty())
        return;
    // copyCurrentName works from the current row, so the row under the pointer has to become
    // current before the menu can act on it.
    m_tree->setCurrentIndex(m_proxy->mapFromSource(item->index()));

    QMenu menu(this);
    QAction* edit = menu.addAction(tr("Open in Symbol Editor"));
    QAction* copy = menu.addAction(tr("Copy name"));
    copy->setShortcut(QKeySequence::Copy);
    QAction* remove = menu.addAction(tr("Delete symbol from library..."));
    // Dismissing the menu gives null, which matches none of the actions below.
    QAction* chosen = menu.exec(m_tree->viewport()->mapToGlobal(pos));
    if (chosen == edit) {
        ensureSymbolRead(libId);
        emit symbolEditRequested(libId);
    } else if (chosen == copy) {
        copyCurrentName();
    } else if (chosen == remove) {
        emit symbolDeleteRequested(libId);
    }
}

// Blocks in a nested event loop until the drag ends. A drop on this tree runs handleDrop inside
// that loop, which may clear m_dragLibId; the mime data carries its own copy of the id.
void SymbolPaletteDock::startDrag()
{
    // Whoever takes the drop (the canvas, the symbol editor) looks the symbol up.
    ensureSymbolRead(m_dragLibId);
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeDataForLibId(m_dragLibId));
    QPointer<QDrag> guard(drag);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Some platforms delete the drag themselves once it is over.
    if (guard)
        guard->deleteLater();
}

// Expects a drop that carries the move format. Each path returns true, refusals included, so the
// tree view's own drop handling never sees the event.
bool SymbolPaletteDock::handleDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const QString libId = QString::fromUtf8(drop->mimeData()->data(moveMimeType()));
    const QStandardItem* item = itemAt(drop->position().toPoint());
    if (!item || !item->data(LibraryGroupRole).toBool()) {
        drop->ignore();
        return true;
    }
    const QString target = item->data(LibraryRole).toString();
    const LibId id = LibId::parse(libId);
    const QString source = id.nickname();
    const QString name = id.name();
    // A move into the library the symbol already belongs to is refused: with nickname "Device", a
    // drop on the "Device" group ends here, before any question is asked.
    if (target.isEmpty() || target == source) {
        drop->ignore();
        return true;
    }
    bool ok = false;
    const QString answer = QInputDialog::getText(this, tr("Move symbol to %1").arg(target),
                                                 tr("Name in '%1':").arg(target), QLineEdit::Normal, name, &ok);
    if (!ok || answer.trimmed().isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // Forgotten before the signal goes out, so later mouse moves cannot start a second drag of a
    // symbol that may have left its library.
    m_dragLibId.clear();
    emit symbolMoveRequested(libId, target, answer.trimmed());
    return true;
}

// Keys arrive at the tree itself, mouse and drag events at its viewport, so both are told apart
// here. Returning true keeps an event from the tree; what is not handled goes on to the base
// class.
bool SymbolPaletteDock::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_tree)
        return QDockWidget::eventFilter(watched, event);

    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The copy is tried last, so without a name to copy the key still reaches the tree. Other
        // modifiers held along with Ctrl do not prevent it.
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier) && copyCurrentName())
            return true;
        return QDockWidget::eventFilter(watched, event);
    }
    if (watched != m_tree->viewport())
        return QDockWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Any press, whatever the button, forgets the previous candidate, so a drag can only begin
        // from a row pressed with the left button.
        m_dragLibId.clear();
        m_dragSourceLibrary.clear();
        if (mouse->button() != Qt::LeftButton)
            break;
        // A row without a unit number reads as 0 and passes the test below, as does unit 1; units
        // from 2 up do not.
        const QStandardItem* item = itemAt(mouse->position().toPoint());
        // Only symbol rows start drags; unit, recent and user rows carry no library name.
        if (item && item->data(PickableRole).toBool() && !item->data(UserEntryRole).toBool() &&
            item->data(UnitRole).toInt() <= 1 && !item->data(LibraryRole).toString().isEmpty()) {
            m_dragLibId = item->data(LibIdRole).toString();
            m_dragSourceLibrary = item->data(LibraryRole).toString();
            m_dragStartPos = mouse->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With a start distance of 10, going from (20, 20) to (26, 24) gives 6 + 4 = 10 and starts
        // the drag; a shorter slip stays a click.
        if (!m_dragLibId.isEmpty() && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_dragStartPos).manhattanLength() >= QApplication::startDragDistance()) {
            startDrag();
            return true;
        }
        break;
    }
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Accepted wherever the pointer enters, since Qt sends no move events after a refused
        // enter; the row is judged in DragMove.
        if (enter->mimeData()->hasFormat(moveMimeType())) {
            enter->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (!move->mimeData()->hasFormat(moveMimeType()))
            break;
        const QStandardItem* item = itemAt(move->position().toPoint());
        const QString target =
            item && item->data(LibraryGroupRole).toBool() ? item->data(LibraryRole).toString() : QString();
        // The pressed row's library stands in for the source here, while handleDrop takes it from
        // the id. The result is true either way, so the view cannot overrule a refusal.
        if (!target.isEmpty() && target != m_dragSourceLibrary)
            move->acceptProposedAction();
        else
            move->ignore();
        return true;
    }
    case QEvent::Drop:
        if (static_cast<QDropEvent*>(event)->mimeData()->hasFormat(moveMimeType()))
            return handleDrop(event);
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}
