#pragma once

#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

#include "panels/palettemodel.h"
#include "panels/paletteuserentry.h"
#include "panels/symbolindex.h"

class PaletteFilterProxy;
class QLineEdit;
class QThread;
class QMimeData;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
struct SymbolDef;
class SymbolLibrary;

// The symbol palette on the left of the main window: every library symbol in a tree grouped
// by library, with a filter line, the user's own entries and the symbols picked last. Picks,
// moves, edits and deletions leave as signals; the window turns them into placements and
// library operations. The palette never edits the library or the project, except that it
// reads a KiCad system library into the library when one of its symbols is first needed. A
// library's rows are made when its group is first opened or a filter is typed.
class SymbolPaletteDock : public QDockWidget, private PaletteRowSource
{
    Q_OBJECT
public:
    // Item data roles of the palette model (column 0 unless stated).
    enum Role {
        LibIdRole = Qt::UserRole + 1,
        SearchTextRole = Qt::UserRole + 2,
        PickableRole = Qt::UserRole + 3,
        UserEntryRole = Qt::UserRole + 4,
        UserLabelRole = Qt::UserRole + 5,
        UnitRole = Qt::UserRole + 6,
        LibraryRole = Qt::UserRole + 7,
        LibraryGroupRole = Qt::UserRole + 8,
    };

    explicit SymbolPaletteDock(QWidget* parent = nullptr);
    ~SymbolPaletteDock() override;

    // Not owned; may be null (an empty tree).
    void setSymbolLibrary(SymbolLibrary* library);
    SymbolLibrary* symbolLibrary() const { return m_library; }
    // Lists the KiCad libraries of `folder` (empty: none) from a cheap index; a library the
    // symbol library does not hold under that nickname shows from the index, and is read into
    // the symbol library when one of its symbols is picked, dragged or opened.
    void setSystemSymbolFolder(const QString& folder);
    // The same with the index made on a worker thread: the palette shows what it has at once
    // (the filter works on it) and the KiCad libraries when their index is ready, announced by
    // systemIndexReady. A later call, or a call of setSystemSymbolFolder, wins over one still
    // indexing.
    void indexSystemSymbolFolderInBackground(const QString& folder);
    bool systemIndexPending() const { return m_pendingIndex != 0; }
    // Rebuilds the tree after the library changed.
    void refresh();
    // Symbols of `restrictedLibraries` show only when their lib id is in `allowedSymbolIds`. The
    // tree is refilled when the filter or the values changed.
    void setLibraryFilter(const QSet<QString>& restrictedLibraries, const QSet<QString>& allowedSymbolIds);
    // Values shown beside symbols and used to order them; effective at the next rebuild.
    void setSymbolValues(const QHash<QString, QString>& values);

    // Replaces the entry with the same label (exact) in place, or appends; then saves.
    void addUserEntry(const PaletteUserEntry& entry);
    const QList<PaletteUserEntry>& userEntries() const { return m_userEntries; }
    // Most recent first, at most ten; the "Recent" rows show them as of the last filter change or
    // refill, so that a pick never moves the list.
    const QStringList& recentLibIds() const { return m_recentLibIds; }

    // Drag formats; both carry the lib id in UTF-8, as does the drag's plain text.
    static QString moveMimeType();
    static QString copyMimeType();
    static QMimeData* mimeDataForLibId(const QString& libId);

    QTreeView* tree() const { return m_tree; }
    QLineEdit* filterEdit() const { return m_filterEdit; }
    PaletteModel* model() const { return m_model; }
    PaletteFilterProxy* proxy() const { return m_proxy; }

signals:
    void symbolPicked(QString libId, int unit);
    void userEntryPicked(PaletteUserEntry entry);
    // Connected by the window; the palette offers no MPN field or rename command yet.
    void fetchMpnRequested(QString mpn);
    void symbolDeleteRequested(QString libId);
    void symbolMoveRequested(QString libId, QString targetLibName, QString newName);
    void symbolRenameRequested(QString libId, QString newName);
    void symbolEditRequested(QString libId);
    // The KiCad libraries indexed in the background are in the tree.
    void systemIndexReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onFilterChanged(const QString& text);
    void onTreeClicked(const QModelIndex& proxyIndex);
    void onTreeActivated(const QModelIndex& proxyIndex);
    void onTreeContextMenu(const QPoint& pos);

private:
    void installSystemLibraries(QList<IndexedSymbolLibrary> libraries);
    void stopIndexing();
    // What a row needs of a symbol, from the library or, for an unread library, the index.
    struct SymbolInfo
    {
        const SymbolDef* symbol = nullptr;
        const IndexedSymbol* indexed = nullptr;
        bool isValid() const { return symbol || indexed; }
        QString name() const;
        QString description() const;
        QString keywords() const;
        int unitCount() const;
    };

    void rebuildModel();
    void resetHeader();
    // The rows of a library's group, made when first needed.
    QList<QStandardItem*> makeRows(QStringList libIds, const QString& libraryName) const;
    QStandardItem* symbolRow(const QString& libId, const QString& libraryName) const;
    QString searchText(const QString& libId, const SymbolInfo& info, const QString& libraryName) const;
    QString searchTextOf(const QString& libId, const QString& libraryName) const override;
    QString descriptionOf(const QString& libId) const override;
    SymbolInfo symbolInfo(const QString& libId) const;
    // Reads the system library of an unread lib id; true when the library then holds it.
    bool ensureSymbolRead(const QString& libId);

    void pick(const QModelIndex& proxyIndex);
    void addRecent(const QString& libId);
    void rebuildRecentItems();
    void loadUserEntries();
    void saveUserEntries();
    void rebuildUserItems();
    // Creates the group at `row` of the root when missing; removes it when it has no rows.
    QStandardItem* ensureGroup(QStandardItem*& group, const QString& caption, int row);

    QString currentLibId() const;
    bool copyCurrentName();
    QStandardItem* itemAt(const QPoint& viewportPos) const;
    void startDrag();
    bool handleDrop(QEvent* event);

    QLineEdit* m_filterEdit = nullptr;
    QTreeView* m_tree = nullptr;
    PaletteModel* m_model = nullptr;
    PaletteFilterProxy* m_proxy = nullptr;
    SymbolLibrary* m_library = nullptr;
    QList<IndexedSymbolLibrary> m_systemLibraries;
    QHash<QString, qsizetype> m_systemByNickname;
    QHash<QString, const IndexedSymbol*> m_systemSymbols; // by lib id, into m_systemLibraries
    QSet<QString> m_failedSystemLibraries;
    // Index threads still running with the flag that stops each (each deletes itself when done;
    // the destructor stops and waits for them) and the generation whose result is awaited (0:
    // none).
    struct IndexJob
    {
        QThread* thread = nullptr;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    QList<IndexJob> m_indexJobs;
    quint64 m_indexGeneration = 0;
    quint64 m_pendingIndex = 0;
    QSet<QString> m_restrictedLibraries;
    QSet<QString> m_allowedSymbolIds;
    QHash<QString, QString> m_symbolValues;
    QHash<QString, QString> m_valuesShown; // the values of the tree's last fill, which its rows show
    QStringList m_recentLibIds;
    QStandardItem* m_recentGroup = nullptr;
    QStandardItem* m_libraryRoot = nullptr;
    QStandardItem* m_userGroup = nullptr;
    QList<PaletteUserEntry> m_userEntries;
    QString m_dragLibId;
    QString m_dragSourceLibrary;
    QPoint m_dragStartPos;
};
