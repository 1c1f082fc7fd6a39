/*
 * Provides the ground the workspace tests stand on: symbol library text in KiCad syntax, small
 * file helpers, a recorder for Qt log messages and a temporary installation tree. The recorder
 * keeps its state in function-local statics, because a Qt message handler is a plain function and
 * cannot carry an object. SandboxTest ties this together: SetUp takes snapshots of folders outside
 * the sandbox, the test body works inside it, and TearDown takes the snapshots again and compares
 * them.
 */
#include "helpers_workspace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "model/classtosymbol.h"

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

// One list serves the whole process: a second MessageCapture would clear it and then share it with
// the first.
QList<QPair<QtMsgType, QString>>& captured()
{
    static QList<QPair<QtMsgType, QString>> list;
    return list;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

std::function<void(const QString&)>& listener()
{
    static std::function<void(const QString&)> callback;
    return callback;
}

void captureHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Recording comes first, so a listener that queries the capture already finds this message.
    // The previous handler is not called, so messages are not passed on while a capture is
    // installed.
    captured().append({type, message});
    if (listener())
        listener()(message);
}

QStringList outsideFolders()
{
    return {QStringLiteral(KELVORA_SOURCE_DIR "/config"), QStringLiteral(KELVORA_BIN_DIR "/config"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/config"),
            QStringLiteral("/usr/share/kicad/symbols"), QStringLiteral("/usr/share/kicad-symbols")};
}

} // namespace

QByteArray fixtureSymbol(const QString& name, const FixtureFields& fields, const QList<FixturePin>& pins, bool power)
{
    QString text = QStringLiteral("  (symbol \"%1\"").arg(name);
    if (power)
        text += QStringLiteral(" (power)");
    text += QStringLiteral(" (in_bom yes) (on_board yes)\n");
    for (const auto& field : fields) {
        // Both texts go into one arg() call, which substitutes in a single pass, so a "%2" inside
        // a field name stays as it is. Quotes are not escaped, so callers pass text that is valid
        // inside a quoted string.
        text += QStringLiteral("    (property \"%1\" \"%2\" (at 0 0 0) (effects (font (size 1.27 1.27))))\n")
                    .arg(field.first, field.second);
    }
    text += QStringLiteral("    (symbol \"%1_0_1\" (rectangle (start -2.54 2.54) (end 2.54 -2.54) "
                           "(stroke (width 0.254) (type default)) (fill (type background))))\n")
                .arg(name);
    QList<FixturePin> list = pins;
    // The default pins meet the body edge: the one at x -5.08 with angle 0 and length 2.54 ends at
    // -2.54, and its mirror at 5.08 with angle 180 ends at 2.54.
    if (list.isEmpty())
        list = {{QStringLiteral("1"), QStringLiteral("~"), -5.08, 0, 0},
                {QStringLiteral("2"), QStringLiteral("~"), 5.08, 0, 180}};
    text += QStringLiteral("    (symbol \"%1_1_1\"\n").arg(name);
    for (const FixturePin& pin : list) {
        text += QStringLiteral("      (pin passive line (at %1 %2 %3) (length 2.54) (name \"%4\") "
                               "(number \"%5\"))\n")
                    .arg(number(pin.x), number(pin.y), QString::number(pin.angle), pin.name, pin.number);
    }
    text += QStringLiteral("    )\n  )\n");
    return text.toUtf8();
}

QByteArray fixtureLibrary(const QList<QByteArray>& symbols)
{
    QByteArray text("(kicad_symbol_lib (version 20231120) (generator \"kelvora_test\")\n");
    for (const QByteArray& s : symbols)
        text += s;
    text += ")\n";
    return text;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QMap<QString, QString> snapshotTree(const QString& root, bool hashContents)
{
    QMap<QString, QString> out;
    if (!QFileInfo(root).isDir())
        return out;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = base.relativeFilePath(info.filePath());
        // Folders are recorded too, so a new empty folder inside the tree shows up as a change.
        if (info.isDir()) {
            out.insert(rel, QStringLiteral("dir"));
            continue;
        }
        QString stamp = QString::number(info.size()) + QLatin1Char(':');
        if (hashContents)
            stamp += QString::fromLatin1(
                QCryptographicHash::hash(readAll(info.filePath()), QCryptographicHash::Sha1).toHex());
        else
            stamp += QString::number(info.lastModified().toMSecsSinceEpoch());
        out.insert(rel, stamp);
    }
    return out;
}

MessageCapture::MessageCapture()
{
    captured().clear();
    previousHandler() = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    // The listener is dropped first, because it may refer to locals of the test that end with the
    // capture.
    listener() = nullptr;
    qInstallMessageHandler(previousHandler());
}

void MessageCapture::setListener(std::function<void(const QString&)> callback)
{
    listener() = std::move(callback);
}

QStringList MessageCapture::all() const
{
    QStringList out;
    for (const auto& m : captured())
        out.append(m.second);
    return out;
}

QStringList MessageCapture::starting(const QString& prefix) const
{
    QStringList out;
    for (const auto& m : captured()) {
        if (m.second.startsWith(prefix))
            out.append(m.second);
    }
    return out;
}

bool MessageCapture::contains(const QString& text) const
{
    for (const auto& m : captured()) {
        if (m.second == text)
            return true;
    }
    return false;
}

QStringList MessageCapture::warnings() const
{
    QStringList out;
    for (const auto& m : captured()) {
        if (m.first == QtWarningMsg || m.first == QtCriticalMsg)
            out.append(m.second);
    }
    return out;
}

ConfigSandbox::ConfigSandbox()
    : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    QDir().mkpath(appDir());
    // The old value was saved in the initializer list, before it is overwritten here.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/user")));
}

ConfigSandbox::~ConfigSandbox()
{
    qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
}

QString ConfigSandbox::userDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void ConfigSandbox::write(const QString& relative, const QByteArray& bytes) const
{
    writeAll(path(relative), bytes);
}

QByteArray ConfigSandbox::read(const QString& relative) const
{
    return readAll(path(relative));
}

bool ConfigSandbox::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

void ConfigSandbox::makeDir(const QString& relative) const
{
    QDir().mkpath(path(relative));
}

void ConfigSandbox::copyShippedConfig(const QString& relative) const
{
    const QString source = QStringLiteral(KELVORA_SOURCE_DIR "/config");
    const QDir from(source);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // With "app/config" as the target, config/symbols/x lands in
        // "<root>/app/config/symbols/x"; writeAll creates the folders on the way.
        writeAll(path(relative + QLatin1Char('/') + from.relativeFilePath(file)), readAll(file));
    }
}

void SandboxTest::SetUp()
{
    ASSERT_TRUE(sandbox.isValid());
    // A failed load empties the process-wide map, so every test starts without one.
    ClassToSymbol::loadFile(QString(), nullptr);
    for (const QString& folder : outsideFolders()) {
        // System folders are compared by size and modification time, which spares reading their
        // contents; the project's own folders are hashed.
        const bool system = folder.startsWith(QLatin1String("/usr/"));
        m_outside.insert(folder, snapshotTree(folder, !system));
    }
}

void SandboxTest::TearDown()
{
    for (auto it = m_outside.cbegin(); it != m_outside.cend(); ++it) {
        const bool system = it.key().startsWith(QLatin1String("/usr/"));
        // EXPECT lets the loop go on after a mismatch, so each changed folder is reported and the
        // map is still cleared below.
        EXPECT_EQ(snapshotTree(it.key(), !system), it.value())
            << "files changed outside the sandbox in " << it.key().toStdString();
    }
    ClassToSymbol::loadFile(QString(), nullptr);
}
