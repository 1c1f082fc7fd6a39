/*
 * Builds the symbols, components and sandbox the BOM tests run on, and drives the staging table as
 * a user would. A test gets its own temporary tree and an emptied class map from the fixture, then
 * fills the tree through writeFile or shippedWorkspace. The cell functions address the table by
 * row and column and go through its model, editors and viewport. The message box functions rest on
 * one polling timer, which has to be started before the action that opens the box, since that
 * action blocks until the box closes.
 */
#include "helpers_bom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "model/classtosymbol.h"
#include "symbols/libraryworkspace.h"
#include "testsettings.h"

// The name is what follows the first colon: "Device:R" gives "R". Without a colon indexOf returns
// -1, so mid(0) keeps the whole id. The pins sit 2.54 mm outside the body's left and right edges.
SymbolDef boxSymbol(const QString& libId, const QString& description)
{
    SymbolDef symbol;
    symbol.libId = libId;
    symbol.name = libId.mid(libId.indexOf(QLatin1Char(':')) + 1);
    symbol.description = description;
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-2.54, 2.54), QPointF(2.54, -2.54)};
    symbol.primitives.append(body);
    SymbolPin left;
    left.number = QStringLiteral("1");
    left.x = -5.08;
    left.angle = 0;
    SymbolPin right;
    right.number = QStringLiteral("2");
    right.x = 5.08;
    right.angle = 180;
    symbol.pins = {left, right};
    return symbol;
}

SymbolLibrary libraryOf(const QStringList& libIds)
{
    SymbolLibrary library;
    for (const QString& id : libIds)
        library.insert(id, boxSymbol(id));
    return library;
}

Component component(const QString& cls, const QString& refdes, const QString& value, const QString& symbolRef)
{
    Component c;
    c.cls = cls;
    c.refdes = refdes;
    c.value = value;
    c.symbolRef = symbolRef;
    return c;
}

void BomTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    isolateUserSettings(dir.filePath(QStringLiteral("settings")));
    // A failed load empties the process-wide map.
    ClassToSymbol::loadFile(QString(), nullptr);
    QDir().mkpath(appDir());
}

void BomTest::TearDown()
{
    // The map belongs to the process, not to the fixture, so one left loaded here would carry over
    // into the next test.
    ClassToSymbol::loadFile(QString(), nullptr);
}

std::unique_ptr<LibraryWorkspace> BomTest::shippedWorkspace()
{
    const QString source = QStringLiteral(KELVORA_SOURCE_DIR "/config");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The path below config is kept: config/symbols/x lands in app/config/symbols/x, under
        // symbolsDir(). A source that cannot be opened is passed over.
        const QString file = it.next();
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            writeFile(QStringLiteral("app/config/") + QDir(source).relativeFilePath(file), in.readAll());
    }
    auto workspace = std::make_unique<LibraryWorkspace>(appDir());
    // Set before loading, so that the result does not depend on the KiCad libraries installed on
    // the machine. A test that wants those sets the folders afterwards.
    workspace->setSystemSymbolFolders({});
    workspace->loadSymbolLibraries();
    return workspace;
}

// Creates missing parent folders and replaces earlier content. A failed open ends only this
// function; the calling test is marked failed but runs on.
void BomTest::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray BomTest::readFile(const QString& relative) const
{
    QFile file(dir.filePath(relative));
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QTableView* stagingTable(QWidget* dialog)
{
    return dialog->findChild<QTableView*>(QStringLiteral("stagingTable"));
}

// Returns null for a read-only cell and for one whose editor is not a combo box.
QComboBox* comboAt(QTableView* table, int row, int column)
{
    const QModelIndex index = table->model()->index(row, column);
    if (!(index.flags() & Qt::ItemIsEditable))
        return nullptr;
    // Making the cell current can already open its editor, depending on the table's edit triggers,
    // so edit() is called only if none is there yet.
    if (!table->indexWidget(index)) {
        table->setCurrentIndex(index);
        if (!table->indexWidget(index))
            table->edit(index);
    }
    return qobject_cast<QComboBox*>(table->indexWidget(index));
}

void pickChoice(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(at, 0) << text.toStdString();
    combo->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand.
    emit combo->activated(at);
}

QString cellText(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data(Qt::DisplayRole).toString();
}

Qt::ItemFlags cellFlags(QTableView* table, int row, int column)
{
    return table->model()->flags(table->model()->index(row, column));
}

QString cellToolTip(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data(Qt::ToolTipRole).toString();
}

void clickCell(QTableView* table, int row, int column)
{
    const QModelIndex index = table->model()->index(row, column);
    // A cell scrolled out of view has its rectangle outside the viewport, where the click would
    // miss it.
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
}

void selectCells(QTableView* table, int top, int left, int bottom, int right)
{
    const QAbstractItemModel* model = table->model();
    // Select without Clear keeps the earlier ranges, so repeated calls build a selection of
    // separate blocks.
    table->selectionModel()->select(QItemSelection(model->index(top, left), model->index(bottom, right)),
                                    QItemSelectionModel::Select);
}

void answerNextModal(std::function<void(QWidget* modal)> answer, const char* kind)
{
    // Polls until the modal is up: it opens inside a nested event loop of the code under test.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, before, kind] {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog already open at the call does not count, nor does one of another class; the
        // timer keeps polling past them.
        if (!modal || modal == before || (kind && !modal->inherits(kind)))
            return;
        // Stopped before the answer runs, because the answer may spin an event loop in which the
        // timer would fire again. It is deleted later since this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Both strings are written when the box appears, after this call has returned, so they must live
// until then. Only the title may be null.
void acceptNextMessageBox(QString* text, QString* title)
{
    answerNextModal(
        [text, title](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            *text = box->text();
            if (title)
                *title = box->windowTitle();
            box->accept();
        },
        "QMessageBox");
}

void clickInNextMessageBox(const QString& buttonText)
{
    answerNextModal(
        [buttonText](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) {
                // Mnemonic marks are dropped before comparing, so "&No" matches "No".
                if (button->text().remove(QLatin1Char('&')) == buttonText) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << buttonText.toStdString();
            // Closes the box even without a match; otherwise its nested event loop would keep the
            // test waiting.
            box->reject();
        },
        "QMessageBox");
}
