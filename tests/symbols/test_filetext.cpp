// A library's text read into pages of its own must be the text the general reader gives, with
// the same failures.
#include "symbols/filetext.h"
#include "symbols/sexprparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// No outcome is written down here: whatever SexprParser::readFile returns for a path, success,
// error text and bytes, is what FileText must return too.
TEST(FileText, ReadsAsTheGeneralReaderDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* name;
        // The bytes of missing.kicad_sym are not used, because no file is made for it.
        QByteArray bytes; // empty with `folder`: a folder of that name instead
        bool folder = false;
    } cases[] = {
        {"plain.kicad_sym", "(kicad_symbol_lib (symbol \"R\"))\n"},
        {"crlf.kicad_sym", "(kicad_symbol_lib\r\n  (symbol \"R\")\r\n)\r\n"},
        {"bom.kicad_sym", "\xEF\xBB\xBF(kicad_symbol_lib)\n"},
        {"bom-only.kicad_sym", "\xEF\xBB\xBF"},
        {"lone-cr.kicad_sym", "\r"},
        {"empty.kicad_sym", ""},
        {"folder.kicad_sym", "", true},
        {"missing.kicad_sym", ""},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.folder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(c.name)));
        } else if (QByteArray(c.name) != "missing.kicad_sym") {
            // The file object lives only in this branch, so its destructor has flushed and closed
            // the file before either reader opens it.
            QFile f(path);
            // Opened without the Text flag, so line ends reach the disk exactly as the table gives
            // them on every platform.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        }
        QByteArray expected;
        QString expectedError;
        const bool expectedOk = SexprParser::readFile(path, expected, &expectedError);
        FileText text;
        QString error;
        EXPECT_EQ(text.read(path, &error), expectedOk) << c.name;
        EXPECT_EQ(error, expectedError) << c.name;
        // After a failed read only the result and the error text are compared, not the contents.
        if (expectedOk) {
            EXPECT_EQ(QByteArray(text.data(), text.size()), expected) << c.name;
        }
    }
}

// The same object reads 5000 bytes, then 3, then fails: neither a longer earlier text nor the last
// good one may show through.
TEST(FileText, ReadingAgainReplacesTheText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("a.kicad_sym"));
    const QString second = dir.filePath(QStringLiteral("b.kicad_sym"));
    for (const auto& [path, bytes] : {std::pair{first, QByteArray(5000, 'x')}, std::pair{second, QByteArray("(y)")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    FileText text;
    QString error;
    ASSERT_TRUE(text.read(first, &error));
    ASSERT_TRUE(text.read(second, &error));
    EXPECT_EQ(QByteArray(text.data(), text.size()), QByteArray("(y)"));
    // A failed read must also clear the object; keeping "(y)" would pass off old text as the
    // missing file's.
    EXPECT_FALSE(text.read(dir.filePath(QStringLiteral("gone.kicad_sym")), &error));
    EXPECT_EQ(text.size(), 0);
}

// Large texts of one load hand their pages on: a text must never see another's bytes, whether the
// pages come back larger than it needs or two texts are held at once.
TEST(FileText, LargeTextsShareTheirPagesOneAtATime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Uses EXPECT because the fatal ASSERT macros need a function returning void, and this one
    // returns the path.
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    };
    // Derived from KeptBytes, so the files stay above that size if the constant changes.
    const qsizetype large = qsizetype(FileText::KeepPages::KeptBytes) + 4096;
    // 100000 bytes longer than the next file, so pages used for this one are larger than the next
    // needs.
    const QString big = writeFile(QStringLiteral("big.kicad_sym"), QByteArray(large + 100000, 'b'));
    const QString smaller = writeFile(QStringLiteral("smaller.kicad_sym"), QByteArray(large, 's'));
    QByteArray crlf;
    // Each line is 5 bytes, so the text ends at most 4 bytes past the wanted size.
    while (crlf.size() < large)
        crlf += "(x)\r\n";
    const QString windows = writeFile(QStringLiteral("windows.kicad_sym"), crlf);

    // Declared before the texts that use it, so it is destroyed after them.
    FileText::SharedPages shared;
    QString error;
    {
        // The inner scope ends the life of both texts, which is what lets their pages come back
        // before the next reads.
        FileText first;
        ASSERT_TRUE(first.read(big, &error, FileText::CarriageReturns::Drop, &shared));
        FileText second; // held at the same time: pages of its own
        ASSERT_TRUE(second.read(smaller, &error, FileText::CarriageReturns::Drop, &shared));
        EXPECT_NE(second.data(), first.data());
        // Compared only after the second read, so bytes written over the first text would show.
        EXPECT_EQ(QByteArray(first.data(), first.size()), QByteArray(large + 100000, 'b'));
        EXPECT_EQ(QByteArray(second.data(), second.size()), QByteArray(large, 's'));
    }
    // Both sets of pages come back; two texts held at once take one each.
    FileText again[2];
    const QString paths[2] = {smaller, windows};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(again[i].read(paths[i], &error, FileText::CarriageReturns::Drop, &shared));
    EXPECT_NE(again[0].data(), again[1].data());
    // Both texts are read before either is compared, for the same reason. The expected bytes come
    // from the general reader because one file has CRLF line ends.
    for (int i = 0; i < 2; ++i) {
        QByteArray expected;
        ASSERT_TRUE(SexprParser::readFile(paths[i], expected, &error));
        EXPECT_EQ(QByteArray(again[i].data(), again[i].size()), expected) << paths[i].toStdString();
    }
    // Dropped while both texts of the array still exist; a later read through the same object must
    // still work.
    shared.drop();
    FileText afterDrop;
    ASSERT_TRUE(afterDrop.read(big, &error, FileText::CarriageReturns::Drop, &shared));
    EXPECT_EQ(afterDrop.size(), large + 100000);
}

} // namespace
