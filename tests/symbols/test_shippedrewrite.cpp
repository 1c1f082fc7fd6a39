// Every symbol of the Device library shipped beside the executable goes through the real
// "kelvora --rewrite-symbol" and comes back with the same pins and fields.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_workspace.h"
#include "symbols/symbolreader.h"

namespace {

// Both paths lie in the build's output folder, so the test runs the built program against the
// library copy beside it.
const QString kExecutable = QStringLiteral(KELVORA_BIN_DIR "/kelvora");
const QString kDeviceLibrary = QStringLiteral(KELVORA_BIN_DIR "/config/symbols/Device.kicad_sym");

// The name comes without the library prefix, and the text runs from the opening to the closing
// parenthesis, both included.
struct SymbolText
{
    QString name;
    QByteArray text;
};

// The top-level "(symbol ...)" lists of a library file, as written, in file order.
QList<SymbolText> topLevelSymbols(const QByteArray& library)
{
    QList<SymbolText> out;
    // Counts the lists open outside strings. The enclosing library list is depth 1, so its direct
    // items open at depth 2; symbols nested inside a symbol open at 3 and are not taken
    // separately.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < library.size(); ++i) {
        const char c = library.at(i);
        // Parentheses inside a string must not change the depth. A backslash strips the next
        // character of its meaning, so an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '(') {
            if (++depth == 2)
                start = i;
        } else if (c == ')') {
            // The depth is compared before it is lowered, so 2 means that this parenthesis closes
            // a direct item of the library.
            if (depth-- == 2 && start >= 0) {
                const QByteArray item = library.mid(start, i - start + 1);
                const QByteArray head = item.mid(1).trimmed();
                if (head.startsWith("symbol")) {
                    // The first quoted string is the name: for (symbol "R" ...) the two indices
                    // are the quotes around R, and the slice between them is one character long.
                    const qsizetype open = item.indexOf('"');
                    const qsizetype close = item.indexOf('"', open + 1);
                    out.append({QString::fromUtf8(item.mid(open + 1, close - open - 1)), item});
                }
                start = -1;
            }
        }
    }
    return out;
}

} // namespace

TEST(ShippedDeviceRewrite, EverySymbolRewritesCleanlyThroughTheExecutable)
{
    ASSERT_TRUE(QFileInfo(kExecutable).isExecutable()) << "build the kelvora executable first";
    const QByteArray library = readAll(kDeviceLibrary);
    ASSERT_FALSE(library.isEmpty()) << kDeviceLibrary.toStdString();
    SymbolMap shipped;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(kDeviceLibrary, shipped, &error)) << error.toStdString();

    const QList<SymbolText> symbols = topLevelSymbols(library);
    QStringList names;
    for (const SymbolText& s : symbols)
        names.append(QStringLiteral("Device:") + s.name);
    // The map lists its keys in ascending order, so the names need sorting before the comparison.
    // Equality then shows that the text scan and the parser found the same symbols, with no
    // duplicates.
    names.sort();
    ASSERT_EQ(names, shipped.keys());
    // The symbols the program itself names must be among them.
    for (const char* id :
         {"R", "C", "L", "D", "LED", "Q_NPN_BCE", "Q_PNP_BCE", "Q_NMOS_GSD", "Q_PMOS_GSD", "GND", "Vpwr"})
        EXPECT_TRUE(names.contains(QStringLiteral("Device:") + QString::fromLatin1(id))) << id;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const SymbolText& s : symbols) {
        SCOPED_TRACE(s.name.toStdString());
        // Each symbol has its own input and output file, so no run can pick up the result of an
        // earlier one.
        const QString in = dir.filePath(s.name + QStringLiteral(".kicad_sym"));
        const QString out = dir.filePath(s.name + QStringLiteral(".out.kicad_sym"));
        // A symbol alone is not a library file, so it is wrapped in a library list with a minimal
        // header.
        ASSERT_TRUE(writeAll(in,
                             QByteArray("(kicad_symbol_lib (version 20231120) (generator \"kelvora\")\n") + s.text +
                                 QByteArray("\n)\n")));
        QProcess process;
        process.start(kExecutable, {QStringLiteral("--rewrite-symbol"), in, out});
        // The limit is 60 seconds for each symbol. The wait also returns false if the program
        // never started.
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        // An exit code means something only after a normal exit, so the exit status is checked as
        // well.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << stdOut.toStdString() << stdErr.toStdString();
        EXPECT_TRUE(stdOut.startsWith(QStringLiteral("rewrite OK: %1 -> %2\n").arg(in, out))) << stdOut.toStdString();

        // Fresh for each symbol, so a size of 1 means that the output holds exactly the symbol
        // that went in.
        SymbolMap rewritten;
        ASSERT_TRUE(parseSymbolLibraryFile(out, rewritten, &error)) << error.toStdString();
        ASSERT_EQ(rewritten.size(), 1);
        const SymbolDef& before = shipped.value(QStringLiteral("Device:") + s.name);
        const SymbolDef& after = rewritten.first();
        EXPECT_EQ(after.name, s.name);
        EXPECT_EQ(after.power, before.power);
        ASSERT_EQ(after.pins.size(), before.pins.size());
        // Pins are compared by index, so their order must survive the rewrite too.
        for (qsizetype i = 0; i < before.pins.size(); ++i) {
            EXPECT_EQ(after.pins[i].number, before.pins[i].number);
            EXPECT_EQ(after.pins[i].name, before.pins[i].name);
            EXPECT_DOUBLE_EQ(after.pins[i].x, before.pins[i].x);
            EXPECT_DOUBLE_EQ(after.pins[i].y, before.pins[i].y);
            EXPECT_EQ(after.pins[i].angle, before.pins[i].angle);
            EXPECT_EQ(after.pins[i].electricalType, before.pins[i].electricalType);
        }
        // Only the text of these fields is compared, not their placement or visibility.
        for (const char* field : {"Reference", "Value"}) {
            EXPECT_EQ(after.properties.value(QString::fromLatin1(field)).value,
                      before.properties.value(QString::fromLatin1(field)).value)
                << field;
        }
    }
}
