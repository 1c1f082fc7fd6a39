#include "symboleditor.h"

SymbolEditor::SymbolEditor(QWidget* parent)
    : QMainWindow(parent)
{ }

SymbolEditor::~SymbolEditor() = default;

void SymbolEditor::setMainWindow(MainWindow* window)
{
    owner = window;
}
