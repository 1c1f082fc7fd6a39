/*
 * Fills a tree with symbols from two sources: the library held by the program and the index of
 * KiCad's system libraries. rebuildModel merges both into lib ids grouped by library name and
 * hands only these ids to the model, which calls back into makeRows for the rows. Rows look their
 * symbol up through symbolInfo when asked, so a system library read later serves the same rows. A
 * pick maps the clicked row to the source model, reads the system library if needed, notes the id
 * as recent and emits a signal. Sorting, values and search texts all use m_valuesShown, the copy
 * of the values taken at the last rebuild.
 */
#include "symbolpalettedock.h"

#include "model/outofmemory.h"
#include "panels/palettefilterproxy.h"
#include "panels/palettemodel.h"
#include "panels/paletteorder.h"
#include "symbols/symbollibrary.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QSettings>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <memory>

namespace {

// Renaming either key would leave the lists already saved under it unread.
const QString recentKey = QStringLiteral("palette/recent");
const QString userEntriesKey = QStringLiteral("palette/user_entries");
constexpr int recentLength = 10;

// The item is enabled but not selectable, and its false PickableRole makes pick() return early. It
// belongs to the caller until it is put into the model.
QStandardItem* groupItem(const QString& caption)
{
    auto* item = new QStandardItem(caption);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(false, SymbolPaletteDock::PickableRole);
    return item;
}

} // namespace

// The library's record wins over the index, here and in the three getters below; with neither, the
// text is empty.
QString SymbolPaletteDock::SymbolInfo::name() const
{
    return symbol ? symbol->name : indexed ? indexed->name : QString();
}

QString SymbolPaletteDock::SymbolInfo::description() const
{
    return symbol ? symbol->description : indexed ? indexed->description : QString();
}

QString SymbolPaletteDock::SymbolInfo::keywords() const
{
    return symbol ? symbol->keywords : indexed ? indexed->keywords : QString();
}

// An id found in neither source counts as having one unit, so a row can still be made for it.
int SymbolPaletteDock::SymbolInfo::unitCount() const
{
    return symbol ? symbol->unitCount : indexed ? indexed->unitCount : 1;
}

// The model, proxy and view are joined before the first rebuildModel. No library is set at that
// point, so that call leaves the tree empty, and the saved entries and recent picks appear only
// after setSymbolLibrary.
SymbolPaletteDock::SymbolPaletteDock(QWidget* parent)
    : QDockWidget(tr("Symbol Palette"), parent)
{
    // The window's saved dock state finds the dock by this name.
    setObjectName(QStringLiteral("SymbolPaletteDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    setWidget(content);

    m_filterEdit = new QLineEdit(content);
    m_filterEdit->setPlaceholderText(tr("Filter symbols..."));
    m_filterEdit->setClearButtonEnabled(true);
    layout->addWidget(m_filterEdit);

    m_tree = new QTreeView(content);
    m_tree->setHeaderHidden(true);
    // Lets the view measure one row instead of all of them, which holds only while the rows share
    // one height.
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Drags are started by the event filter, which knows which rows may move.
    m_tree->setDragEnabled(false);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    // Mouse and drop events arrive at the viewport and key presses at the view itself, so the
    // filter has to sit on both.
    m_tree->viewport()->installEventFilter(this);
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree, 1);

    m_model = new PaletteModel(
        [this](const QStringList& libIds, const QString& libraryName) { return makeRows(libIds, libraryName); }, this);
    m_proxy = new PaletteFilterProxy(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Keeps a group visible when a row inside it matches, even though its own caption does not.
    m_proxy->setRecursiveFilteringEnabled(true);
    m_tree->setModel(m_proxy);
    resetHeader();

    connect(m_filterEdit, &QLineEdit::textChanged, this, &SymbolPaletteDock::onFilterChanged);
    connect(m_tree, &QTreeView::clicked, this, &SymbolPaletteDock::onTreeClicked);
    connect(m_tree, &QTreeView::activated, this, &SymbolPaletteDock::onTreeActivated);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeView::customContextMenuRequested, this, &SymbolPaletteDock::onTreeContextMenu);

    m_recentLibIds = QSettings().value(recentKey).toStringList();
    // The newest id stands first, so cutting the tail drops the oldest.
    if (m_recentLibIds.size() > recentLength)
        m_recentLibIds = m_recentLibIds.mid(0, recentLength);
    loadUserEntries();
    rebuildModel();
}

SymbolPaletteDock::~SymbolPaletteDock()
{
    // An index still running writes into a result its thread owns; the thread must end first,
    // told to stop after the file it is reading so that closing does not wait for the rest.
    stopIndexing();
    for (const IndexJob& job : std::as_const(m_indexJobs)) {
        // Once disconnected, the finished handler no longer takes the job off the list or deletes
        // the thread, so this loop waits and deletes the thread itself.
        job.thread->disconnect(this);
        job.thread->wait();
        delete job.thread;
    }
}

// Only raises the flags and returns without waiting; the jobs stay listed until their finished
// handlers run. Relaxed order is enough because the flag announces no other data.
void SymbolPaletteDock::stopIndexing()
{
    for (const IndexJob& job : std::as_const(m_indexJobs))
        job.stop->store(true, std::memory_order_relaxed);
}

void SymbolPaletteDock::setSymbolLibrary(SymbolLibrary* library)
{
    m_library = library;
    rebuildModel();
}

// Indexes on the calling thread and returns with the tree filled. Generations start at 1, so
// setting m_pendingIndex to 0 makes the handler of any earlier background index drop its result,
// even if that thread has already finished.
void SymbolPaletteDock::setSystemSymbolFolder(const QString& folder)
{
    m_pendingIndex = 0;
    stopIndexing();
    installSystemLibraries(folder.isEmpty() ? QList<IndexedSymbolLibrary>() : indexSymbolFolder(folder));
}

void SymbolPaletteDock::indexSystemSymbolFolderInBackground(const QString& folder)
{
    // With no folder there is nothing to index: the system libraries are removed at once and
    // systemIndexReady is not emitted.
    if (folder.isEmpty()) {
        setSystemSymbolFolder(folder);
        return;
    }
    // An index superseded by this one stops after its current files.
    stopIndexing();
    // Tells the awaited result from superseded ones. Two calls in a row get 1 and 2 and leave
    // m_pendingIndex at 2; when the first thread ends, 1 differs from 2 and its list is dropped,
    // whichever thread ends first.
    const quint64 generation = ++m_indexGeneration;
    m_pendingIndex = generation;
    // Shared by the worker and the finished handler. The worker writes it before the thread
    // finishes and the handler reads it afterwards, so it needs no lock.
    auto result = std::make_shared<QList<IndexedSymbolLibrary>>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    QThread* thread = QThread::create([folder, result, stop] {
        // Without the memory for the index the palette goes without the installed libraries.
        if (ranOutOfMemory([&] { *result = indexSymbolFolder(folder, stop.get()); })) {
            result->clear();
            qWarning("[palette] %s", qPrintable(outOfMemoryMessage()));
        }
    });
    m_indexJobs.append({thread, stop});
    // Connected before the start, since a quick thread could otherwise finish unnoticed. Naming
    // the dock as context makes the handler run in the dock's thread, where the model may be
    // changed.
    connect(thread, &QThread::finished, this, [this, thread, result, generation] {
        // Done ahead of the generation test so that superseded threads are cleared away too. The
        // thread is the sender of the signal being handled, hence deleteLater instead of delete.
        m_indexJobs.removeIf([thread](const IndexJob& job) { return job.thread == thread; });
        thread->deleteLater();
        if (generation != m_pendingIndex)
            return;
        m_pendingIndex = 0;
        installSystemLibraries(std::move(*result));
        emit systemIndexReady();
    });
    thread->start(QThread::LowPriority);
}

// m_systemSymbols points at the records inside m_systemLibraries, so both are replaced together.
// Changing that list anywhere else would leave the pointers dangling.
void SymbolPaletteDock::installSystemLibraries(QList<IndexedSymbolLibrary> libraries)
{
    m_systemLibraries = std::move(libraries);
    m_systemByNickname.clear();
    m_systemSymbols.clear();
    for (qsizetype i = 0; i < m_systemLibraries.size(); ++i) {
        const IndexedSymbolLibrary& system = m_systemLibraries.at(i);
        m_systemByNickname.insert(system.nickname, i);
        // For example, symbol "R" of library "Device" is found under "Device:R".
        for (const IndexedSymbol& symbol : system.symbols)
            m_systemSymbols.insert(system.nickname + QLatin1Char(':') + symbol.name, &symbol);
    }
    // A library that failed to read gets another chance once a new index is installed.
    m_failedSystemLibraries.clear();
    rebuildModel();
}

void SymbolPaletteDock::refresh()
{
    rebuildModel();
}

void SymbolPaletteDock::setLibraryFilter(const QSet<QString>& restrictedLibraries,
                                         const QSet<QString>& allowedSymbolIds)
{
    // Only the ids of restricted libraries decide anything. Every document opened asks again,
    // with its parts' lib ids among them, and a tree of the installed libraries takes long to
    // refill: an unchanged filter with unchanged values keeps the tree.
    QSet<QString> allowed;
    // With "A" restricted, the ids "A:x" and "B:y" reduce to "A:x". A later call with "A:x" and
    // "C:z" reduces to the same set and leaves the tree alone.
    for (const QString& libId : allowedSymbolIds) {
        if (restrictedLibraries.contains(paletteLibraryName(libId)))
            allowed.insert(libId);
    }
    if (restrictedLibraries == m_restrictedLibraries && allowed == m_allowedSymbolIds &&
        m_symbolValues == m_valuesShown)
        return;
    m_restrictedLibraries = restrictedLibraries;
    m_allowedSymbolIds = std::move(allowed);
    rebuildModel();
}

// Only stores the values; rows, order and search texts keep the former ones until rebuildModel
// copies these. Call it before setLibraryFilter, which compares both sets of values, or before
// refresh.
void SymbolPaletteDock::setSymbolValues(const QHash<QString, QString>& values)
{
    m_symbolValues = values;
}

QString SymbolPaletteDock::moveMimeType()
{
    return QStringLiteral("application/x-kvr-symbol-move");
}

QString SymbolPaletteDock::copyMimeType()
{
    return QStringLiteral("application/x-kvr-symbol-copy");
}

// A section's resize mode is lost when the model is cleared, so rebuildModel calls this again once
// the columns are back.
void SymbolPaletteDock::resetHeader()
{
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
}

// Looks in the library first and in the index second; without a library the result is invalid even
// if the index knows the id. The pointers lead into the library or m_systemLibraries, so use them
// at once and don't keep them across a change of either.
SymbolPaletteDock::SymbolInfo SymbolPaletteDock::symbolInfo(const QString& libId) const
{
    SymbolInfo info;
    if (!m_library)
        return info;
    info.symbol = m_library->find(libId);
    if (info.symbol)
        return info;
    info.indexed = m_systemSymbols.value(libId);
    return info;
}

// Reads the whole file behind the id's nickname, not just the one symbol. The tree is not rebuilt:
// the ids stay the same, and symbolInfo simply finds them in the library from then on.
bool SymbolPaletteDock::ensureSymbolRead(const QString& libId)
{
    if (!m_library)
        return false;
    if (m_library->find(libId))
        return true;
    const QString nickname = paletteLibraryName(libId);
    const auto system = m_systemByNickname.constFind(nickname);
    if (system == m_systemByNickname.constEnd() || m_failedSystemLibraries.contains(nickname))
        return false;
    // Read once, behind the program's own symbols of that nickname; a library that fails is not
    // retried on every pick.
    QString error;
    if (!m_library->loadFileBehind(m_systemLibraries.at(*system).path, &error))
        m_failedSystemLibraries.insert(nickname);
    // Asks for the symbol itself, because a file can load without holding this id.
    return m_library->find(libId) != nullptr;
}

QString SymbolPaletteDock::searchText(const QString& libId, const SymbolInfo& info, const QString& libraryName) const
{
    // Built once per row, for tens of thousands of rows when a filter is first typed: the terms
    // are gathered first so the text is allocated once, then lower-cased in place.
    QVarLengthArray<QStringView, 32> terms;
    // The terms are views, so these strings must live until the text is joined; the property views
    // point into the symbol's own map.
    const QString name = info.name();
    const QString description = info.description();
    const QString keywords = info.keywords();
    const QString shortName = paletteShortName(libId);
    const QString value = m_valuesShown.value(libId).trimmed();
    terms << name << description << keywords << shortName << libraryName << value;
    if (info.symbol) {
        for (auto it = info.symbol->properties.constBegin(); it != info.symbol->properties.constEnd(); ++it)
            terms << it.key() << it.value().value;
    } else if (info.indexed) {
        for (auto it = info.indexed->properties.constBegin(); it != info.indexed->properties.constEnd(); ++it)
            terms << it.key() << it.value();
    }
    // Starting from the number of terms leaves room for one space each, one more than needed.
    // Terms of 3, 0 and 4 characters reserve 3 + 7 = 10 for a text of 9.
    qsizetype length = terms.size();
    for (QStringView term : terms)
        length += term.size();
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += terms[i];
    }
    // onFilterChanged lower-cases the typed text as well, so the two can be compared directly.
    return std::move(text).toLower();
}

// symbolRow hands each item the dock instead of a finished text, so the text is built from
// whichever record, library or index, is current when it is asked for.
QString SymbolPaletteDock::searchTextOf(const QString& libId, const QString& libraryName) const
{
    return searchText(libId, symbolInfo(libId), libraryName);
}

QString SymbolPaletteDock::descriptionOf(const QString& libId) const
{
    return symbolInfo(libId).description();
}

QStandardItem* SymbolPaletteDock::symbolRow(const QString& libId, const QString& libraryName) const
{
    // A value that only repeats the short name is not shown: "Device:R" with value "R" gets none,
    // with "10k" it keeps it.
    QString value = m_valuesShown.value(libId).trimmed();
    if (value == paletteShortName(libId))
        value.clear();
    return new PaletteSymbolItem(this, libId, libraryName, value, symbolInfo(libId).unitCount());
}

// Takes the ids by value because it sorts them in place. It uses m_valuesShown, not the newest
// values, so a group opened late is ordered like those filled earlier. The caller takes over the
// returned items.
QList<QStandardItem*> SymbolPaletteDock::makeRows(QStringList libIds, const QString& libraryName) const
{
    sortPaletteLibIds(libIds, m_valuesShown);
    QList<QStandardItem*> rows;
    rows.reserve(libIds.size());
    for (const QString& libId : std::as_const(libIds))
        rows.append(symbolRow(libId, libraryName));
    return rows;
}

// Empties the model and lays out all groups anew. Without a library it stops after clearing, so
// system libraries, user entries and recent picks are absent too.
void SymbolPaletteDock::rebuildModel()
{
    // Copied first, since rows made long after this call still sort and show by it.
    m_valuesShown = m_symbolValues;
    m_model->clear();
    m_model->setColumnCount(2);
    resetHeader();
    // Clearing the model deleted the group items; a stale pointer here would make ensureGroup work
    // on a dead one.
    m_recentGroup = nullptr;
    m_userGroup = nullptr;
    m_libraryRoot = m_model->invisibleRootItem();
    if (!m_library)
        return;

    // With only "A" restricted, "B:x" passes regardless and "A:x" passes only if its id is in the
    // allowed set.
    auto allowed = [this](const QString& libId, const QString& libraryName) {
        return m_restrictedLibraries.isEmpty() || !m_restrictedLibraries.contains(libraryName) ||
            m_allowedSymbolIds.contains(libId);
    };
    // Plain code-unit order of the library names, "(misc)" and capitals first.
    QMap<QString, QStringList> byLibrary;
    // Lib ids alone: the records of a library read from its start snapshot are made when shown.
    m_library->forEachSymbol([&](QStringView key, const SymbolFacts&) {
        // The key is a view into the caller's data, so the id is copied before it is kept.
        const QString libId = key.toString();
        const QString libraryName = paletteLibraryName(libId);
        if (allowed(libId, libraryName))
            byLibrary[libraryName].append(libId);
    });
    // An unread system symbol stands in for itself until it is read; a library of the same
    // nickname among the program's own adds to KiCad's instead of hiding it.
    for (const IndexedSymbolLibrary& system : std::as_const(m_systemLibraries)) {
        for (const IndexedSymbol& symbol : system.symbols) {
            const QString libId = system.nickname + QLatin1Char(':') + symbol.name;
            // Keeps an id from being listed twice. If the program's "Device" holds R and the index
            // has R and C, the group gets R from the library and C from the index.
            if (m_library->find(libId))
                continue;
            const QString libraryName = paletteLibraryName(libId);
            if (allowed(libId, libraryName))
                byLibrary[libraryName].append(libId);
        }
    }

    for (auto it = byLibrary.begin(); it != byLibrary.end(); ++it) {
        QStandardItem* group = groupItem(it.key());
        group->setData(it.key(), LibraryRole);
        group->setData(true, LibraryGroupRole);
        // The ids move out of the map, which is not used again. No rows are made here; the model
        // gets them through makeRows.
        m_model->appendGroup(group, std::move(it.value()));
    }
    // A filter in force looks at every row.
    if (!m_proxy->filterText().isEmpty())
        m_model->fillAll();
    // Shown above the libraries, refilled from what the dock keeps.
    rebuildUserItems();
    // Must follow rebuildUserItems, because its row depends on whether that group exists.
    rebuildRecentItems();
}

// Creates the group if the pointer is null and stores it there; an existing group keeps its place,
// and `row` is then ignored. Either way it comes back without rows, ready to be refilled. Removing
// a group that is no longer needed is left to the callers.
QStandardItem* SymbolPaletteDock::ensureGroup(QStandardItem*& group, const QString& caption, int row)
{
    if (!group) {
        group = groupItem(caption);
        QFont font = group->font();
        font.setBold(true);
        group->setFont(font);
        m_model->insertRow(row, group);
    }
    group->removeRows(0, group->rowCount());
    return group;
}

// Ids known to neither the library nor the index are skipped but stay in m_recentLibIds, so they
// show again once their library is back.
void SymbolPaletteDock::rebuildRecentItems()
{
    QList<QStandardItem*> rows;
    for (const QString& libId : std::as_const(m_recentLibIds)) {
        const SymbolInfo info = symbolInfo(libId);
        if (!info.isValid())
            continue;
        const QString description = info.description();
        auto* item = new QStandardItem(libId);
        item->setEditable(false);
        // The two-argument arg fills both places in one pass, so a "%2" inside a lib id stays
        // plain text; chained calls would replace it.
        item->setToolTip(description.isEmpty() ? libId : QStringLiteral("%1\n%2").arg(libId, description));
        item->setData(libId, LibIdRole);
        item->setData(QStringList({info.name(), description, info.keywords(), libId}).join(QLatin1Char(' ')).toLower(),
                      SearchTextRole);
        item->setData(true, PickableRole);
        rows.append(item);
    }
    // The rows are gathered first so that no empty group appears. removeRow deletes the group
    // item, so the pointer has to be reset.
    if (rows.isEmpty()) {
        if (m_recentGroup)
            m_model->removeRow(m_recentGroup->row());
        m_recentGroup = nullptr;
        return;
    }
    QStandardItem* group = ensureGroup(m_recentGroup, tr("Recent"), m_userGroup ? 1 : 0);
    for (QStandardItem* row : rows)
        group->appendRow(row);
}

// Entries are listed whether or not their symbol can be found. Inserting this group at row 0
// pushes an existing "Recent" group down to row 1.
void SymbolPaletteDock::rebuildUserItems()
{
    if (m_userEntries.isEmpty()) {
        if (m_userGroup)
            m_model->removeRow(m_userGroup->row());
        m_userGroup = nullptr;
        return;
    }
    QStandardItem* group = ensureGroup(m_userGroup, tr("My Entries"), 0);
    for (const PaletteUserEntry& entry : std::as_const(m_userEntries)) {
        auto* item = new QStandardItem(entry.label);
        item->setEditable(false);
        item->setData(entry.libId, LibIdRole);
        item->setData(true, PickableRole);
        item->setData(true, UserEntryRole);
        // pick() finds the entry again by this label.
        item->setData(entry.label, UserLabelRole);
        item->setData(QStringList({entry.label, entry.libId, entry.cls, entry.value, entry.footprint, entry.mpn,
                                   entry.description})
                          .join(QLatin1Char(' '))
                          .toLower(),
                      SearchTextRole);
        QString tooltip;
        if (!entry.description.isEmpty())
            tooltip = entry.description + QLatin1Char('\n');
        tooltip += QStringLiteral("class=%1  value=%2").arg(entry.cls, entry.value);
        if (!entry.footprint.isEmpty())
            tooltip += QStringLiteral("\nfootprint=") + entry.footprint;
        if (!entry.mpn.isEmpty())
            tooltip += QStringLiteral("\nMPN=") + entry.mpn;
        item->setToolTip(tooltip);
        group->appendRow(item);
    }
}

// Rows have to exist before the proxy can judge them, so filling comes first. This is also where
// picks made since the last layout reach the "Recent" group.
void SymbolPaletteDock::onFilterChanged(const QString& text)
{
    // The filter looks at every row, and the tree opens whole.
    if (!text.isEmpty())
        m_model->fillAll();
    rebuildRecentItems();
    m_proxy->setFilterText(text.trimmed().toLower());
    // Comes after the new filter is set, so only the groups it leaves visible are opened.
    if (!text.isEmpty())
        m_tree->expandAll();
}

void SymbolPaletteDock::onTreeClicked(const QModelIndex& proxyIndex)
{
    pick(proxyIndex);
}

void SymbolPaletteDock::onTreeActivated(const QModelIndex& proxyIndex)
{
    pick(proxyIndex);
}

void SymbolPaletteDock::pick(const QModelIndex& proxyIndex)
{
    // The roles are stored in column 0, so a click on the value column is redirected there first.
    const QModelIndex index = m_proxy->mapToSource(proxyIndex.siblingAtColumn(0));
    if (!index.isValid())
        return;
    const QString libId = index.data(LibIdRole).toString();
    // Group captions end here.
    if (!index.data(PickableRole).toBool() || libId.isEmpty())
        return;

    if (index.data(UserEntryRole).toBool()) {
        const QString label = index.data(UserLabelRole).toString();
        for (const PaletteUserEntry& entry : std::as_const(m_userEntries)) {
            if (entry.label != label)
                continue;
            // A receiver may call addUserEntry, which changes m_userEntries; the copy stays valid
            // through the signal.
            const PaletteUserEntry copy = entry;
            ensureSymbolRead(libId);
            addRecent(libId);
            emit userEntryPicked(copy);
            return;
        }
        return;
    }
    // Rows without a unit give 0, and a negative number is raised to 0.
    const int unit = std::max(0, index.data(UnitRole).toInt());
    // Read before the signal so that receivers can find the symbol in the library. The signal goes
    // out even if reading fails, so they must cope with an id the library does not hold.
    ensureSymbolRead(libId);
    addRecent(libId);
    emit symbolPicked(libId, unit);
}

// Picking the fourth of ten ids moves it to the front and keeps ten; a new id makes eleven, and
// the last one is cut.
void SymbolPaletteDock::addRecent(const QString& libId)
{
    if (libId.isEmpty())
        return;
    m_recentLibIds.removeAll(libId);
    m_recentLibIds.prepend(libId);
    if (m_recentLibIds.size() > recentLength)
        m_recentLibIds = m_recentLibIds.mid(0, recentLength);
    QSettings().setValue(recentKey, m_recentLibIds);
    // The rows shown follow when the list is laid out anew (a filter typed, the libraries
    // refilled): a group appearing or reordering above the rows would move the list under the
    // pointer, and the next click of a double-click or placement would pick a neighbour.
}

// Each stored string is one entry in JSON, and the stored order is the order shown.
void SymbolPaletteDock::loadUserEntries()
{
    m_userEntries.clear();
    for (const QString& text : QSettings().value(userEntriesKey).toStringList())
        m_userEntries.append(paletteUserEntryFromJson(text));
}

// Writes the whole list each time, so a replaced entry leaves no old copy behind.
void SymbolPaletteDock::saveUserEntries()
{
    QStringList texts;
    for (const PaletteUserEntry& entry : std::as_const(m_userEntries))
        texts.append(paletteUserEntryToJson(entry));
    QSettings().setValue(userEntriesKey, texts);
}

void SymbolPaletteDock::addUserEntry(const PaletteUserEntry& entry)
{
    bool replaced = false;
    for (PaletteUserEntry& existing : m_userEntries) {
        // Case and spaces count, so "R 10k" and "r 10k" are two entries. A replaced entry keeps
        // its position in the group.
        if (existing.label == entry.label) {
            existing = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_userEntries.append(entry);
    saveUserEntries();
    rebuildUserItems();
}
