#include "panels/footprintscanbusy.h"

#include "helpers_library.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The visible busy dialog's label, looked up while the scan runs.
QString busyMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(w) && w->isVisible() && (w->windowFlags() & Qt::FramelessWindowHint)) {
            if (auto* label = w->findChild<QLabel*>())
                return label->text();
        }
    }
    return QString();
}

TEST(FootprintScanBusy, ReturnsTheScanAndLeavesNoDialog)
{
    IsolatedSettings settings;
    for (const char* lib : {"b.pretty", "a.pretty"})
        ASSERT_TRUE(writeTextFile(settings.path(QStringLiteral("libs/%1/X.kicad_mod").arg(lib)), "(footprint \"X\")"));

    QString seen;
    // A scan that runs no event loop leaves its timer unfired: it must die with this test.
    QObject timersContext;
    // Posted before the scan starts, delivered by its event loop while the dialog shows.
    QTimer::singleShot(0, &timersContext, [&seen] { seen = busyMessage(); });
    const QList<FootprintLibInfo> found =
        FootprintScanBusy::scanWithBusy(nullptr, {settings.path("libs")}, QStringLiteral("Looking..."));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].name, "a");
    EXPECT_EQ(found[1].footprints, QStringList{settings.path("libs/b.pretty/X.kicad_mod")});
    EXPECT_EQ(seen, "Looking...");
    EXPECT_TRUE(busyMessage().isEmpty());

    QTimer::singleShot(0, &timersContext, [&seen] { seen = busyMessage(); });
    EXPECT_TRUE(FootprintScanBusy::scanWithBusy(nullptr, {}, QString()).isEmpty());
    EXPECT_TRUE(seen.isEmpty() || seen == "Scanning footprint libraries...");
    EXPECT_TRUE(busyMessage().isEmpty());
}

} // namespace
