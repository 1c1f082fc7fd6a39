#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Widget tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Secrets stay in each test's own settings file, never in the user's keyring; the programs
    // the tests start inherit this.
    qputenv("KELVORA_NO_KEYRING", "1");
    // The per-user folders (the user's own symbol libraries among them) of a private temporary
    // folder, never the user's.
    QTemporaryDir userHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userHome.filePath(QStringLiteral("config"))));
    // The start snapshots the program keeps go there too, never into the user's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(userHome.filePath(QStringLiteral("cache"))));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavimet Systems"));
    QCoreApplication::setApplicationName(QStringLiteral("kelvora-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
