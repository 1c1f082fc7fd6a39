// A library's text read into pages of its own must be the text the general reader gives, with
// the same failures.
#include "symbols/filetext.h"
#include "symbols/sexprparser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FileText, ReadsAsTheGeneralReaderDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* name;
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
            QFile f(path);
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
        if (expectedOk) {
            EXPECT_EQ(QByteArray(text.data(), text.size()), expected) << c.name;
        }
    }
}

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
    EXPECT_FALSE(text.read(dir.filePath(QStringLiteral("gone.kicad_sym")), &error));
    EXPECT_EQ(text.size(), 0);
}

} // namespace
