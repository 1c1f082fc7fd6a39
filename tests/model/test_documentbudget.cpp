// What one opened document may hold: each limit refused by both netlist readers, with the whole
// count and the limit in the message, nothing of the document kept, and one budget shared by the
// sheets of a project.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "model/documentbudget.h"
#include "model/netlistload.h"
#include "model/netlistsaxreader.h"
#include "model/project.h"

namespace {

using Kind = DocumentBudget::Kind;

// `count` copies of `element`, comma-separated.
QByteArray repeated(const QByteArray& element, qint64 count)
{
    QByteArray out;
    out.reserve((element.size() + 1) * count);
    for (qint64 i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += element;
    }
    return out;
}

// A document of `count` of one element past nothing else, and the same with a root member given
// twice, which the one-pass reader leaves to the tree reader.
struct Shape
{
    const char* what;
    Kind kind;
    std::function<QByteArray(qint64)> document;
};

const Shape kShapes[] = {
    {"components", Kind::Components, [](qint64 n) { return "\"components\": [" + repeated("{}", n) + "]"; }},
    {"pins", Kind::Pins, [](qint64 n) { return "\"components\": [{\"pins\": [" + repeated("{}", n) + "]}]"; }},
    {"nets", Kind::Nets, [](qint64 n) { return "\"nets\": [" + repeated("{}", n) + "]"; }},
    {"wire points", Kind::WirePoints,
     [](qint64 n) { return "\"nets\": [{\"segments\": [[" + repeated("[0,0]", n) + "]]}]"; }},
    {"text annotations", Kind::Texts, [](qint64 n) { return "\"text_annotations\": [" + repeated("{}", n) + "]"; }},
    {"BOM entries", Kind::BomEntries,
     [](qint64 n) {
         QByteArray entries;
         for (qint64 i = 0; i < n; ++i)
             entries += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\": {}";
         return "\"bom_meta\": {" + entries + "}";
     }},
    {"listed values", Kind::Values,
     [](qint64 n) { return "\"components\": [{\"ocr_candidates\": [" + repeated("\"a\"", n) + "]}]"; }},
};

QByteArray streamed(const QByteArray& members)
{
    return "{" + members + "}";
}

QByteArray byTree(const QByteArray& members)
{
    return "{\"project_state\": {}, \"project_state\": {}, " + members + "}";
}

// Small limits, in the order of DocumentBudget::Kind, so that each is passed quickly.
const DocumentBudget::Limits kSmall = {10, 20, 10, 40, 10, 10, 40};

TEST(DocumentBudget, EachLimitIsRefusedByBothReadersWithTheWholeCount)
{
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.what);
        const qint64 limit = kSmall[size_t(shape.kind)];
        const qint64 count = 3 * limit;
        const QString expected =
            QStringLiteral("%1 %2; at most %3 can be opened").arg(count).arg(QLatin1String(shape.what)).arg(limit);

        Project project;
        NetlistFileExtras extras;
        DocumentBudget budget(kSmall);
        EXPECT_EQ(readNetlistStreaming(streamed(shape.document(count)), project, extras, budget),
                  StreamedRead::TooLarge);
        EXPECT_EQ(budget.errorString(), expected);
        EXPECT_TRUE(project.components.isEmpty() && project.nets.isEmpty() && project.textAnnotations.isEmpty());

        for (const QByteArray& json : {streamed(shape.document(count)), byTree(shape.document(count))}) {
            Project loaded;
            DocumentBudget loadBudget(kSmall);
            QString error;
            EXPECT_FALSE(loadNetlistJsonBytes(json, QByteArray(), QStringLiteral("big"), loaded, loadBudget, &error));
            EXPECT_EQ(error, QStringLiteral("Too large to open 'big': ") + expected);
            EXPECT_TRUE(loaded.components.isEmpty() && loaded.nets.isEmpty());
        }

        // At the limit both readers read the document.
        for (const QByteArray& json : {streamed(shape.document(limit)), byTree(shape.document(limit))}) {
            Project loaded;
            DocumentBudget loadBudget(kSmall);
            QString error;
            EXPECT_TRUE(loadNetlistJsonBytes(json, QByteArray(), QStringLiteral("big"), loaded, loadBudget, &error))
                << error.toStdString();
        }
    }
}

// Each limit alone fits in memory, but not all of them at once: what the whole document would
// take is a limit of its own, named with every count.
TEST(DocumentBudget, EveryLimitAtOnceIsTooMuch)
{
    DocumentBudget budget;
    EXPECT_TRUE(budget.charge(Kind::Components, DocumentBudget::kMaxComponents));
    EXPECT_TRUE(budget.charge(Kind::Pins, DocumentBudget::kMaxPins));
    EXPECT_FALSE(budget.charge(Kind::Nets, DocumentBudget::kMaxNets));
    EXPECT_EQ(budget.errorString(),
              QStringLiteral("100,000 components, 1,000,000 pins and 500,000 nets would take "
                             "about 1,758 MiB; at most 1,024 MiB can be opened"));

    // A saved BOM of as many two-pin parts as one BOM file may place opens again.
    DocumentBudget bom;
    EXPECT_TRUE(bom.charge(Kind::Components, 100'000));
    EXPECT_TRUE(bom.charge(Kind::Pins, 200'000));
    EXPECT_TRUE(bom.charge(Kind::Nets, 100'001));
    EXPECT_TRUE(bom.charge(Kind::Values, 200'000));
    EXPECT_TRUE(bom.charge(Kind::BomEntries, 100'000));
    EXPECT_TRUE(bom.errorString().isEmpty());
}

// The real limits: a netlist file one component past them is refused as it streams in, with the
// count in thousands; the sheets of one project share one budget.
TEST(DocumentBudget, NetlistFilesAndTheSheetsOfAProject)
{
    const qint64 limit = DocumentBudget::kMaxComponents;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.netlist.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(streamed(kShapes[0].document(limit + 1)));
    file.close();
    Project fromFile;
    QString error;
    EXPECT_FALSE(loadNetlistJson(path, fromFile, &error));
    EXPECT_EQ(error,
              QStringLiteral("Too large to open '%1': 100,001 components; at most 100,000 can be opened").arg(path));
    EXPECT_TRUE(fromFile.components.isEmpty());

    const QByteArray half = streamed(kShapes[0].document(limit / 2));
    DocumentBudget budget;
    for (int sheet = 0; sheet < 2; ++sheet) {
        Project loaded;
        ASSERT_TRUE(loadNetlistJsonBytes(half, QByteArray(), QStringLiteral("sheet"), loaded, budget, &error))
            << error.toStdString();
        EXPECT_EQ(loaded.components.size(), limit / 2);
    }
    Project third;
    EXPECT_FALSE(loadNetlistJsonBytes(byTree(kShapes[0].document(1)), QByteArray(), QStringLiteral("third"), third,
                                      budget, &error));
    EXPECT_EQ(error, QStringLiteral("Too large to open 'third': 100,001 components; at most 100,000 can be opened"));
}

} // namespace
