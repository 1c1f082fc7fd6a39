#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QString>

class BomModel;
class Project;

// The bill of materials of the active sheet, docked at the bottom of the main window.
class BomDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit BomDock(QWidget* parent = nullptr);
    ~BomDock() override;

    BomModel* bomModel() const { return model; }

    // Rebuilds the rows from the document.
    void refresh();
    // Not owned; may be null.
    void setDocument(Project* document);
    QByteArray saveHeaderState() const;
    void restoreHeaderState(const QByteArray& state);
    // Selects and shows the row of that designator.
    void selectDesignator(const QString& refdes);

signals:
    void componentNavigationRequested(QString refdes);
    void symbolEditRequested(QString refdes);

private:
    BomModel* model = nullptr;
};
