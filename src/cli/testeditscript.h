#pragma once

#include <QString>

#include <functional>

class ProjectSession;
class SchematicScene;

// What an edit script works on: the session's document, undo stack and library, the scene that
// shows the document, and the properties panel's datasheet opener that "datasheet-open" calls
// (empty without a panel; true when the link was opened).
struct EditScriptTarget
{
    ProjectSession* session = nullptr;
    SchematicScene* scene = nullptr;
    std::function<bool()> openDatasheet;
};

// Runs an edit script ("--test-edit", "--shot-edit") against the target's document: commands
// separated by ";", words by whitespace, the command word case-insensitive. Every edit goes
// through the session's undo stack, so the views refresh after each one. Echoes each command and,
// when all ran, prints the final state of what the script touched.
// Returns 0, 3 without a document, 4 for a bad command, argument or failed operation, 5 for a
// failed count assertion; a failing command ends the run at once.
int runTestEditScript(const EditScriptTarget& target, const QString& script);
