#include "symbols/sexprparser.h"
#include "symbols/sexprtree.h"
#include "symbols/snode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Where the two trees first differ, as a path of element indices; empty when they are equal.
QString firstDifference(const SNode& expected, const SNode& actual, const QString& path = QStringLiteral("root"))
{
    if (expected.kind != actual.kind)
        return path + QStringLiteral(": kind %1 vs %2").arg(expected.kind).arg(actual.kind);
    if (expected.text != actual.text)
        return path + QStringLiteral(": \"%1\" vs \"%2\"").arg(expected.text, actual.text);
    if (expected.children.size() != actual.children.size())
        return path + QStringLiteral(": %1 vs %2 elements").arg(expected.children.size()).arg(actual.children.size());
    for (qsizetype i = 0; i < expected.children.size(); ++i) {
        const QString d =
            firstDifference(expected.children.at(i), actual.children.at(i), path + QStringLiteral(" > %1").arg(i));
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

} // namespace

// The compact tree holds exactly what the node tree holds, and fails exactly where and as it
// does: texts with escapes, Unicode spaces and atoms, top-level atoms and strings, empty lists,
// and every fault of the syntax.
TEST(SexprTree, SameTreeAndMessagesAsNodes)
{
    const int limit = SexprParser::MaxDepth;
    const QByteArray cases[] = {
        "",
        " \t\n",
        "(a (b \"c d\" 1.27) ()) (e)\natom\"str\"",
        R"((s "a\qb" "say \"hi\"" "back\\slash" "\n\r\t" "" \n ;c #h))",
        "(\"Ω µ\\é\" päd (x\xC2\xA0y\xE2\x80\x83z))",
        "top \"level\" (list) ()",
        "((a) (b (c (d (e)))))",
        "(a b",
        "((a) (b",
        ")",
        "(a b)\n  )",
        "(a \"open\n\n(more)\n",
        "\"ends in backslash\\",
        "(a (b)) )",
        QByteArray(limit, '(') + QByteArray(limit, ')'),
        "\n  " + QByteArray(limit + 1, '('),
        "(k \n" + QByteArray(limit, '('),
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.left(60).toStdString());
        SNode nodes;
        QString nodesError;
        const bool nodesOk = SNode::parseUtf8(text, nodes, &nodesError);
        SexprTree tree;
        QString treeError;
        EXPECT_EQ(SexprTree::parseUtf8(text, tree, &treeError), nodesOk);
        EXPECT_EQ(treeError, nodesError);
        if (nodesOk)
            EXPECT_EQ(firstDifference(nodes, tree.root().toSNode()), QString());
    }
}

// Real files, as KiCad writes them: every demo schematic and a few installed libraries.
TEST(SexprTree, SameTreeAsNodesOnKicadFiles)
{
    QStringList paths;
    for (QDirIterator it(QStringLiteral("/usr/share/kicad/demos"), {QStringLiteral("*.kicad_sch")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        paths.append(it.next());
    for (const char* library : {"Device", "power", "Connector_Generic", "MCU_ST_STM32F4"}) {
        const QString path = QStringLiteral("/usr/share/kicad/symbols/%1.kicad_sym").arg(QLatin1String(library));
        if (QFile::exists(path))
            paths.append(path);
    }
    if (paths.isEmpty())
        GTEST_SKIP() << "KiCad's demos and symbols are not installed";
    for (const QString& path : std::as_const(paths)) {
        SCOPED_TRACE(path.toStdString());
        SNode nodes;
        QString error;
        ASSERT_TRUE(SNode::parseFile(path, nodes, &error)) << error.toStdString();
        SexprTree tree;
        ASSERT_TRUE(SexprTree::parseFile(path, tree, &error)) << error.toStdString();
        EXPECT_EQ(firstDifference(nodes, tree.root().toSNode()), QString());
    }
    SexprTree tree;
    QString error;
    EXPECT_FALSE(SexprTree::parseFile(QStringLiteral("/nonexistent/x.kicad_sch"), tree, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open /nonexistent/x.kicad_sch"))) << error.toStdString();
}

TEST(SexprTree, LookupsAnswerAsNodesDo)
{
    SexprTree tree;
    QString error;
    ASSERT_TRUE(SexprTree::parseUtf8("(sym x (pin 1) \"pin\" (pin 2) ((pin)) (\"q\" 3) hide \"hide\")", tree, &error));
    const SexprRef sym = tree.root().child(0);
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym.head(), "sym");
    EXPECT_TRUE(sym.headIs("sym"));
    EXPECT_EQ(sym.size(), 9);
    EXPECT_EQ(sym.child(1).text(), "x");
    EXPECT_FALSE(sym.child(9));
    EXPECT_FALSE(sym.child(-1));
    EXPECT_FALSE(sym.child(1).child(0)); // an atom has no elements
    const SexprRef pin = sym.find("pin");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->child(1).text(), "1");
    const QList<SexprRef> pins = sym.findAll("pin");
    ASSERT_EQ(pins.size(), 2);
    EXPECT_EQ(pins.at(1).child(1).text(), "2");
    // A list headed by a list has no head; a string head counts.
    EXPECT_EQ(sym.child(5).head(), QString());
    EXPECT_TRUE(sym.find("q"));
    EXPECT_FALSE(sym.find("nothing"));
    EXPECT_FALSE(sym.find("x")); // an atom is no list
    EXPECT_FALSE(SexprRef().find("pin"));
    EXPECT_EQ(SexprRef().size(), 0);
    int heads = 0;
    for (const SexprRef c : sym.children())
        heads += c.isList() ? 1 : 0;
    EXPECT_EQ(heads, 4);
}

// A visitor of the parse sees every element of every top-level list once, in the file's order,
// with its list's place among the top-level expressions (top-level atoms count), each element
// whole, decoded texts included; top-level atoms and strings are not elements of a list.
TEST(SexprTree, AVisitorSeesEachElementOfTheTopLevelListsAsRead)
{
    const QByteArray text = "atom (first a (b \"c\\nd\") ()) \"s\" (second (x 1) y)";
    QStringList seen;
    const auto visit = [&seen](uint32_t topLevel, const SexprNode& element) {
        QString shown;
        if (element.isList()) {
            QStringList parts;
            for (const SexprNode part : element)
                parts.append(part.isList() ? QStringLiteral("(%1)").arg(part.size()) : part.text());
            shown = QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
        } else {
            shown = element.text();
        }
        seen.append(QStringLiteral("%1:%2").arg(topLevel).arg(shown));
    };
    SexprTree tree;
    QString error;
    ASSERT_TRUE(SexprTree::parseUtf8(text, tree, &error, visit)) << error.toStdString();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("1:first"), QStringLiteral("1:a"), QStringLiteral("1:(b c\nd)"),
                           QStringLiteral("1:()"), QStringLiteral("3:second"), QStringLiteral("3:(x 1)"),
                           QStringLiteral("3:y")}));

    // A text that fails to parse fails as it does without a visitor.
    QString plain, visited;
    SexprTree a, b;
    EXPECT_FALSE(SexprTree::parseUtf8("(x (y 1) (z", a, &plain));
    EXPECT_FALSE(SexprTree::parseUtf8("(x (y 1) (z", b, &visited, visit));
    EXPECT_EQ(plain, visited);
}
