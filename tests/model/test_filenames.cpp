/*
 * Runs one table of names through sanitizeFileStem, which replaces characters until the text can
 * serve as a file stem, and one through savedFileNameProblem, which changes nothing and answers
 * with a message when a name is refused.
 */
#include <gtest/gtest.h>

#include "model/filenames.h"

namespace {

TEST(FileNames, SanitizeFileStem)
{
    // In these rows letters, digits, dots, hyphens and underscores stay, and each other UTF-16
    // unit becomes one underscore. Runs are not merged: the blank and the bracket in the first row
    // give two. Empty input becomes "sheet", while three blanks still give three underscores.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Power supply (rev B)"), QStringLiteral("Power_supply__rev_B_")},
        {QString(), QStringLiteral("sheet")},
        {QStringLiteral("   "), QStringLiteral("___")},
        {QStringLiteral("a-b.c_d"), QStringLiteral("a-b.c_d")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("../etc/passwd"), QStringLiteral(".._etc_passwd")},
        {QStringLiteral("C:\\x*y?"), QStringLiteral("C__x_y_")},
        {QString::fromUtf8("Plan \u00DCbersicht \u00B2"), QString::fromUtf8("Plan_\u00DCbersicht_\u00B2")},
        {QString::fromUtf8("\U0001F600"), QStringLiteral("__")}, // outside the BMP: two units
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(sanitizeFileStem(c.in), c.out);
    }
}

// The names of an export's files are refused when a character would end a line of the file that
// names the others, or would make a path of them.
TEST(FileNames, SavedFileNameProblem)
{
    const struct
    {
        QString name;
        const char* problem; // empty: the name is taken
    } cases[] = {
        {QStringLiteral("amplifier rev B"), ""},
        {QString::fromUtf8("Verst\u00E4rker"), ""},
        {QStringLiteral("board\n[Document3]\nDocumentPath=x"), "holds a line break or another control character"},
        {QStringLiteral("board\r"), "holds a line break"},
        {QString::fromUtf8("board\u2028x"), "holds a line break"},
        {QStringLiteral("tab\there"), "control character"},
        {QStringLiteral("../board"), "holds a folder separator"},
        {QStringLiteral("C:\\board"), "holds a folder separator"},
        {QStringLiteral(".."), "is no file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // An accepted name needs the isEmpty check of its own below, because contains() with an
        // empty fragment would hold for every message.
        const QString problem = savedFileNameProblem(c.name);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    }
}

} // namespace
