#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

// A combo box whose popup lists names with check boxes; the field summarises the ticks
// ("(all libraries)" for none, the name for one, "%n libraries" for more). Typing is not
// possible and a click in the popup toggles an entry without closing it.
class CheckableComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CheckableComboBox(QWidget* parent = nullptr);

    // Replaces the names (trimmed, blanks dropped, repeats kept); names that stay keep their
    // tick. Emits nothing.
    void setItems(const QStringList& names);
    // Ticks exactly the listed names among the present ones (exact match). Emits nothing.
    void setCheckedItems(const QStringList& names);
    QStringList checkedItems() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void hidePopup() override;

signals:
    // After the user toggled an entry.
    void checkedItemsChanged();

private:
    void updateDisplayText();

    QStandardItemModel* m_model = nullptr;
    QString m_placeholderText;
    bool m_updatingText = false;
};
