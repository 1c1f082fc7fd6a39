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
// document when refreshed; a refresh asked for while the dock is not on screen (hidden, or behind
// another tab) waits until it shows, as a sheet of many thousand nets fills it for a while.
class NetsDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit NetsDock(QWidget* parent = nullptr);
    ~NetsDock() override;

    // Not owned; may be null (an empty list). Listed now if the dock is on screen, else when it
    // shows.
    void setDocument(Project* project);
    // The colour each net's swatch shows: the one the canvas draws it in (by default its own).
    void setNetColours(std::function<QColor(const QString&)> colourOf);
    // Refills the list, keeping the check marks of nets whose names remain.
    void refreshNets();
    // Refills the list now if the dock is on screen, else when it shows.
    void refreshWhenShown();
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
    // On screen: shown, and not behind another dock's tab (Qt keeps such a dock visible, moved
    // out of sight, and says so with visibilityChanged).
    bool m_onScreen = false;
    // The list no longer mirrors the document: refilled when the dock comes on screen.
    bool m_stale = false;
    std::function<QColor(const QString&)> m_colourOf;
    QLineEdit* m_filterEdit = nullptr;
    QListWidget* m_netList = nullptr;
    QPushButton* m_autoRouteButton = nullptr;
    QPushButton* m_newNetButton = nullptr;
};
