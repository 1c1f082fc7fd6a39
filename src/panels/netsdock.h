#pragma once

#include <QColor>
#include <QDockWidget>
#include <QString>
#include <QStringList>

#include <functional>

class Project;
class QLineEdit;
class QListWidget;
class QPushButton;

// The "Nets" dock: the open document's nets with a check box, a colour swatch and a pin count,
// a filter, and requests to auto-route the checked nets or create a new one. It mirrors the
// document only when refreshed.
class NetsDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit NetsDock(QWidget* parent = nullptr);
    ~NetsDock() override;

    // Not owned; may be null (an empty list).
    void setDocument(Project* project);
    // The colour each net's swatch shows: the one the canvas draws it in (by default its own).
    void setNetColours(std::function<QColor(const QString&)> colourOf);
    // Refills the list, keeping the check marks of nets whose names remain.
    void refreshNets();
    // The checked nets in list order, hidden ones included.
    QStringList checkedNetNames() const;

    QListWidget* netList() const { return m_netList; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    QPushButton* autoRouteButton() const { return m_autoRouteButton; }
    QPushButton* newNetButton() const { return m_newNetButton; }

signals:
    void routeRequested(QStringList netNames);
    void newNetRequested();

private slots:
    void onFilterChanged(const QString& text);
    void onAutoRouteClicked();
    void onNewNetClicked();

private:
    Project* m_document = nullptr;
    std::function<QColor(const QString&)> m_colourOf;
    QLineEdit* m_filterEdit = nullptr;
    QListWidget* m_netList = nullptr;
    QPushButton* m_autoRouteButton = nullptr;
    QPushButton* m_newNetButton = nullptr;
};
