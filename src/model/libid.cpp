/*
 * Splits a lib id at its first colon and puts it together again, with the split position decided
 * in nicknameLength() alone.
 */
#include "model/libid.h"

LibId::LibId(const QString& nickname, const QString& name)
    : m_nickname(nickname)
    , m_name(name)
{ }

LibId LibId::parse(const QString& text)
{
    const qsizetype colon = nicknameLength(text);
    if (colon == 0)
        return LibId(QString(), text);
    return LibId(text.left(colon), text.mid(colon + 1));
}

qsizetype LibId::nicknameLength(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Both -1 (no colon) and 0 (leading colon) mean no nickname.
    return colon < 1 ? 0 : colon;
}

QString libIdLastName(const QString& text)
{
    return text.mid(text.lastIndexOf(QLatin1Char(':')) + 1);
}

QString LibId::format() const
{
    return m_nickname.isEmpty() ? m_name : m_nickname + QLatin1Char(':') + m_name;
}
