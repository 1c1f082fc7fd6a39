// A text written as UTF-8 a piece at a time gives the same bytes as the whole text encoded at
// once, whatever falls on the seams between pieces.

#include "model/atomicwrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

const auto kMessage = [](SaveStep step, const QString& reason) {
    return QStringLiteral("step %1: %2").arg(int(step)).arg(reason);
};

TEST(SaveUtf8Atomically, PiecesJoinIntoTheWholeText)
{
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    const QString pair = QString::fromUtf8("\xF0\x9F\x94\x8C"); // one character, two UTF-16 units
    QString seams(3 * kPiece + 5, QLatin1Char('a'));
    seams.replace(kPiece - 1, 2, pair);     // straddles the first seam
    seams.replace(2 * kPiece - 2, 2, pair); // ends just before the second
    seams[3 * kPiece] = QChar(0x00B5);

    const struct
    {
        const char* what;
        QString text;
    } rows[] = {
        {"empty", QString()},
        {"short", QStringLiteral("(kicad_sch)\n")},
        {"surrogate pairs on and near the seams", seams},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("out.kicad_sch"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QString error;
        ASSERT_TRUE(saveUtf8Atomically(path, row.text, kMessage, &error)) << error.toStdString();
        EXPECT_EQ(readAll(path), row.text.toUtf8());
    }
}

TEST(SaveUtf8Atomically, AFailureNamesItsStepAndKeepsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("missing/out.kicad_sch"));
    QString error;
    EXPECT_FALSE(saveUtf8Atomically(path, QStringLiteral("text"), kMessage, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("step 0: "))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
