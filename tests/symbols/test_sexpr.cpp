/*
 * Parses S-expression text and checks the result in the three forms the parser offers: a tree of
 * SNode values, a token table read through SexprNode, and elements streamed to a callback. The
 * root of a tree is a list without a head that holds all top-level expressions, so tests reach the
 * first one as children[0]. A failed parse returns false with a message, and its root keeps the
 * expressions completed before the error. The tests go from tree building, escapes and errors to
 * limits, lookups, files and raw bytes.
 */
#include "symbols/sexprparser.h"
#include "symbols/snode.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed parse the test goes on with whatever tree was built.
SNode parseOk(const QString& text)
{
    SNode root;
    QString error;
    EXPECT_TRUE(SNode::parse(text, root, &error)) << error.toStdString();
    return root;
}

} // namespace

TEST(SexprParse, EmptyAndWhitespaceOnlyGiveEmptyRoot)
{
    // The last text consists of Unicode spaces alone (no-break, em, ideographic, next line), which
    // must not turn into an atom.
    for (const QString& text : {QString(), QStringLiteral(" \t\n\r\n"), QStringLiteral("\u00A0\u2003\u3000\u0085")}) {
        SNode root;
        root.children.append(SNode()); // must be reset
        QString error;
        EXPECT_TRUE(SNode::parse(text, root, &error));
        EXPECT_EQ(root.kind, SNode::List);
        EXPECT_TRUE(root.children.isEmpty());
    }
}

TEST(SexprParse, BuildsTreeOfListsAtomsAndStrings)
{
    // Four top-level nodes come out: two lists, an atom and a string. The head counts as a child,
    // so (b "c d" 1.27) has three, and () is a list with none.
    const SNode root = parseOk(QStringLiteral("(a (b \"c d\" 1.27) ()) (e)\natom\"str\""));
    ASSERT_EQ(root.children.size(), 4);
    const SNode& a = root.children[0];
    EXPECT_EQ(a.kind, SNode::List);
    // A list carries no text of its own; its name is the text of its first child, which head()
    // returns.
    EXPECT_TRUE(a.text.isEmpty());
    EXPECT_EQ(a.head(), "a");
    ASSERT_EQ(a.children.size(), 3);
    const SNode& b = a.children[1];
    ASSERT_EQ(b.children.size(), 3);
    EXPECT_EQ(b.children[1].kind, SNode::String);
    EXPECT_EQ(b.children[1].text, "c d");
    EXPECT_EQ(b.children[2].kind, SNode::Atom);
    EXPECT_EQ(b.children[2].text, "1.27");
    EXPECT_TRUE(a.children[2].children.isEmpty());
    EXPECT_EQ(root.children[1].head(), "e");
    // An atom directly followed by a string gives two nodes.
    EXPECT_EQ(root.children[2].kind, SNode::Atom);
    EXPECT_EQ(root.children[2].text, "atom");
    EXPECT_EQ(root.children[3].kind, SNode::String);
    EXPECT_EQ(root.children[3].text, "str");
}

TEST(SexprParse, StringEscapesAndAtomCharacters)
{
    struct Case
    {
        const char* input;
        int kind;
        const char* text;
    };
    // An unknown escape loses just its backslash, so \q gives q, and \x without a hex digit gives
    // x. Numeric escapes stop at their maximum length: \x4142 is "A" followed by "42", and \0612
    // is octal 061, "1", followed by "2". They stand for bytes, so \xc2\x85 together form the one
    // character U+0085.
    const Case cases[] = {
        {R"("a\qb")", SNode::String, "aqb"},
        {R"("say \"hi\"")", SNode::String, "say \"hi\""},
        {R"("back\\slash")", SNode::String, "back\\slash"},
        {R"("\n\r\t")", SNode::String, "\n\r\t"},
        {"\"line\\\nfeed\"", SNode::String, "line\nfeed"},
        {"\"two\nlines\"", SNode::String, "two\nlines"},
        {R"("")", SNode::String, ""},
        {R"(\n)", SNode::Atom, "\\n"}, // outside strings a backslash is ordinary
        {";comment", SNode::Atom, ";comment"},
        {"#hash", SNode::Atom, "#hash"},
        {"\"Ω µ\\é\"", SNode::String, "Ω µé"},
        // KiCad's byte escapes: one or two hex digits, up to three octal ones, C's letters.
        {R"("a\x1bb\x7")", SNode::String,
         "a\x1b"
         "b\x07"},
        {R"("\x41\x4142")", SNode::String, "AA42"},
        {R"("\xc2\x85")", SNode::String, "\u0085"},
        {R"("\xg")", SNode::String, "xg"},
        {R"("\101\0612\7")", SNode::String, "A12\x07"},
        {R"("\a\b\f\v")", SNode::String, "\a\b\f\v"},
        {"päd", SNode::Atom, "päd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const SNode root = parseOk(QString::fromUtf8(c.input));
        // A count of one also shows that no escape or line break split the token.
        ASSERT_EQ(root.children.size(), 1);
        EXPECT_EQ(root.children[0].kind, c.kind);
        EXPECT_EQ(root.children[0].text, QString::fromUtf8(c.text));
    }
}

TEST(SexprParse, UnicodeSpacesSeparateAtoms)
{
    const SNode root = parseOk(QStringLiteral("(a\u00A0b\u2003c\u3000d\u0085e)"));
    ASSERT_EQ(root.children.size(), 1);
    EXPECT_EQ(root.children[0].children.size(), 5);
}

TEST(SexprParse, ErrorsNameLineAndColumn)
{
    struct Case
    {
        QString input;
        QString message;
    };
    // An open list is reported without a position, an open string by its opening quote, however
    // far the text runs on. In "x\ty\r)" the tab takes one column and the lone carriage return
    // starts no new line, which puts the parenthesis at column 5.
    const Case cases[] = {
        {QStringLiteral("(a b"), QStringLiteral("unexpected EOF inside list")},
        {QStringLiteral("((a) (b"), QStringLiteral("unexpected EOF inside list")},
        {QStringLiteral(")"), QStringLiteral("unmatched ')' at line 1 col 1")},
        {QStringLiteral("(a b)\n  )"), QStringLiteral("unmatched ')' at line 2 col 3")},
        {QStringLiteral("(a \"open\n\n(more)\n"), QStringLiteral("unterminated string starting at line 1 col 4")},
        {QStringLiteral("\"ends in backslash\\"), QStringLiteral("unterminated string starting at line 1 col 1")},
        // Columns count UTF-16 code units: é is one, the emoji two.
        {QStringLiteral("é\U0001F600 )"), QStringLiteral("unmatched ')' at line 1 col 5")},
        {QStringLiteral("x\ty\r)"), QStringLiteral("unmatched ')' at line 1 col 5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        SNode root;
        QString error;
        EXPECT_FALSE(SNode::parse(c.input, root, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(SexprParse, FailureKeepsExpressionsCompletedBefore)
{
    SNode root;
    QString error;
    EXPECT_FALSE(SNode::parse(QStringLiteral("(one) (two) (three"), root, &error));
    // The unfinished third list is dropped as a whole, while the two closed before it remain.
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[1].head(), "two");
}

TEST(SexprParse, NestingDepthIsLimited)
{
    const int limit = SexprParser::MaxDepth;
    // At the limit the parse succeeds.
    QString deep = QString(limit, QLatin1Char('(')) + QString(limit, QLatin1Char(')'));
    SNode root;
    QString error;
    EXPECT_TRUE(SNode::parse(deep, root, &error)) << error.toStdString();

    // One more level fails with the position of the offending parenthesis, even when the
    // text goes on far deeper.
    const QString tooDeep = QStringLiteral("\n  ") + QString(200000, QLatin1Char('('));
    EXPECT_FALSE(SNode::parse(tooDeep, root, &error));
    EXPECT_EQ(error, QStringLiteral("nesting deeper than %1 levels at line 2 col %2").arg(limit).arg(limit + 3));
}

// An element past the token limit stops the parse where it is reached, naming where the element
// starts; elements up to the limit, before and after, are handed out.
TEST(SexprParse, StreamedElementsAreLimitedInTokens)
{
    // A list counts as one token and each atom as one, closing parentheses as none. So (a 1 2) and
    // (g 1 2) have 4 tokens each, and the b element has 2 for itself and its head plus 4 times 3
    // for its sublists: 14.
    const QByteArray text = "(lib (a 1 2) (b (c 1) (d 2) (e 3) (f 4))\n  (g 1 2))";
    // 0 means no limit, and 14 just lets the b element through. With 4, a is handed out, b fails
    // at its opening parenthesis in column 14, and g is not reached.
    const struct
    {
        qsizetype limit;
        QStringList heads; // of the elements handed out
        QString error;     // empty: the parse succeeds
    } cases[] = {
        {0, {"a", "b", "g"}, ""},
        {14, {"a", "b", "g"}, ""},
        {4, {"a"}, "element at line 1 col 14 is too large (more than 4 tokens)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        SexprParser parser(text.constData(), text.size());
        parser.setElementTokenLimit(c.limit);
        QStringList heads;
        bool found = false;
        QString error;
        // The callback copies the head's text out at once, so the comparison below does not depend
        // on the nodes after the parse.
        const bool ok = parser.parseStreaming(
            QLatin1StringView("lib"), [&](const SexprNode& node) { heads.append(node.at(0).text()); }, found, &error);
        EXPECT_EQ(ok, c.error.isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(heads, c.heads);
    }
}

TEST(SexprLookups, ChildHeadFindAndFindAll)
{
    // Children by index: 0 the head, 1 the atom x, 2 (pin 1), 3 the string "pin", 4 (pin 2), 5 the
    // list headed by a list, 6 the list with a quoted head.
    const SNode root = parseOk(QStringLiteral("(sym x (pin 1) \"pin\" (pin 2) ((pin)) (\"q\" 3))"));
    const SNode& sym = root.children[0];
    EXPECT_EQ(sym.child(1)->text, "x");
    // An index out of range, at either end, gives null instead of an access outside the list. An
    // atom has no children, so every index is out of range for it.
    EXPECT_EQ(sym.child(-1), nullptr);
    EXPECT_EQ(sym.child(sym.children.size()), nullptr);
    EXPECT_EQ(sym.child(1)->child(0), nullptr);

    // Of several matches find() returns the first, here (pin 1).
    const SNode* pin = sym.find("pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->child(1)->text, "1");
    const QList<const SNode*> pins = sym.findAll(u"pin");
    ASSERT_EQ(pins.size(), 2); // the string "pin" and the list headed by a list are skipped
    EXPECT_EQ(pins[1]->child(1)->text, "2");
    // Heads are compared with regard to case.
    EXPECT_EQ(sym.find("PIN"), nullptr);

    // A quoted head counts like an atom; a list head or no head gives empty.
    EXPECT_NE(sym.find("q"), nullptr);
    EXPECT_EQ(sym.children[5].head(), QString());
    EXPECT_EQ(parseOk("()").children[0].head(), QString());

    // Lookups on atoms and strings find nothing.
    EXPECT_EQ(sym.child(1)->find("x"), nullptr);
    EXPECT_TRUE(sym.child(3)->findAll("pin").isEmpty());
}

TEST(SexprLookups, HideAtom)
{
    struct Case
    {
        const char* input;
        bool hidden;
    };
    // What counts is an unquoted, lower-case atom directly in the list. The string "hide", the
    // nested list (hide yes) and the atom Hide do not.
    const Case cases[] = {
        {"(effects (font) hide)", true}, {"(effects \"hide\")", false}, {"(effects (hide yes))", false},
        {"(effects Hide)", false},       {"(effects)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const SNode root = parseOk(QString::fromUtf8(c.input));
        // Starts as the opposite of what is expected, so the test notices if the function leaves
        // it unset in either case. The argument is optional, as the last call shows.
        bool found = !c.hidden;
        EXPECT_EQ(hasHideAtom(root.children[0], &found), c.hidden);
        EXPECT_EQ(found, c.hidden);
        EXPECT_EQ(hasHideAtom(root.children[0]), c.hidden);
    }
}

TEST(SexprParseFile, CrLfMatchesLfAndMissingFileIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray lf = "(a\n  (b \"x\ny\"))\n  )";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QString messages[2];
    // The second file also begins with a UTF-8 byte order mark. If it were kept as text, the root
    // would not consist of the one list expected below.
    const QByteArray contents[2] = {lf, "\xEF\xBB\xBF" + crlf};
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents[i]);
        f.close();
        SNode root;
        EXPECT_FALSE(SNode::parseFile(path, root, &messages[i]));
        ASSERT_EQ(root.children.size(), 1);
        // The line break inside the string reads as a single "\n" from both files.
        EXPECT_EQ(root.children[0].children[1].children[1].text, "x\ny");
    }
    EXPECT_EQ(messages[0], "unmatched ')' at line 4 col 3");
    EXPECT_EQ(messages[1], messages[0]);

    // A file that cannot be opened leaves the root as it was, whereas a parse that starts clears
    // it first.
    SNode untouched;
    untouched.children.append(SNode());
    QString error;
    const QString missing = dir.filePath(QStringLiteral("nope.kicad_sym"));
    EXPECT_FALSE(SNode::parseFile(missing, untouched, &error));
    // Only the beginning is compared, because the reason after the colon comes from the system.
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open %1: ").arg(missing))) << error.toStdString();
    EXPECT_EQ(untouched.children.size(), 1);
}

TEST(SexprParse, RepeatedAtomsStayIndependentValues)
{
    // Equal atoms share storage inside the parser; editing one must not touch the others.
    SNode root = parseOk(QStringLiteral("(at 1.27 1.27)"));
    // Changes the first of two equal atoms; its neighbour must still read 1.27.
    root.children[0].children[1].text.append(QLatin1Char('0'));
    EXPECT_EQ(root.children[0].children[1].text, "1.270");
    EXPECT_EQ(root.children[0].children[2].text, "1.27");
}

// Every byte at every place in an atom long enough to be scanned in blocks: white space splits
// it, any other byte but a delimiter belongs to it, on either side of each block boundary.
TEST(SexprParse, EveryByteEndsOrContinuesALongAtom)
{
    constexpr int length = 40;
    // Zero and the three delimiters are left out; a parenthesis or quote would change the
    // structure of the text.
    for (int b = 1; b < 256; ++b) {
        if (b == '(' || b == ')' || b == '"')
            continue;
        // The range from tab to carriage return covers the bytes 9 to 13. The byte 0x85 alone is
        // no space here, although the character U+0085, two bytes in UTF-8, separates atoms.
        const bool space = b == ' ' || (b >= '\t' && b <= '\r');
        for (int at = 0; at < length; ++at) {
            QByteArray atom(length, 'x');
            atom[at] = char(b);
            const QByteArray text = "(" + atom + ")";
            SexprTokens tokens;
            QString error;
            ASSERT_TRUE(parseSexprTokens(text, tokens, &error)) << b << " at " << at;
            const SexprNode list = SexprNode(tokens, 0).at(0);
            // Compared as raw bytes, because a lone byte from 0x80 up is not valid UTF-8 and might
            // not survive a conversion to text.
            QList<QByteArray> got;
            for (const SexprNode element : list)
                got.append(element.bytes().toByteArray());
            // A space at place 5 leaves parts of 5 and 34 bytes. At place 0 or 39 one side is
            // empty and yields no atom, so a single part of 39 bytes is expected.
            QList<QByteArray> expected;
            if (!space)
                expected = {atom};
            else
                for (const QByteArray& part : {atom.left(at), atom.mid(at + 1)})
                    if (!part.isEmpty())
                        expected.append(part);
            ASSERT_EQ(got, expected) << "byte " << b << " at " << at;
        }
    }
}
