#include "canvas/busyspinner.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(BusySpinner, StartsHiddenAndStoppedAndIgnoresTheMouse)
{
    QWidget parent;
    BusySpinner s(&parent);
    EXPECT_TRUE(s.isHidden());
    EXPECT_FALSE(s.isRunning());
    EXPECT_EQ(s.size(), QSize(28, 28));
    EXPECT_EQ(s.sizeHint(), QSize(28, 28));
    EXPECT_TRUE(s.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(s.focusPolicy(), Qt::NoFocus);
    s.stop(); // never started: only hides
    EXPECT_TRUE(s.isHidden());
    EXPECT_EQ(s.angle(), 0);
}

TEST(BusySpinner, TurnsOneSpokePerTickAndKeepsItsAngleAcrossStops)
{
    QWidget parent;
    parent.show();
    BusySpinner s(&parent);
    auto* timer = s.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 80);

    s.start();
    EXPECT_TRUE(s.isRunning());
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(timer->isActive());
    for (int i = 1; i <= 12; ++i) {
        QMetaObject::invokeMethod(timer, "timeout");
        EXPECT_EQ(s.angle(), (i * 30) % 360);
    }
    EXPECT_EQ(s.angle(), 0); // twelve steps close the circle
    QMetaObject::invokeMethod(timer, "timeout");
    s.start(); // already running: nothing changes
    EXPECT_EQ(s.angle(), 30);
    s.stop();
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(s.isHidden());
    s.start();
    EXPECT_EQ(s.angle(), 30);

    // The real timer drives it too.
    QTRY_VERIFY_WITH_TIMEOUT(s.angle() != 30, 2000);
}

TEST(BusySpinner, FirstSpokeIsOpaqueAndTheRestFade)
{
    QWidget parent;
    BusySpinner s(&parent);
    s.start();
    const QImage img = s.grab().toImage();
    // At angle 0 the first spoke points straight up from the centre: x = 14, y from 1 to 7.
    const QColor top = img.pixelColor(14, 4);
    EXPECT_LT(top.red(), 120);
    EXPECT_GT(top.blue(), 200);
    // The spoke just anticlockwise of it (the last, faintest) is much lighter.
    const QColor last = img.pixelColor(int(14 - 10 * 0.5), int(14 - 10 * 0.866));
    EXPECT_GT(last.red(), top.red() + 60);
}

} // namespace
