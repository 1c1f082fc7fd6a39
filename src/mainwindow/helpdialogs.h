#pragma once

class ActionRegistry;
class QString;
class QWidget;

// The Help menu's two read-only documents, each in its own modal dialog with a Close button.
// Links open in the system's web browser.

// The program's README (":/doc/README.md") as Markdown; a built-in page when it cannot be read.
void runAboutDialog(QWidget* parent);
// A built-in walk-through of the main workflow, naming the keys of the window's actions.
void runGettingStartedDialog(QWidget* parent, const ActionRegistry& actions);

// What the two dialogs show, for tests.
QString aboutMarkdown();
QString aboutFallbackHtml();
QString gettingStartedHtml(const ActionRegistry& actions);
