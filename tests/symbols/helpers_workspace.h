#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// ---- Library text fixtures ----

struct FixturePin
{
    QString number;
    QString name;
    double x = 0.0;
    double y = 0.0;
    int angle = 0;
};

using FixtureFields = QList<QPair<QString, QString>>;

// One symbol in KiCad 8 syntax: the fields in order, a 5.08 mm square body, and the pins
// (two passive pins left and right when none are given).
QByteArray fixtureSymbol(const QString& name, const FixtureFields& fields, const QList<FixturePin>& pins = {},
                         bool power = false);
// A library holding the given symbols.
QByteArray fixtureLibrary(const QList<QByteArray>& symbols);

// ---- Files ----

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);
// Every file below `root`, relative path -> size and content hash (or size and mtime when
// `hashContents` is false). Empty for a missing folder.
QMap<QString, QString> snapshotTree(const QString& root, bool hashContents);

// ---- Messages ----

// Collects the Qt message log while alive.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList all() const;
    // Messages that start with `prefix`.
    QStringList starting(const QString& prefix) const;
    bool contains(const QString& text) const;
    QStringList warnings() const;
    // Called with every message as it arrives (after it is recorded).
    void setListener(std::function<void(const QString&)> listener);
};

// ---- Sandbox ----

// A temporary tree standing in for the program's installation: "<root>/app" is the folder of
// the executable, so "<root>/app/config" is the shipped configuration folder and "<root>/config"
// its "../config" alternative. While it lives, the per-user configuration folder (where the part
// store and the user's symbol libraries are written) lies below "<root>/user".
class ConfigSandbox
{
public:
    ConfigSandbox();
    ~ConfigSandbox();
    ConfigSandbox(const ConfigSandbox&) = delete;
    ConfigSandbox& operator=(const ConfigSandbox&) = delete;
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString appDir() const { return m_dir.path() + QStringLiteral("/app"); }
    QString configDir() const { return appDir() + QStringLiteral("/config"); }
    QString symbolsDir() const { return configDir() + QStringLiteral("/symbols"); }
    // The per-user configuration folder and its part store and symbol libraries.
    QString userDir() const;
    QString partsDir() const { return userDir() + QStringLiteral("/custom_parts"); }
    QString userSymbolsDir() const { return userDir() + QStringLiteral("/symbols"); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    // Writes a file below the root, creating its folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;
    void makeDir(const QString& relative) const;
    // Copies the repository's shipped config/ to "<root>/<relative>".
    void copyShippedConfig(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
};

// Base of the workspace tests: a fresh sandbox, an empty class-to-symbol map, and a check that
// nothing outside the sandbox changed (the repository's config/, the copy beside the test
// executables and the system KiCad symbol folders).
class SandboxTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ConfigSandbox sandbox;

private:
    QMap<QString, QMap<QString, QString>> m_outside;
};
