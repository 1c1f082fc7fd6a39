#pragma once

#include <QString>
#include <QStringList>

// The texts of a drawing's title block, as KiCad keeps them with a sheet.
struct TitleBlock
{
    QString title;
    QString date;
    QString revision;
    QString company;
    QStringList comments; // "comment 1" first; blank ones in between kept as blanks

    static constexpr int kMaxComments = 9; // KiCad's comment 1 to comment 9

    bool isEmpty() const
    {
        if (!title.isEmpty() || !date.isEmpty() || !revision.isEmpty() || !company.isEmpty())
            return false;
        for (const QString& comment : comments) {
            if (!comment.isEmpty())
                return false;
        }
        return true;
    }

    bool operator==(const TitleBlock&) const = default;
};
