/*
 * Drives the JSON loader of ClassToSymbol and its lookups in both directions, from class to symbol
 * and from symbol to classes. The map is reached through static calls, so its content outlives a
 * test; the fixture empties it before and after by loading a path that does not exist. A test
 * writes JSON into its own temporary folder or fills the map by hand, then checks the map, the
 * error text or the captured Qt log. The tests that expect an empty map after a load put a mapping
 * in first, so the emptiness is the loader's doing.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "model/classtosymbol.h"

namespace {

class ClassToSymbolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A failed load leaves the map empty, so naming an absent file is the way to reset it. No
        // test may create "none.json", or this would load it instead.
        ClassToSymbol::loadFile(dir.filePath(QStringLiteral("none.json")), nullptr);
    }
    void TearDown() override { ClassToSymbol::loadFile(dir.filePath(QStringLiteral("none.json")), nullptr); }

    // Returns the full path, which the tests need again because the loader puts it into its
    // messages. A second call with the same name overwrites the first file.
    QString write(const QByteArray& content, const QString& name = QStringLiteral("map.json"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The local QFile closes as it goes out of scope, which flushes the content before the
        // caller loads the path.
        return path;
    }

    QTemporaryDir dir;
};

// Collects the Qt messages logged while it is alive.
class MessageCatcher
{
public:
    MessageCatcher() { previous = qInstallMessageHandler(&MessageCatcher::handle); }
    ~MessageCatcher() { qInstallMessageHandler(previous); }
    // Static because a Qt message handler is a plain function without an object to write to. The
    // list outlives the catcher and is not emptied by it, so a test clears it first.
    static inline QStringList messages;

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }
    // The handler found at construction, put back by the destructor; catchers must therefore end
    // in the reverse order of their creation.
    QtMessageHandler previous;
};

TEST_F(ClassToSymbolTest, LoadsStringMembersSkipsCommentsAndWarnsOnOtherTypes)
{
    const QString path = write(R"({
        "_comments": ["free text", 3],
        "resistor": "Device:R",
        "capacitor": 12,
        "led": "",
        "Resistor": "Other:R"
    })");
    // Starts with text so that the check below proves a successful load clears an old error.
    QString error = QStringLiteral("stale");
    MessageCatcher::messages.clear();
    {
        // The inner scope puts the old handler back before the checks run, so only what the load
        // logs is collected.
        MessageCatcher catcher;
        ASSERT_TRUE(ClassToSymbol::loadFile(path, &error));
    }
    EXPECT_TRUE(error.isEmpty());
    // Comparing the whole list also proves that "_comments", an array, is skipped without a
    // warning.
    EXPECT_EQ(MessageCatcher::messages,
              QStringList{QStringLiteral("ClassToSymbol: skipping non-string value for key "
                                         "'capacitor' in %1")
                              .arg(path)});

    const QMap<QString, QString> map = ClassToSymbol::mappings();
    // Five members less the comment and the number leave "resistor", "Resistor" and "led".
    EXPECT_EQ(map.size(), 3);
    EXPECT_FALSE(map.contains(QStringLiteral("_comments")));
    EXPECT_FALSE(map.contains(QStringLiteral("capacitor")));
    // Keys are exact: no case folding in either direction.
    EXPECT_EQ(ClassToSymbol::symbolForClass(QStringLiteral("resistor")), QStringLiteral("Device:R"));
    EXPECT_EQ(ClassToSymbol::symbolForClass(QStringLiteral("Resistor")), QStringLiteral("Other:R"));
    EXPECT_EQ(ClassToSymbol::symbolForClass(QStringLiteral(" resistor")), QString());
    // An empty value is stored but never found by an empty lib id.
    EXPECT_TRUE(map.contains(QStringLiteral("led")));
    EXPECT_TRUE(ClassToSymbol::classesForSymbol(QString()).isEmpty());
}

TEST_F(ClassToSymbolTest, EmptyObjectLoadsNothingAndSucceeds)
{
    // Without this entry a load that merged into the old map would pass as well; a successful load
    // has to replace it.
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    QString error;
    EXPECT_TRUE(ClassToSymbol::loadFile(write("{\"_comments\": \"x\", \"ic\": null}"), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(ClassToSymbol::mappings().isEmpty());
}

TEST_F(ClassToSymbolTest, FailuresReportTheirReasonAndLeaveTheMapEmpty)
{
    enum Kind { Missing, NotObject, Parse };
    const struct
    {
        const char* name;
        QByteArray content;
        Kind kind;
    } cases[] = {
        {"missing", QByteArray(), Missing},
        {"array", "[\"resistor\", \"Device:R\"]", NotObject},
        {"string", "\"Device:R\"", Parse},
        {"truncated", "{\"resistor\": \"Device:R\"", Parse},
        {"empty", "", Parse},
        {"garbage", "\xff\xfe{", Parse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round, because the failed load of the round before has emptied the
        // map.
        ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
        // The Missing case writes nothing and ignores its content; the others get a file each,
        // such as "array.json".
        const QString path = c.kind == Missing
            ? dir.filePath(QStringLiteral("absent.json"))
            : write(c.content, QString::fromLatin1(c.name) + QStringLiteral(".json"));
        QString error;
        EXPECT_FALSE(ClassToSymbol::loadFile(path, &error));
        EXPECT_TRUE(ClassToSymbol::mappings().isEmpty());
        // An array parses and is turned down by the object check, while a bare string already
        // counts as a parse error.
        switch (c.kind) {
        case Missing:
            EXPECT_EQ(error, QStringLiteral("config file does not exist: ") + path);
            break;
        case NotObject:
            EXPECT_EQ(error, path + QStringLiteral(": top-level JSON value must be an object"));
            break;
        case Parse:
            EXPECT_TRUE(error.startsWith(path + QStringLiteral(": parse error at offset "))) << error.toStdString();
            break;
        }
    }
    // A null error pointer is allowed.
    EXPECT_FALSE(ClassToSymbol::loadFile(dir.filePath(QStringLiteral("absent.json")), nullptr));
}

TEST_F(ClassToSymbolTest, ParseErrorNamesTheOffset)
{
    const QString path = write("{\"a\": \"b\",, }");
    QString error;
    ASSERT_FALSE(ClassToSymbol::loadFile(path, &error));
    // Counting from 0, the second comma is at 10, so the reported offset 11 lies just past it.
    EXPECT_EQ(error, path + QStringLiteral(": parse error at offset 11: unterminated object"));
}

TEST_F(ClassToSymbolTest, UnreadableFileIsReported)
{
    // A folder exists but cannot be opened as a file.
    const QString path = dir.filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    QString error;
    EXPECT_FALSE(ClassToSymbol::loadFile(path, &error));
    // Only the start is compared, as the reason after it comes from the system and can differ
    // between platforms.
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open %1: ").arg(path))) << error.toStdString();
}

TEST_F(ClassToSymbolTest, ReverseLookupListsEveryClassInOrder)
{
    ClassToSymbol::setSymbolForClass(QStringLiteral("opamp"), QStringLiteral("Amp:LM358"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("Amp:LM358"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    // An empty class name is ignored: four calls leave three entries, and the reverse lookup does
    // not list it.
    ClassToSymbol::setSymbolForClass(QString(), QStringLiteral("Amp:LM358"));
    // Sorted by class name and not by insertion, for "opamp" was set before "ic".
    EXPECT_EQ(ClassToSymbol::classesForSymbol(QStringLiteral("Amp:LM358")),
              (QStringList{QStringLiteral("ic"), QStringLiteral("opamp")}));
    EXPECT_TRUE(ClassToSymbol::classesForSymbol(QStringLiteral("amp:lm358")).isEmpty());
    EXPECT_EQ(ClassToSymbol::mappings().size(), 3);

    // Setting a class again replaces its symbol, so "ic" has to vanish from the list of its former
    // one.
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("Other:U"));
    EXPECT_EQ(ClassToSymbol::classesForSymbol(QStringLiteral("Amp:LM358")), QStringList{QStringLiteral("opamp")});
}

} // namespace
