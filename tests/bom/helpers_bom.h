#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "model/component.h"
#include "session/stagedbomrow.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

class LibraryWorkspace;
class Project;
class QComboBox;
class QTableView;
class QWidget;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// A failed comparison of rows names them rather than dumping their bytes.
inline void PrintTo(const StagedBomRow& row, std::ostream* os)
{
    *os << '{' << row.reference.toStdString() << ' ' << row.cls.toStdString() << ' ' << row.value.toStdString() << ' '
        << row.mpn.toStdString() << ' ' << row.symbolLibId.toStdString() << ' ' << row.library.toStdString()
        << (row.useFetchedSymbol ? " fetched" : "") << " \"" << row.status.toStdString() << "\"}";
}

// ---- Fixtures in memory ----

// A symbol with a 5.08 mm square body and two pins, under `libId`.
SymbolDef boxSymbol(const QString& libId, const QString& description = QString());
// A library holding a box symbol for each lib id.
SymbolLibrary libraryOf(const QStringList& libIds);
Component component(const QString& cls, const QString& refdes, const QString& value,
                    const QString& symbolRef = QString());

// ---- Sandbox ----

// Every test of this folder: settings and the class-to-symbol map of its own, and a temporary
// folder standing in for the program's installation ("<root>/app" holds the executable).
class BomTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return dir.path(); }
    QString appDir() const { return dir.path() + QStringLiteral("/app"); }
    QString symbolsDir() const { return appDir() + QStringLiteral("/config/symbols"); }
    // Copies the shipped configuration (the Device library and the class map) into the sandbox
    // and loads it through a workspace, as the window does at start-up.
    std::unique_ptr<LibraryWorkspace> shippedWorkspace();
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;

    QTemporaryDir dir;
};

// ---- Widgets ----

QTableView* stagingTable(QWidget* dialog);
// Opens the cell's editor as a click would and returns it when it is a combo box.
QComboBox* comboAt(QTableView* table, int row, int column);
// Picks the choice with this text from an open drop-down, as a pick from its list does.
void pickChoice(QComboBox* combo, const QString& text);
QString cellText(QTableView* table, int row, int column);
Qt::ItemFlags cellFlags(QTableView* table, int row, int column);
QString cellToolTip(QTableView* table, int row, int column);
// A left click in the middle of the cell (a drawn button or tick).
void clickCell(QTableView* table, int row, int column);
// Adds the cells from (top, left) to (bottom, right) to the selection.
void selectCells(QTableView* table, int top, int left, int bottom, int right);
// Runs `answer` on the next modal dialog that opens over the current one; with `kind`, on the
// next one of that class.
void answerNextModal(std::function<void(QWidget* modal)> answer, const char* kind = nullptr);
// Accepts the next message box, keeping its text (and title).
void acceptNextMessageBox(QString* text, QString* title = nullptr);
// Clicks the button with this text in the next message box.
void clickInNextMessageBox(const QString& buttonText);
