#pragma once

#include <QString>
#include <QStringList>

class Project;
struct BomMeta;
struct Component;
struct Net;
struct PriceSnapshot;

// Names, references and values come from files and from typing; a control character among them
// (a NUL from a damaged export, an escape pasted from a terminal) would be written on raw into a
// schematic or a CSV, where it corrupts the file or means something else. Every reader strips
// them and says so.

// C0 (U+0000..U+001F), DEL (U+007F) and C1 (U+0080..U+009F).
bool isControlCharacter(QChar c);

enum class TextKind {
    Name,     // one line: a name, reference, value, class, part number, lib id, pin number
    FreeText, // a description, a note, a text on the sheet: tabs and line breaks (a carriage
              // return too, kept as the file held it) are meaningful
};

// True when `text` holds a control character.
bool holdsControlCharacters(const QString& text);

// Removes the control characters of `text` (for free text, all but tab, line feed and carriage
// return); true when any was removed.
bool stripControlCharacters(QString& text, TextKind kind = TextKind::Name);

// True for a text of control characters and blanks only, with at least one control character:
// something was there, but nothing is left to read.
bool holdsOnlyControlCharacters(const QString& text);

// A UTF-16 surrogate without its partner (a JSON file's "\ud800"): no character at all, which a
// UTF-8 file can only write as "?". Replaced by U+FFFD, the replacement character.
bool holdsLoneSurrogates(const QString& text);
// Replaces the lone surrogates of `text` by U+FFFD; true when any was replaced.
bool replaceLoneSurrogates(QString& text);

// The texts stripped during one read, counted for the warning that names them. Lone surrogates
// are replaced by U+FFFD on the way and named in a warning of their own. Net names that come
// out alike stay apart: a later net takes "_2", "_3" ... and its pins follow it.
class ControlCharacterScrub
{
public:
    // Strips `text`; `what` names it in the warning ("reference", "net name").
    void strip(QString& text, const QString& what, TextKind kind = TextKind::Name);
    // Every name, reference and value of a component (pins too), a net, a BOM entry, and of a
    // project: its working set, its BOM entries (keys too), texts and every stored sheet.
    void strip(Component& component);
    void strip(Net& net);
    void strip(BomMeta& meta);
    void strip(PriceSnapshot& snapshot);
    void strip(Project& project);

    // "Control characters were removed from 2 texts: reference "R1", value "10k"." and, on a
    // line of its own, what held lone surrogates; empty when nothing was changed.
    QString warning() const;

private:
    // The nets of one sheet and their pins' net names, so that names that come out alike stay
    // apart.
    void stripNetNames(QList<Component>& components, QList<Net>& nets);

    int m_count = 0;
    QStringList m_examples;
    int m_surrogateCount = 0;
    QStringList m_surrogateExamples;
    QStringList m_renamedNets; // "\"A\" -> \"A_2\""
};

// Strips every name, reference and value of a project just read; the warning naming what was
// removed, or "" when nothing was.
QString scrubbedControlCharacters(Project& project);

// Adds `warning` (when not empty) to `warnings` (may be null) on a line of its own.
void appendWarning(QString* warnings, const QString& warning);
