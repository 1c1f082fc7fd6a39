// Which cache keys go when a fetch cache is over its bound.
#include "fetch/cachebounds.h"

#include <gtest/gtest.h>

namespace {

TEST(CacheBounds, TheOldestGoFirstAndEqualTimesInKeyOrder)
{
    const QMap<QString, qint64> stamps{{"new", 30}, {"old", 10}, {"b", 0}, {"a", 0}, {"mid", 20}};
    const struct
    {
        qsizetype keep;
        QStringList dropped;
    } cases[] = {
        {5, {}},
        {9, {}},
        {4, {"a"}}, // never-stamped keys count as oldest
        {2, {"a", "b", "old"}},
        {0, {"a", "b", "old", "mid", "new"}},
        {-3, {"a", "b", "old", "mid", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        EXPECT_EQ(oldestKeysBeyond(stamps, c.keep), c.dropped);
    }
    EXPECT_TRUE(oldestKeysBeyond({}, 0).isEmpty());
}

} // namespace
