#pragma once

#include <QMainWindow>

class MainWindow;

// The symbol-editor window. It works for one main window, which it may outlive only detached.
class SymbolEditor : public QMainWindow
{
    Q_OBJECT
public:
    explicit SymbolEditor(QWidget* parent = nullptr);
    ~SymbolEditor() override;

    // Null detaches the editor from its main window.
    void setMainWindow(MainWindow* window);
    MainWindow* mainWindow() const { return owner; }

private:
    MainWindow* owner = nullptr;
};
