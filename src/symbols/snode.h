#pragma once

#include <QAnyStringView>
#include <QList>
#include <QString>

// One element of KiCad's parenthesised text syntax. Atoms are never interpreted: numbers and
// keywords stay text and every reader converts what it needs.
struct SNode
{
    enum Kind { List = 0, Atom = 1, String = 2 };

    int kind = List;
    // Atom: the characters as written; string: the decoded content without quotes; list: empty.
    QString text;
    QList<SNode> children;

    // Fills `root` (a synthetic list) with every top-level expression of `text`. On failure
    // `root` holds what was completed before the fault and must not be used.
    static bool parse(const QString& text, SNode& root, QString* error);
    // The same on UTF-8 bytes, without a detour through UTF-16.
    static bool parseUtf8(const QByteArray& utf8, SNode& root, QString* error);
    // Reads the whole file as UTF-8 with CR LF taken as LF; `root` is untouched when the file
    // cannot be opened.
    static bool parseFile(const QString& path, SNode& root, QString* error);

    bool isList() const { return kind == List; }
    const SNode* child(qsizetype i) const;
    // Text of the first element when that is an atom or a string; empty otherwise.
    QString head() const;
    bool headIs(QAnyStringView name) const;
    // First child list whose head equals `name` exactly; null when there is none.
    const SNode* find(QAnyStringView name) const;
    QList<const SNode*> findAll(QAnyStringView name) const;
};

// True when a direct child of `node` is the bare atom hide (KiCad 6/7 syntax).
bool hasHideAtom(const SNode& node, bool* found = nullptr);
