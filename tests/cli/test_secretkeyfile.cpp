// A damaged secrets key file through the real executable's window start: one that stored keys
// depend on is named in a warning line (and a box, when nobody runs a hook) and left as it is;
// one that nothing depends on is replaced by the start's own store.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_executable.h"

namespace {

using clitest::bytesOf;
using clitest::writeBytes;

} // namespace

TEST(SecretKeyFile, AStartNamesAKeyFileThatStoredKeysDependOn)
{
    const struct
    {
        const char* what;
        QByteArray settings;
        bool named;
    } cases[] = {
        // What an earlier run stored: one enciphered value (which this key can no longer read).
        {"stored keys depend on it",
         "[secrets]\nmouser_api_key=enc2:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n", true},
        {"nothing depends on it", "[ui]\ngrid_mm=1.27\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString exe = clitest::installPrivateCopy(dir.path());
        ASSERT_FALSE(exe.isEmpty());
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString key = home + QStringLiteral("/Tavimet Systems/kelvora-secrets.key");
        ASSERT_TRUE(writeBytes(home + QStringLiteral("/Tavimet Systems/kelvora.conf"), c.settings));
        ASSERT_TRUE(writeBytes(key, QByteArray()));
        const clitest::ProcessRun r = clitest::runHeadless(
            exe, {QStringLiteral("--no-recent"), QStringLiteral("--first-paint-quit")}, home, dir.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QString warning =
            QStringLiteral("warning: The secrets key file %1 is 0 bytes long instead of 32").arg(key);
        if (c.named) {
            EXPECT_TRUE(r.err.contains(warning)) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("the 1 stored key(s) enciphered with it cannot be read")))
                << r.err.toStdString();
            EXPECT_EQ(QFileInfo(key).size(), 0);
        } else {
            EXPECT_FALSE(r.err.contains(QStringLiteral("secrets key file"))) << r.err.toStdString();
            // The start's seeding stored its default with a new key.
            EXPECT_EQ(bytesOf(key).size(), 32);
        }
    }
}
