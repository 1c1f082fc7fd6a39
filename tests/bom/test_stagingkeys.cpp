// Keys and clicks in the staging table, as a user presses them: moving never changes a row, a
// drop-down changes only by a pick from its open list, Return stays with its cell, and a pick
// changes no row but its own.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "helpers_bom.h"
#include "model/componentclasses.h"
#include "model/project.h"

namespace {

using Col = BomImporterDialog::Column;

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The keys come as the window system gives them, through the window that has them: Qt sends
// the shortcut override first and then the key press to the open list, else the focus widget.
void press(const Key& k)
{
    QWidget* active = QApplication::activePopupWidget();
    if (!active)
        active = QApplication::activeWindow();
    // Without a window manager a closed popup may leave no window active: the focus tells.
    if (!active)
        active = QApplication::focusWidget();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active->window()->windowHandle(), nullptr);
    QTest::keyClick(active->window()->windowHandle(), k.key, k.modifiers);
    QApplication::processEvents();
}

void pressAll(const QList<Key>& keys)
{
    for (const Key& k : keys)
        press(k);
}

// A public project's parts as a BOM gives them: five diodes of one value (one row), a
// microcontroller, a quad op amp, a regulator, an LED, resistors, three transistors and ground.
class StagingKeysTest : public BomTest
{
protected:
    void SetUp() override
    {
        BomTest::SetUp();
        for (const char* d : {"D1", "D2", "D3", "D6", "D7"})
            set.components.append(component("diode-uni", QString::fromLatin1(d), "1N4148"));
        set.components.append(component("ic", "U1", "ATmega328P-PU"));
        set.components.append(component("ic", "U2", "LM324"));
        set.components.append(component("ic", "U3", "LM7805"));
        set.components.append(component("led", "D4", "Red"));
        set.components.append(component("resistor", "R1", "10k"));
        set.components.append(component("resistor", "R2", "330"));
        for (const char* q : {"Q1", "Q2", "Q3"})
            set.components.append(component("transistor", QString::fromLatin1(q), "BC547"));
        set.components.append(component("gnd", "#PWR1", "GND"));
        set.components[6].ocrCandidates = {"LM324", "LM324N"};
        dialog = std::make_unique<BomImporterDialog>(&set, &library, QStringList{"Device", "kelvora"});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        table = stagingTable(dialog.get());
        ASSERT_NE(table, nullptr);
        // As the driver leaves them before the user sees the table: every row resolved, so that
        // Import is enabled and a stray Return would press it.
        for (int r = 0; r < table->model()->rowCount(); ++r)
            dialog->setRowStatus(r, QStringLiteral("OK"));
        dialog->restartStagedHistory();
        ASSERT_TRUE(importButton()->isEnabled());
        ASSERT_TRUE(importButton()->isDefault());
    }

    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        dialog.reset();
        BomTest::TearDown();
    }

    QPushButton* importButton() const { return dialog->findChild<QPushButton*>(QStringLiteral("importButton")); }

    int rowOf(const QString& reference) const
    {
        const QList<StagedBomRow>& rows = dialog->currentRows();
        for (int r = 0; r < rows.size(); ++r) {
            if (rows.at(r).reference == reference)
                return r;
        }
        ADD_FAILURE() << "no row " << reference.toStdString();
        return 0;
    }

    QModelIndex cell(const QString& reference, int column) const
    {
        return table->model()->index(rowOf(reference), column);
    }

    // Makes the cell current from the keyboard: the table has the focus, no editor is open.
    void moveTo(const QModelIndex& index)
    {
        // Without a window manager, a list of matches that closed may leave no window active.
        if (!dialog->isActiveWindow()) {
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        }
        table->setFocus();
        table->setCurrentIndex(index);
        QApplication::processEvents();
        ASSERT_EQ(table->indexWidget(index), nullptr);
    }

    // An editor is open on the current cell.
    bool editing() const { return table->indexWidget(table->currentIndex()) != nullptr; }

    // A first click makes the cell current and opens nothing; a second click opens it.
    void clickOpen(const QModelIndex& index)
    {
        clickCell(table, index.row(), index.column());
        ASSERT_EQ(table->currentIndex(), index);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_FALSE(editing());
        clickCell(table, index.row(), index.column());
    }

    QComboBox* openCombo(const QModelIndex& index) const { return qobject_cast<QComboBox*>(table->indexWidget(index)); }

    // The roads into a cell: reached by the keys alone, or opened by a click on it as the current
    // cell, F2, Alt+Down or Return.
    enum class Open { Keyboard, Click, F2, AltDown, Return };
    void reach(const QModelIndex& index, Open open)
    {
        if (open == Open::Click) {
            clickOpen(index);
            return;
        }
        moveTo(index);
        if (open == Open::F2)
            press({Qt::Key_F2});
        else if (open == Open::AltDown)
            press({Qt::Key_Down, Qt::AltModifier});
        else if (open == Open::Return)
            press({Qt::Key_Return});
    }

    Project set;
    SymbolLibrary library = libraryOf({"Device:C", "Device:D", "Device:D_Schottky", "Device:GND", "Device:LED",
                                       "Device:Q_NPN_BCE", "Device:R", "Device:Vpwr", "Kelvora:LM324"});
    std::unique_ptr<BomImporterDialog> dialog;
    QTableView* table = nullptr;
};

// Every road into a cell, followed by keys that only move, look or close: the rows stay as they
// were, no staged edit is recorded and nothing is imported.
TEST_F(StagingKeysTest, NoKeyChangesARowUnasked)
{
    struct Case
    {
        const char* what;
        const char* reference;
        int column;
        Open open;
        QList<Key> keys;
    };
    const QList<Key> downThrice = {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}};
    const QList<Key> everyMove = {{Qt::Key_Down}, {Qt::Key_Up},  {Qt::Key_PageDown}, {Qt::Key_PageUp}, {Qt::Key_Right},
                                  {Qt::Key_Left}, {Qt::Key_End}, {Qt::Key_Home},     {Qt::Key_Down},   {Qt::Key_Up}};
    const QList<Key> listLooked = {{Qt::Key_Down},   {Qt::Key_Down}, {Qt::Key_PageDown},
                                   {Qt::Key_Escape}, {Qt::Key_Down}, {Qt::Key_Down}};
    const Case cases[] = {
        // The road of the report: a click on the merged diodes' Class, then Down three times.
        {"class, clicked, Down x3", "D1", Col::ClassColumn, Open::Click, downThrice},
        {"class, reached by keys, every move", "D1", Col::ClassColumn, Open::Keyboard, everyMove},
        {"class, keys move down the column", "U1", Col::ClassColumn, Open::Keyboard, downThrice},
        {"class, F2 list browsed and escaped", "U1", Col::ClassColumn, Open::F2, listLooked},
        {"class, Alt+Down list browsed and escaped", "R1", Col::ClassColumn, Open::AltDown, listLooked},
        {"class, Return list browsed and escaped", "D4", Col::ClassColumn, Open::Return, listLooked},
        {"class, letters typed on the cell",
         "U3",
         Col::ClassColumn,
         Open::Keyboard,
         {{Qt::Key_C}, {Qt::Key_F}, {Qt::Key_I}}},
        {"symbol, clicked, Down x3", "R1", Col::SymbolColumn, Open::Click, downThrice},
        {"symbol, list escaped, then moves",
         "R2",
         Col::SymbolColumn,
         Open::F2,
         {{Qt::Key_Down}, {Qt::Key_Escape}, {Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_PageDown}}},
        {"symbol, reached by keys, every move", "R2", Col::SymbolColumn, Open::Keyboard, everyMove},
        {"library, clicked, Down x3", "U2", Col::LibraryColumn, Open::Click, downThrice},
        {"library, list escaped, then Up",
         "U2",
         Col::LibraryColumn,
         Open::AltDown,
         {{Qt::Key_Down}, {Qt::Key_Escape}, {Qt::Key_Up}, {Qt::Key_Up}}},
        {"value with candidates, clicked, Down x3", "U2", Col::ValueColumn, Open::Click, downThrice},
        {"value with candidates, reached by keys", "U2", Col::ValueColumn, Open::Keyboard, everyMove},
        {"MPN text, reached by keys, every move", "U1", Col::MpnColumn, Open::Keyboard, everyMove},
        {"reference text, F2 then Up and Down", "R1", Col::ReferenceColumn, Open::F2, downThrice},
        {"fetched tick, reached by keys", "Q1", Col::FetchedColumn, Open::Keyboard, everyMove},
    };
    const QList<StagedBomRow> before = dialog->currentRows();
    QSignalSpy imports(dialog.get(), &BomImporterDialog::importRequested);
    QSignalSpy fetches(dialog.get(), &BomImporterDialog::fetchRowRequested);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QModelIndex index = cell(QString::fromLatin1(c.reference), c.column);
        // Each road starts from another cell, so that reaching this one is part of it.
        moveTo(table->model()->index(0, Col::ReferenceColumn));
        reach(index, c.open);
        pressAll(c.keys);
        // Whatever is still open is closed without a pick.
        while (QApplication::activePopupWidget())
            press({Qt::Key_Escape});
        if (editing())
            press({Qt::Key_Escape});
        // The keys went to the table, which is still there to take them.
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(table->hasFocus());
        EXPECT_EQ(dialog->rows(), before);
        EXPECT_EQ(dialog->undoCount(), 0);
        EXPECT_EQ(imports.count(), 0);
        EXPECT_EQ(fetches.count(), 0);
    }
}

// Clicking into the table just shown chooses a cell and nothing more, on every kind of cell
// that is not a drawn button or tick box.
TEST_F(StagingKeysTest, AFirstClickOnlyChoosesTheCell)
{
    const QList<StagedBomRow> before = dialog->currentRows();
    const struct
    {
        const char* reference;
        int column;
    } cells[] = {{"D1", Col::ClassColumn},   {"U2", Col::ValueColumn}, {"R1", Col::SymbolColumn},
                 {"U2", Col::LibraryColumn}, {"U1", Col::MpnColumn},   {"R2", Col::ReferenceColumn},
                 {"Q1", Col::StatusColumn},  {"R1", Col::ClassColumn}};
    for (const auto& c : cells) {
        SCOPED_TRACE(std::string(c.reference) + " column " + std::to_string(c.column));
        const QModelIndex index = cell(QString::fromLatin1(c.reference), c.column);
        clickCell(table, index.row(), index.column());
        // Past the double-click time, when a click on a chosen text cell would open it.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(table->currentIndex(), index);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(editing());
        EXPECT_TRUE(table->hasFocus());
    }
    EXPECT_EQ(dialog->rows(), before);
    EXPECT_EQ(dialog->undoCount(), 0);
}

// The keys that move do move, cell by cell, and the cell they reach is shown.
TEST_F(StagingKeysTest, ArrowKeysMoveBetweenCells)
{
    table->resize(table->width(), 120); // a few rows in view, so that moving must scroll
    moveTo(table->model()->index(0, Col::ClassColumn));
    const int last = table->model()->rowCount() - 1;
    for (int r = 1; r <= last; ++r) {
        press({Qt::Key_Down});
        EXPECT_EQ(table->currentIndex(), table->model()->index(r, Col::ClassColumn));
        EXPECT_FALSE(editing()) << "row " << r;
        EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->currentIndex()))) << "row " << r;
    }
    press({Qt::Key_Right});
    press({Qt::Key_Right});
    EXPECT_EQ(table->currentIndex(), table->model()->index(last, Col::CopyColumn));
}

// Return never presses Import from a cell, whether the cell is being edited or not; in an open
// editor or list it commits that cell alone.
TEST_F(StagingKeysTest, ReturnStaysWithItsCell)
{
    QSignalSpy imports(dialog.get(), &BomImporterDialog::importRequested);

    // On cells that are not being edited: a text cell opens for typing, a drop-down opens its
    // list, and nothing changes.
    const QList<StagedBomRow> before = dialog->currentRows();
    const struct
    {
        int column;
        bool opens; // an editor or a list
    } cells[] = {{Col::ReferenceColumn, true}, {Col::ClassColumn, true},   {Col::MpnColumn, true},
                 {Col::SymbolColumn, true},    {Col::LibraryColumn, true}, {Col::StatusColumn, false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.column);
        for (const Key& enter : {Key{Qt::Key_Return}, Key{Qt::Key_Enter, Qt::KeypadModifier}}) {
            moveTo(cell(QStringLiteral("R1"), c.column));
            press(enter);
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(QApplication::activePopupWidget() != nullptr || editing(), c.opens);
            // Closed again without a change.
            while (QApplication::activePopupWidget())
                press({Qt::Key_Escape});
            if (editing())
                press({Qt::Key_Escape});
        }
    }
    EXPECT_EQ(dialog->rows(), before);
    EXPECT_EQ(imports.count(), 0);

    // Typed text and Return: that cell takes it, the MPN change unresolves its row only.
    moveTo(cell(QStringLiteral("U1"), Col::MpnColumn));
    press({Qt::Key_Return});
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell(QStringLiteral("U1"), Col::MpnColumn)));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("ATMEGA328P-PU"));
    press({Qt::Key_Return});
    EXPECT_EQ(dialog->currentRows().at(rowOf(QStringLiteral("U1"))).mpn, QStringLiteral("ATMEGA328P-PU"));
    EXPECT_EQ(imports.count(), 0);
    EXPECT_FALSE(editing());

    // Return in an open list picks the highlighted choice for that row, and imports nothing.
    dialog->setRowStatus(rowOf(QStringLiteral("U1")), QStringLiteral("OK"));
    moveTo(cell(QStringLiteral("R2"), Col::ClassColumn));
    press({Qt::Key_Down, Qt::AltModifier});
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    press({Qt::Key_Up}); // from "resistor" to "transistor"
    press({Qt::Key_Return});
    EXPECT_EQ(dialog->currentRows().at(rowOf(QStringLiteral("R2"))).cls, QStringLiteral("transistor"));
    EXPECT_EQ(imports.count(), 0);

    // The drawn buttons act on Return as on Space: the row's fetch, never Import.
    QSignalSpy fetches(dialog.get(), &BomImporterDialog::fetchRowRequested);
    moveTo(cell(QStringLiteral("U3"), Col::FetchColumn));
    press({Qt::Key_Return});
    EXPECT_EQ(fetches.count(), 1);
    EXPECT_EQ(imports.count(), 0);

    // Import is pressed where it is: its mnemonic, or the button itself.
    dialog->setRowStatus(rowOf(QStringLiteral("R2")), QStringLiteral("OK"));
    ASSERT_TRUE(importButton()->isEnabled());
    importButton()->setFocus();
    press({Qt::Key_Return});
    EXPECT_EQ(imports.count(), 1);
}

// A pick from a row's list changes that row; the rows around it, and the components its
// Reference cell does not list, stay as they were.
TEST_F(StagingKeysTest, APickChangesOnlyItsOwnRow)
{
    const QList<StagedBomRow> before = dialog->currentRows();
    const int diodes = rowOf(QStringLiteral("D1"));
    // The dialog says which parts share the row.
    EXPECT_EQ(cellText(table, diodes, Col::ReferenceColumn), QStringLiteral("D1, D2, D3, D6, D7"));

    // A click on the current cell opens the list; the pick is made by keys and Return.
    clickOpen(table->model()->index(diodes, Col::ClassColumn));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    auto* combo = openCombo(table->model()->index(diodes, Col::ClassColumn));
    ASSERT_NE(combo, nullptr);
    const int from = combo->findText(QStringLiteral("diode-uni"));
    const int to = combo->findText(QStringLiteral("diode-bi"));
    ASSERT_GE(from, 0);
    ASSERT_EQ(to, from - 1);
    press({Qt::Key_Up});
    press({Qt::Key_Return});
    QApplication::processEvents();
    EXPECT_EQ(dialog->currentRows().at(diodes).cls, QStringLiteral("diode-bi"));
    EXPECT_EQ(dialog->undoCount(), 1);
    for (int r = 0; r < before.size(); ++r) {
        if (r != diodes)
            EXPECT_EQ(dialog->currentRows().at(r), before.at(r)) << "row " << r;
    }

    // Written back, exactly the components the row lists take the change.
    Project written = set;
    dialog->applyToImportSet(&written);
    for (const Component& c : std::as_const(written.components)) {
        const bool listed = QStringList{"D1", "D2", "D3", "D6", "D7"}.contains(c.refdes);
        const Component* original = nullptr;
        for (const Component& o : std::as_const(set.components)) {
            if (o.refdes == c.refdes)
                original = &o;
        }
        ASSERT_NE(original, nullptr) << c.refdes.toStdString();
        EXPECT_EQ(c.cls, listed ? QStringLiteral("diode-bi") : original->cls) << c.refdes.toStdString();
    }
}

// The wheel over an open drop-down scrolls the table, never the choice.
TEST_F(StagingKeysTest, TheWheelNeverStepsAnOpenDropDown)
{
    const QModelIndex index = cell(QStringLiteral("R1"), Col::SymbolColumn);
    moveTo(index);
    press({Qt::Key_F2});
    press({Qt::Key_Escape}); // the list closes; the field stays open with the focus
    QComboBox* combo = openCombo(index);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->hasFocus() || combo->isAncestorOf(QApplication::focusWidget()));
    const QPoint at = combo->rect().center();
    QWheelEvent wheel(at, combo->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    press({Qt::Key_Escape});
    EXPECT_EQ(dialog->currentRows().at(index.row()).symbolLibId, QStringLiteral("Device:R"));
    EXPECT_EQ(dialog->undoCount(), 0);
}

// The current cell is framed in the highlight colour on every kind of cell, so that the cell the
// keys act on is seen.
TEST_F(StagingKeysTest, TheCurrentCellIsFramed)
{
    const QColor highlight = table->palette().color(QPalette::Active, QPalette::Highlight);
    for (const int column : {int(Col::ReferenceColumn), int(Col::ClassColumn), int(Col::SymbolColumn),
                             int(Col::FetchedColumn), int(Col::FetchColumn)}) {
        SCOPED_TRACE(column);
        const QModelIndex index = cell(QStringLiteral("R1"), column);
        moveTo(index);
        table->clearSelection();
        const QImage shot = table->viewport()->grab().toImage();
        const QRect rect = table->visualRect(index);
        const qreal ratio = shot.devicePixelRatio();
        const QPoint left(int((rect.left() + 1) * ratio), int(rect.center().y() * ratio));
        const QPoint top(int(rect.center().x() * ratio), int((rect.top() + 1) * ratio));
        EXPECT_EQ(shot.pixelColor(left).rgb(), highlight.rgb());
        EXPECT_EQ(shot.pixelColor(top).rgb(), highlight.rgb());
    }
}

// Return (or keypad Enter) in an opened list picks the entry it highlights and closes the list,
// whichever road opened it, and the press that picked never opens the cell again nor reaches
// Import; Escape closes a list unchanged (NoKeyChangesARowUnasked).
TEST_F(StagingKeysTest, ReturnPicksTheHighlightedEntryInEveryOpenedList)
{
    struct Case
    {
        const char* what;
        const char* reference;
        int column;
        Open open;
        QList<Key> moves; // keys that move the highlight
        Key pick;
    };
    const Key enter{Qt::Key_Return};
    const Key keypadEnter{Qt::Key_Enter, Qt::KeypadModifier};
    const Case cases[] = {
        {"class by F2", "R2", Col::ClassColumn, Open::F2, {{Qt::Key_Up}}, enter},
        {"class by a click, keypad Enter", "U3", Col::ClassColumn, Open::Click, {{Qt::Key_Down}}, keypadEnter},
        {"class by Return, typed to search", "U1", Col::ClassColumn, Open::Return, {{Qt::Key_C}, {Qt::Key_O}}, enter},
        {"symbol by F2", "R1", Col::SymbolColumn, Open::F2, {{Qt::Key_Down}, {Qt::Key_Down}}, enter},
        {"symbol by Alt+Down, keypad Enter", "U2", Col::SymbolColumn, Open::AltDown, {{Qt::Key_Up}}, keypadEnter},
        {"library by F2", "R1", Col::LibraryColumn, Open::F2, {{Qt::Key_Down}}, enter},
        {"value candidates by a click", "U2", Col::ValueColumn, Open::Click, {{Qt::Key_Down}}, enter},
    };
    QSignalSpy imports(dialog.get(), &BomImporterDialog::importRequested);
    int steps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString reference = QString::fromLatin1(c.reference);
        const QModelIndex index = cell(reference, c.column);
        moveTo(table->model()->index(0, Col::ReferenceColumn));
        reach(index, c.open);
        QComboBox* combo = openCombo(index);
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        pressAll(c.moves);
        const QModelIndex highlighted = combo->view()->currentIndex();
        ASSERT_TRUE(highlighted.isValid());
        const QString text = highlighted.data(Qt::DisplayRole).toString();
        const QVariant libId = highlighted.data(Qt::UserRole);
        press(c.pick);
        QTest::qWait(20); // past the press's own event loop pass

        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_FALSE(editing());
        EXPECT_TRUE(table->hasFocus());
        const StagedBomRow& row = dialog->currentRows().at(rowOf(reference));
        switch (c.column) {
        case Col::ClassColumn:
            EXPECT_EQ(displayClassName(row.cls), text);
            break;
        case Col::SymbolColumn:
            EXPECT_EQ(row.symbolLibId, libId.toString());
            break;
        case Col::LibraryColumn:
            EXPECT_EQ(row.library, text);
            break;
        default:
            EXPECT_EQ(row.value, text);
        }
        EXPECT_EQ(dialog->undoCount(), ++steps);
        EXPECT_EQ(imports.count(), 0);
    }
}

// Letters typed into a Symbol or "Save to library" cell search; they set nothing by themselves:
// the keys that move, Tab and a click elsewhere leave the row as it was. Only Return sets what the
// text names, and a text that names nothing is refused, saying why.
TEST_F(StagingKeysTest, TypedLettersChangeNothingUntilReturnConfirmsWhatExists)
{
    struct Case
    {
        const char* what;
        const char* reference;
        int column;
        QString typed;
        QList<Key> then;
    };
    const QList<Key> down = {{Qt::Key_Down}};
    const QList<Key> tab = {{Qt::Key_Tab}};
    const Case unasked[] = {
        // The report's roads: "c" then Down, "l" then Down, "k" then Down in the library.
        {"symbol, c then Down", "R1", Col::SymbolColumn, QStringLiteral("c"), down},
        {"symbol, l then Down twice", "R2", Col::SymbolColumn, QStringLiteral("l"), {{Qt::Key_Down}, {Qt::Key_Down}}},
        {"symbol, c then Tab", "U2", Col::SymbolColumn, QStringLiteral("c"), tab},
        {"symbol, a name then Up", "D4", Col::SymbolColumn, QStringLiteral("Q_NPN_BCE"), {{Qt::Key_Up}}},
        {"library, k then Down", "R1", Col::LibraryColumn, QStringLiteral("k"), down},
        {"library, a name then Tab", "U1", Col::LibraryColumn, QStringLiteral("mine"), tab},
        {"library, a name then PageDown", "U2", Col::LibraryColumn, QStringLiteral("mine"), {{Qt::Key_PageDown}}},
    };
    const QList<StagedBomRow> before = dialog->currentRows();
    for (const Case& c : unasked) {
        SCOPED_TRACE(c.what);
        const QModelIndex index = cell(QString::fromLatin1(c.reference), c.column);
        moveTo(index);
        // A letter typed on the cell opens its field with that letter; the rest follows.
        QTest::keyClicks(table, c.typed.left(1));
        QApplication::processEvents();
        ASSERT_TRUE(editing());
        QComboBox* combo = openCombo(index);
        ASSERT_NE(combo, nullptr);
        if (c.typed.size() > 1)
            QTest::keyClicks(combo->lineEdit(), c.typed.mid(1));
        pressAll(c.then);
        while (QApplication::activePopupWidget())
            press({Qt::Key_Escape});
        if (editing())
            press({Qt::Key_Escape});
        EXPECT_EQ(dialog->rows(), before);
        EXPECT_EQ(dialog->undoCount(), 0);
    }

    // A click on another cell while a text is typed leaves it unconfirmed.
    {
        const QModelIndex index = cell(QStringLiteral("R1"), Col::SymbolColumn);
        moveTo(index);
        QTest::keyClicks(table, QStringLiteral("D"));
        QApplication::processEvents();
        ASSERT_TRUE(editing());
        while (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
        clickCell(table, rowOf(QStringLiteral("U1")), Col::MpnColumn);
        QApplication::processEvents();
        EXPECT_EQ(dialog->rows(), before);
    }

    // Return with a text: what it names is set; what names nothing is refused and said.
    struct Confirmed
    {
        const char* what;
        const char* reference;
        int column;
        QString typed;
        QString expected; // empty: refused
    };
    const Confirmed confirmed[] = {
        {"a symbol's name", "D1", Col::SymbolColumn, QStringLiteral("LED"), QStringLiteral("Device:LED")},
        {"a lib id", "D4", Col::SymbolColumn, QStringLiteral("Kelvora:LM324"), QStringLiteral("Kelvora:LM324")},
        {"a name in another letter case", "R2", Col::SymbolColumn, QStringLiteral("d_schottky"),
         QStringLiteral("Device:D_Schottky")},
        {"a name nothing holds", "R1", Col::SymbolColumn, QStringLiteral("cC56-12CGKWA"), QString()},
        {"a lib id nothing holds", "R1", Col::SymbolColumn, QStringLiteral("Device:CL21B104KBCNNNC"), QString()},
        {"a new library", "U1", Col::LibraryColumn, QStringLiteral("passives"), QStringLiteral("passives")},
        {"KiCad's own library", "U2", Col::LibraryColumn, QStringLiteral("Device"), QString()},
        {"KiCad's connectors", "U2", Col::LibraryColumn, QStringLiteral("Connector"), QString()},
        {"a path", "U2", Col::LibraryColumn, QStringLiteral("../x"), QString()},
    };
    for (const Confirmed& c : confirmed) {
        SCOPED_TRACE(c.what);
        const QString reference = QString::fromLatin1(c.reference);
        const QModelIndex index = cell(reference, c.column);
        const StagedBomRow was = dialog->currentRows().at(rowOf(reference));
        const int steps = dialog->undoCount();
        moveTo(index);
        press({Qt::Key_F2});
        while (QApplication::activePopupWidget())
            press({Qt::Key_Escape});
        QComboBox* combo = openCombo(index);
        ASSERT_NE(combo, nullptr);
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), c.typed);
        QString said;
        QString title;
        if (c.expected.isEmpty())
            acceptNextMessageBox(&said, &title);
        // A list of matches may be open under the field: the first Return closes it.
        for (int i = 0; i < 2 && editing(); ++i)
            press({Qt::Key_Return});
        QTest::qWait(20);
        EXPECT_FALSE(editing());
        const StagedBomRow& now = dialog->currentRows().at(rowOf(reference));
        const QString& field = c.column == Col::SymbolColumn ? now.symbolLibId : now.library;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(now, was);
            EXPECT_EQ(dialog->undoCount(), steps);
            EXPECT_FALSE(said.isEmpty());
            EXPECT_TRUE(said.contains(c.typed.trimmed())) << said.toStdString();
            EXPECT_TRUE(title == QLatin1String("Symbol not changed") || title == QLatin1String("Library name refused"))
                << title.toStdString();
        } else {
            EXPECT_EQ(field, c.expected);
            EXPECT_EQ(dialog->undoCount(), steps + 1);
        }
    }
}

// The symbol list of thousands shows a screenful at once, and typing into the field lists the
// symbols whose names hold what is typed, to be picked with the keys.
TEST(StagingSymbolList, ShowsAScreenfulAndFindsByTyping)
{
    QStringList ids = {QStringLiteral("Device:R")};
    for (int i = 0; i < 600; ++i)
        ids.append(QStringLiteral("Big:PART%1").arg(i, 3, 10, QLatin1Char('0')));
    SymbolLibrary library = libraryOf(ids);
    Project set;
    set.components.append(component("resistor", "R1", "10k"));
    BomImporterDialog dialog(&set, &library, QStringList{"kelvora"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableView* table = stagingTable(&dialog);
    const QModelIndex index = table->model()->index(0, Col::SymbolColumn);
    table->setFocus();
    table->setCurrentIndex(index);
    press({Qt::Key_F2});
    auto* combo = qobject_cast<QComboBox*>(table->indexWidget(index));
    ASSERT_NE(combo, nullptr);
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    const int rowHeight = combo->view()->sizeHintForRow(1);
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(combo->view()->viewport()->height() / rowHeight, 20);
    EXPECT_LE(list->height(), 768);
    press({Qt::Key_Escape});
    while (table->indexWidget(index))
        press({Qt::Key_Escape});

    // A letter on the cell opens its field with the letter in it; the matches follow the typing.
    QTest::keyClicks(table, QStringLiteral("t"));
    QApplication::processEvents();
    combo = qobject_cast<QComboBox*>(table->indexWidget(index));
    ASSERT_NE(combo, nullptr);
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("55"));
    QApplication::processEvents();
    QWidget* matches = QApplication::activePopupWidget();
    ASSERT_NE(matches, nullptr);
    auto* view = qobject_cast<QAbstractItemView*>(matches);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 10); // PART550 to PART559
    press({Qt::Key_Down});
    press({Qt::Key_Down});
    press({Qt::Key_Return});
    QTest::qWait(20);
    EXPECT_EQ(table->indexWidget(index), nullptr);
    EXPECT_EQ(dialog.currentRows().at(0).symbolLibId, QStringLiteral("Big:PART551"));
}

} // namespace
