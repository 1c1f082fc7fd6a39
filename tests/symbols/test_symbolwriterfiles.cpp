// SymbolWriter on disk: shrink guard, backups, merge, remove, and failed writes that must
// leave the previous library intact.
#include <gtest/gtest.h>

#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

SymbolDef symbolNamed(const QString& name, int pins = 1)
{
    SymbolDef s;
    s.name = name;
    s.libId = QStringLiteral("Lib:") + name;
    SymbolPrimitive r;
    r.kind = SymbolPrimitive::Rectangle;
    r.points = {QPointF(-2.54, -2.54), QPointF(2.54, 2.54)};
    s.primitives = {r};
    for (int i = 0; i < pins; ++i) {
        SymbolPin p;
        p.number = QString::number(i + 1);
        p.x = -5.08;
        p.y = 2.54 * i;
        s.pins.append(p);
    }
    return s;
}

SymbolMap libraryOf(int count, const QString& prefix = QStringLiteral("S"))
{
    SymbolMap map;
    for (int i = 0; i < count; ++i) {
        const SymbolDef s = symbolNamed(prefix + QString::number(i));
        map.insert(s.libId, s);
    }
    return map;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

SymbolMap readLibrary(const QString& path)
{
    SymbolMap map;
    QString error;
    EXPECT_TRUE(parseSymbolLibraryFile(path, map, &error)) << error.toStdString();
    return map;
}

class SymbolWriterFiles : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString lib = dir.filePath(QStringLiteral("Lib.kicad_sym"));
    QString bak = lib + QStringLiteral(".bak");
};

TEST_F(SymbolWriterFiles, ShrinkGuardAndBackup)
{
    const struct
    {
        int oldCount;
        int newCount;
        bool written;
    } cases[] = {{5, 4, true}, {5, 3, false}, {5, 7, true}, {2, 0, false}, {1, 0, true}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldCount << " -> " << c.newCount);
        QString error;
        ASSERT_TRUE(SymbolWriter::writeSymbolFile(symbolNamed("x"), "Lib", lib, &error));
        if (c.oldCount != 1)
            writeBytes(lib, SymbolWriter::libraryText(libraryOf(c.oldCount, "Old"), "Lib").toUtf8());
        writeBytes(bak, "stale backup");
        const QByteArray before = bytesOf(lib);

        error.clear();
        const bool ok = SymbolWriter::writeLibrary(libraryOf(c.newCount), "Lib", lib, &error);
        EXPECT_EQ(ok, c.written);
        // The backup always holds the file as it was before this attempt.
        EXPECT_EQ(bytesOf(bak), before);
        if (c.written) {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_EQ(readLibrary(lib).size(), c.newCount);
        } else {
            EXPECT_EQ(error,
                      QStringLiteral("refusing to shrink %1 from %2 to %3 symbols "
                                     "(possible clobber); aborting write")
                          .arg(lib)
                          .arg(c.oldCount)
                          .arg(c.newCount));
            EXPECT_EQ(bytesOf(lib), before);
        }
    }
}

TEST_F(SymbolWriterFiles, UnparsableOldFileIsOverwrittenButNeverMergedInto)
{
    const QByteArray garbage = "(kicad_symbol_lib (symbol \"broken\"";
    writeBytes(lib, garbage);
    QString error;
    EXPECT_FALSE(SymbolWriter::mergeSymbol(symbolNamed("R"), "Lib", lib, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("refusing to merge into %1: existing file could "
                                                "not be loaded (")
                                     .arg(lib)));
    EXPECT_TRUE(error.endsWith(QStringLiteral("); aborting to avoid clobber")));
    EXPECT_EQ(bytesOf(lib), garbage);
    EXPECT_FALSE(QFile::exists(bak));

    error.clear();
    EXPECT_TRUE(SymbolWriter::writeLibrary(libraryOf(2), "Lib", lib, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(bak), garbage);
    EXPECT_EQ(readLibrary(lib).size(), 2);
}

TEST_F(SymbolWriterFiles, MergeCreatesInsertsAndReplaces)
{
    QString error;
    SymbolDef r = symbolNamed("R", 2);
    ASSERT_TRUE(SymbolWriter::mergeSymbol(r, "Lib", lib, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(bak));
    EXPECT_EQ(QString::fromUtf8(bytesOf(lib)), SymbolWriter::symbolText(r, "Lib"));

    ASSERT_TRUE(SymbolWriter::mergeSymbol(symbolNamed("C"), "Lib", lib, &error));
    SymbolDef r3 = symbolNamed("R", 3);
    ASSERT_TRUE(SymbolWriter::mergeSymbol(r3, "Lib", lib, &error));
    SymbolMap map = readLibrary(lib);
    EXPECT_EQ(map.keys(), QStringList({"Lib:C", "Lib:R"}));
    EXPECT_EQ(map["Lib:R"].pins.size(), 3);
    EXPECT_EQ(readLibrary(bak).size(), 2);

    // A library name other than the file's still replaces the symbol of that name: a library
    // never holds one name twice.
    ASSERT_TRUE(SymbolWriter::mergeSymbol(symbolNamed("R", 1), QString(), lib, &error));
    EXPECT_EQ(bytesOf(lib).count("\t(symbol \"R\"\n"), 1);
    map = readLibrary(lib);
    EXPECT_EQ(map.keys(), QStringList({"Lib:C", "Lib:R"}));
    EXPECT_EQ(map["Lib:R"].pins.size(), 1);
}

TEST_F(SymbolWriterFiles, RemoveSymbol)
{
    SymbolMap map;
    for (const char* name : {"R", "R_Small", "C"}) {
        SymbolDef s = symbolNamed(name);
        s.libId = QStringLiteral("Lib:") + s.name;
        map.insert(s.libId, s);
    }
    QString error;
    ASSERT_TRUE(SymbolWriter::writeLibrary(map, "Lib", lib, &error));

    EXPECT_TRUE(SymbolWriter::removeSymbol("R", lib, &error)) << error.toStdString();
    EXPECT_EQ(readLibrary(lib).keys(), QStringList({"Lib:C", "Lib:R_Small"}));
    EXPECT_TRUE(SymbolWriter::removeSymbol("Lib:R_Small", lib, nullptr));
    EXPECT_EQ(readLibrary(lib).keys(), QStringList({"Lib:C"}));

    EXPECT_FALSE(SymbolWriter::removeSymbol("Nope", lib, &error));
    EXPECT_EQ(error, QStringLiteral("symbol not found: Nope"));
    EXPECT_FALSE(SymbolWriter::removeSymbol("Nope", lib, nullptr));

    // Removing the last symbol leaves an empty but valid library.
    EXPECT_TRUE(SymbolWriter::removeSymbol("C", lib, &error));
    EXPECT_TRUE(readLibrary(lib).isEmpty());

    const QString missing = dir.filePath("missing.kicad_sym");
    EXPECT_FALSE(SymbolWriter::removeSymbol("C", missing, &error));
    EXPECT_EQ(error, QStringLiteral("file does not exist: %1").arg(missing));
    writeBytes(lib, "(");
    EXPECT_FALSE(SymbolWriter::removeSymbol("C", lib, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("could not load %1: ").arg(lib)));
    EXPECT_EQ(bytesOf(lib), QByteArray("("));
}

// Caps the size of any file this process writes, so that writing the new library fails
// part-way through even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(SymbolWriterFiles, FailedWriteLeavesTheOldFileIntact)
{
    QString error;
    const SymbolDef old = symbolNamed("Old");
    ASSERT_TRUE(SymbolWriter::writeSymbolFile(old, "Lib", lib, &error));
    const QByteArray before = bytesOf(lib);
    SymbolMap big = libraryOf(60);
    big.insert(old.libId, old);
    ASSERT_GT(SymbolWriter::libraryText(big, "Lib").toUtf8().size(), 8 * before.size());

    {
        const FileSizeLimit limit(rlim_t(2 * before.size()));
        EXPECT_FALSE(SymbolWriter::writeLibrary(big, "Lib", lib, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write %1: ").arg(lib))) << error.toStdString();
        error.clear();
        EXPECT_FALSE(SymbolWriter::writeSymbolFile(symbolNamed("New", 200), "Lib", lib, &error));
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(SymbolWriter::mergeSymbol(symbolNamed("New", 200), "Lib", lib, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(bytesOf(lib), before);
    EXPECT_EQ(bytesOf(bak), before);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A target that is a folder cannot be opened for writing.
    const QString folder = dir.filePath("folder.kicad_sym");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.kicad_sym"));
    EXPECT_FALSE(SymbolWriter::writeLibrary(big, "Lib", folder, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open %1 for writing: ").arg(folder)));
    EXPECT_FALSE(SymbolWriter::writeSymbolFile(old, "Lib", folder, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open %1 for writing: ").arg(folder)));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SymbolWriterFiles, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the file-size test covers this";
    QString error;
    ASSERT_TRUE(SymbolWriter::writeSymbolFile(symbolNamed("Old"), "Lib", lib, &error));
    const QByteArray before = bytesOf(lib);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(SymbolWriter::writeLibrary(libraryOf(3), "Lib", lib, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open %1 for writing: ").arg(lib)));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(bytesOf(lib), before);
}

} // namespace
