// The ".epw" reader: the text format and files, plain and zipped.
#include "fetch/epwfile.h"
#include "helpers_fetch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fetchtest;

TEST(EpwFormat, ReadsThePartIdAndTheKnownKeys)
{
    QString error;
    const std::optional<EpwRecord> r = parseEpw(QStringLiteral(" 000123 \r\n"
                                                               "mpn= LM358 \n"
                                                               "MPN=ignored\n"
                                                               "\n"
                                                               "=no key\n"
                                                               "no equals sign\n"
                                                               " mna =Texas=Instruments\r\n"
                                                               "pna=first\npna=second\n"
                                                               "other=x\nsource=cse\n"),
                                                &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->partId, QStringLiteral("000123"));
    EXPECT_EQ(r->mpn, QStringLiteral(" LM358 "));
    EXPECT_EQ(r->mna, QStringLiteral("Texas=Instruments"));
    EXPECT_EQ(r->pna, QStringLiteral("second"));
    EXPECT_EQ(r->source, QStringLiteral("cse"));
    EXPECT_EQ(r->w, QString());
}

TEST(EpwFormat, RejectsABadFirstLineWithItsText)
{
    const struct
    {
        QString text;
        QString error;
    } cases[] = {
        {QString(), QStringLiteral("EPW file is empty")},
        {QStringLiteral("0\nmpn=x"), QStringLiteral("EPW partID '0' out of u32 range")},
        {QStringLiteral("4294967296"), QStringLiteral("EPW partID '4294967296' out of u32 range")},
        {QStringLiteral("99999999999999999999999"),
         QStringLiteral("EPW partID '99999999999999999999999' out of u32 range")},
        {QStringLiteral("12a"), QStringLiteral("EPW line 1 is not a numeric partID (got '12a')")},
        {QStringLiteral("   \nmpn=x"), QStringLiteral("EPW line 1 is not a numeric partID (got '')")},
        {QStringLiteral("-5"), QStringLiteral("EPW line 1 is not a numeric partID (got '-5')")},
        {QString(100, QLatin1Char('z')),
         QStringLiteral("EPW line 1 is not a numeric partID (got '%1')").arg(QString(64, QLatin1Char('z')))},
        {QStringLiteral("12\r34"), QStringLiteral("EPW line 1 is not a numeric partID (got '12\r34')")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(parseEpw(c.text, &error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(parseEpw(QStringLiteral("4294967295"))->partId, QStringLiteral("4294967295"));
}

TEST(EpwFile, ReadsPlainAndZippedFilesAndReportsWhatIsWrong)
{
    QTemporaryDir dir;
    const QByteArray text = "5551212\nmpn=NE555\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString error; // empty: reads part id 5551212
    } cases[] = {
        {"plain.epw", text, QString()},
        {"stored.zip", makeZip({{QStringLiteral("dl/part.EPW"), text, false}}), QString()},
        {"deflated.zip", makeZip({{QStringLiteral("readme.txt"), "x", true}, {QStringLiteral("p.epw"), text, true}}),
         QString()},
        {"trailing.zip", makeZip({{QStringLiteral("p.epw"), text, false}}) + "\n\n", QString()},
        {"noentry.zip", makeZip({{QStringLiteral("p.txt"), text, false}}),
         QStringLiteral("EPW .zip flavour: no .epw entry inside archive")},
        {"emptyentry.zip", makeZip({{QStringLiteral("p.epw"), QByteArray(), false}}),
         QStringLiteral("EPW .zip extract failed for p.epw: ")},
        {"broken.zip", "PK\x03\x04 not really", QStringLiteral("EPW .zip flavour: archive unreadable")},
        {"empty.epw", QByteArray(), QStringLiteral("EPW file is empty: %1")},
        {"bad.epw", "abc\n", QStringLiteral("EPW line 1 is not a numeric partID (got 'abc')")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        QString error;
        const std::optional<EpwRecord> r = loadEpwFile(path, &error);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(r) << error.toStdString();
            EXPECT_EQ(r->partId, QStringLiteral("5551212"));
            EXPECT_EQ(r->mpn, QStringLiteral("NE555"));
        } else {
            EXPECT_FALSE(r);
            EXPECT_EQ(error, c.error.contains(QLatin1String("%1")) ? c.error.arg(path) : c.error + QString())
                << error.toStdString();
        }
    }
}

TEST(EpwFile, MissingFoldersAndPipesFailWithoutBlocking)
{
    QTemporaryDir dir;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("gone.epw"));
    EXPECT_FALSE(loadEpwFile(missing, &error));
    EXPECT_EQ(error, QStringLiteral("EPW file does not exist: %1").arg(missing));

    EXPECT_FALSE(loadEpwFile(dir.path(), &error));
    EXPECT_EQ(error, QStringLiteral("EPW file is not a regular file: %1").arg(dir.path()));

    // Reading a pipe with no writer would wait for ever.
    const QString fifo = dir.filePath(QStringLiteral("pipe.epw"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(loadEpwFile(fifo, &error));
    EXPECT_EQ(error, QStringLiteral("EPW file is not a regular file: %1").arg(fifo));
}
