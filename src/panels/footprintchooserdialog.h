#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class FootprintPreviewWidget;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The modal "Footprint Selector": the installed footprint libraries as a tree with a filter,
// a preview of the footprint under the cursor and its details. After an accepted run
// selectedFootprint() holds "<library>:<footprint>".
class FootprintChooserDialog : public QDialog
{
    Q_OBJECT
public:
    // Item data roles of column 0.
    enum Role {
        FootprintIdRole = Qt::UserRole + 1, // footprint rows: "<library>:<footprint>"
        FilePathRole = Qt::UserRole + 2,    // footprint rows: absolute .kicad_mod path
        FilledRole = Qt::UserRole + 3,      // library rows: descriptions read
    };

    // Scans the folders of footprintLibraryDirs() behind a busy dialog. `allowedLibraries`
    // (letter case ignored) narrows the tree unless none of them is found; empty allows all.
    FootprintChooserDialog(const QString& currentFootprint, const QStringList& allowedLibraries,
                           QWidget* parent = nullptr);
    ~FootprintChooserDialog() override;

    QString selectedFootprint() const { return m_selectedFootprint; }

    QTreeWidget* tree() const { return m_tree; }
    FootprintPreviewWidget* preview() const { return m_preview; }
    QTextBrowser* details() const { return m_details; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    QPushButton* okButton() const { return m_okButton; }

private slots:
    void onFilterChanged(const QString& text);
    void onSelectionChanged();
    void onItemActivated(QTreeWidgetItem* item, int column);
    void onItemExpanded(QTreeWidgetItem* item);
    void onAccept();

private:
    void loadLibraries();
    // Reads the descriptions of a library's footprints once, by raw scan.
    void fillLibraryItem(QTreeWidgetItem* library);

    QString m_currentFootprint;
    QString m_selectedFootprint;
    QStringList m_allowedLibraries;
    QLineEdit* m_filterEdit = nullptr;
    QTreeWidget* m_tree = nullptr;
    FootprintPreviewWidget* m_preview = nullptr;
    QTextBrowser* m_details = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Runs the chooser modally; true with the chosen footprint id when the user accepted one. Fits
// PropertyDock::FootprintChooser.
bool chooseFootprint(QWidget* parent, const QString& currentFootprint, const QStringList& allowedLibraries,
                     QString* chosen);
