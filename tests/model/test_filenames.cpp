#include <gtest/gtest.h>

#include "model/filenames.h"

namespace {

TEST(FileNames, SanitizeFileStem)
{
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

} // namespace
