#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QComboBox;

// Draws and edits the cells of the staging table (StagingTableModel) without a widget per row:
// choice cells are drawn as combo boxes and get a real one only while edited, the "->" and
// Fetch cells are drawn as push buttons and report their clicks, the "Fetched sym" tick is
// drawn centred. A drop-down changes only by a pick from its list: the keys that move between
// cells close it unchanged and move on, a list closed without a pick changes nothing, and the
// wheel never steps it. Return in an open editor commits it and closes it at once, so the row is
// up to date before anything else sees the key; Tab and Shift+Tab commit it and move the focus
// out of the table. The current cell is framed. GUI thread only.
class StagingDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StagingDelegate(QObject* parent = nullptr);

    // The symbol choices of a row (shared lists, not owned by the editor).
    std::function<QAbstractItemModel*(int row)> symbolChoices;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Writes an open editor's content into the model, leaving it open.
    void commit(QWidget* editor);

signals:
    // A drawn push button was clicked.
    void buttonClicked(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitAndClose(QWidget* editor);
    // The view an editor belongs to; null when none.
    static QAbstractItemView* viewOf(QWidget* editor);
    QRect tickRect(const QStyleOptionViewItem& option) const;

    QPersistentModelIndex pressed; // the button cell under a held mouse button
};
