#pragma once

#include <QString>
#include <QStringView>

// A lib id names a library symbol: the library nickname, ":" and the symbol name ("Device:R").
// One rule splits every id: at its first ":" when that stands after at least one character;
// otherwise the nickname is empty and the whole text is the name ("R" and ":R" are names
// without a nickname, "a:b:c" is the name "b:c" in "a", "Device:" has an empty name). Nothing is
// trimmed, so format() gives back the text parse() was given; callers that compare loosely trim
// the parts themselves.
class LibId
{
public:
    LibId() = default;
    LibId(const QString& nickname, const QString& name);

    static LibId parse(const QString& text);
    // Where parse() splits `text`: the length of its nickname, 0 when it has none. For walks over
    // many ids that look at the parts as views rather than copies.
    static qsizetype nicknameLength(QStringView text);

    const QString& nickname() const { return m_nickname; }
    const QString& name() const { return m_name; }
    bool hasNickname() const { return !m_nickname.isEmpty(); }
    bool isEmpty() const { return m_nickname.isEmpty() && m_name.isEmpty(); }
    // nickname ":" name; the name alone when there is no nickname.
    QString format() const;

    bool operator==(const LibId&) const = default;

private:
    QString m_nickname;
    QString m_name;
};

// The text after the last ":" of a lib id (the whole text without one): the bare name by which
// part numbers and class placeholders find a symbol even under a nested id ("a:b:SYM" gives
// "SYM"), where the lib id's own name would be "b:SYM".
QString libIdLastName(const QString& text);
