// The symbol files (.asy) standing beside an LTspice drawing: LTspice takes a part's pins from the
// file in the drawing's folder, so the reader does too, and guesses only where no file tells;
// what stands there under a symbol's name but is no file to read is named and left alone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "helpers_formats.h"
#include "io/ltspiceascimporter.h"
#include "io/ltspicesymbolfile.h"
#include "model/project.h"

namespace {

// A three-pin amplifier whose PIN lines are not in SpiceOrder, and whose file name is in
// another letter case than the drawing's SYMBOL name.
const char* const kAmplifier = "Version 4\n"
                               "SymbolType CELL\n"
                               "LINE Normal -32 -32 32 0\n"
                               "WINDOW 0 16 -32 Left 2\n"
                               "SYMATTR Value MYAMP1\n"
                               "SYMATTR Prefix X\n"
                               "SYMATTR Description an amplifier of our own\n"
                               "PIN -32 -16 NONE 0\n"
                               "PINATTR PinName In+\n"
                               "PINATTR SpiceOrder 2\n"
                               "PIN -32 16 NONE 0\n"
                               "PINATTR PinName In-\n"
                               "PINATTR SpiceOrder 1\n"
                               "PIN 32 0 NONE 0\n"
                               "PINATTR PinName Out\n"
                               "PINATTR SpiceOrder 3\n";

struct Pin
{
    QString number;
    QString name;
    QPointF at; // LTspice units
    QString net;
};

QList<Pin> pinsOf(const Component& c)
{
    QList<Pin> pins;
    for (const ComponentPin& pin : c.pins)
        pins.append({pin.number, pin.name, QPointF(pin.x, pin.y) / 4.0, pin.net});
    return pins;
}

bool operator==(const Pin& a, const Pin& b)
{
    return a.number == b.number && a.name == b.name && a.at == b.at && a.net == b.net;
}

void PrintTo(const Pin& p, std::ostream* os)
{
    *os << p.number.toStdString() << " " << p.name.toStdString() << " at (" << p.at.x() << ", " << p.at.y() << ") on "
        << p.net.toStdString();
}

class LtspiceSymbolFiles : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        return writeFixture(QDir(m_dir.path()), name, bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(LtspiceSymbolFiles, SymbolFilesBesideTheDrawingGiveThePins)
{
    write(QStringLiteral("myamp.asy"), kAmplifier);
    // Two pins without SpiceOrder: numbered by their place.
    write(QStringLiteral("sense.asy"),
          "Version 4\nSymbolType CELL\nSYMATTR Prefix R\n"
          "PIN 0 0 NONE 0\nPINATTR PinName a\nPIN 0 64 NONE 0\n");
    // LTspice's own capacitor drawn otherwise: the file's pins stand, with no KiCad symbol.
    write(QStringLiteral("cap.asy"), "Version 4\nSYMATTR Prefix C\nPIN 0 0 NONE 0\nPIN 0 32 NONE 0\n");
    // LTspice's own resistor as it is: the table's KiCad symbol stands.
    write(QStringLiteral("res.asy"), "Version 4\nSYMATTR Prefix R\nPIN 16 16 NONE 0\nPIN 16 96 NONE 0\n");
    write(QStringLiteral("blank.asy"), "Version 4\nSymbolType CELL\nRECTANGLE Normal 0 0 64 64\n");
    const QString drawing = write(QStringLiteral("amp.asc"),
                                  "Version 4\nSHEET 1 880 680\n"
                                  "SYMBOL MyAmp 160 160 R90\nSYMATTR InstName U1\n"
                                  "FLAG 176 128 P\nFLAG 144 128 N\nFLAG 160 192 O\n"
                                  // A loose end in reach of each part: no file's pin is guessed.
                                  "SYMBOL sense 400 0 R0\nSYMATTR InstName R5\nSYMATTR Value 10m\n"
                                  "WIRE 440 40 440 -200\n"
                                  "SYMBOL blank 800 0 R0\nSYMATTR InstName X1\nWIRE 840 40 840 -200\n"
                                  "SYMBOL cap 1200 0 R0\nSYMATTR InstName C1\n"
                                  "SYMBOL res 1600 0 R0\nSYMATTR InstName R1\n");
    Project project;
    QString error;
    QString warning;
    ASSERT_TRUE(importLtspiceAsc(drawing, &project, &error, &warning)) << error.toStdString();
    ASSERT_EQ(project.components.size(), 5);

    // The file's PIN order, its names and SpiceOrder, turned as the part is.
    const Component& amp = project.components.at(0);
    EXPECT_EQ(
        pinsOf(amp),
        (QList<Pin>{{"2", "In+", {176, 128}, "P"}, {"1", "In-", {144, 128}, "N"}, {"3", "Out", {160, 192}, "O"}}));
    EXPECT_EQ(amp.cls, QStringLiteral("ic"));
    EXPECT_TRUE(amp.symbolRef.isEmpty());
    EXPECT_EQ(amp.value, QStringLiteral("MYAMP1")) << "the file's value when the drawing gives none";

    const Component& sense = project.components.at(1);
    ASSERT_EQ(sense.pins.size(), 2);
    EXPECT_EQ(sense.pins.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(sense.pins.at(0).name, QStringLiteral("a"));
    EXPECT_EQ(sense.pins.at(1).number, QStringLiteral("2"));
    EXPECT_EQ(sense.pins.at(1).name, QStringLiteral("2"));
    EXPECT_EQ(QPointF(sense.pins.at(1).x, sense.pins.at(1).y), QPointF(400, 64) * 4);
    EXPECT_EQ(sense.cls, QStringLiteral("resistor"));
    EXPECT_EQ(sense.value, QStringLiteral("10m")) << "the drawing's value first";

    EXPECT_TRUE(project.components.at(2).pins.isEmpty()) << "a file without pins gives none, and none is guessed";

    const Component& cap = project.components.at(3);
    EXPECT_EQ(cap.cls, QStringLiteral("capacitor"));
    EXPECT_TRUE(cap.symbolRef.isEmpty());
    ASSERT_EQ(cap.pins.size(), 2);
    EXPECT_EQ(QPointF(cap.pins.at(1).x, cap.pins.at(1).y), QPointF(1200, 32) * 4);
    EXPECT_EQ(project.components.at(4).symbolRef, QStringLiteral("Device:R"));

    // Only the part without pins is named: nothing was guessed.
    EXPECT_FALSE(warning.contains(QStringLiteral("Guessed"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("X1 (symbol blank, no pins in its symbol file)")))
        << warning.toStdString();
}

// What stands under a symbol's name but is no symbol file to read is named in the warning, and
// the part falls back to what the drawing shows, as if there were no file.
TEST_F(LtspiceSymbolFiles, WhatCannotBeReadIsNamedAndPassedOver)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString elsewhere = writeFixture(QDir(outside.path()), QStringLiteral("thing.asy"), kAmplifier);
    QByteArray huge = "Version 4\n";
    while (huge.size() <= kMaxLtspiceSymbolFileBytes)
        huge += "PIN 0 0 NONE 0\n";

    const struct
    {
        const char* what;
        std::function<bool(const QString& path)> make;
        const char* reason; // empty: the folder has no file of that name at all
    } cases[] = {
        {"a pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "not a regular file"},
        {"a link out of the folder", [&](const QString& path) { return QFile::link(elsewhere, path); },
         "leads outside the drawing's folder"},
        {"a file past the size a symbol has",
         [&](const QString& path) { return !writeFixture(QDir(QFileInfo(path).path()), "thing.asy", huge).isEmpty(); },
         "larger than 1024 KiB"},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString symbol = dir.filePath(QStringLiteral("thing.asy"));
        ASSERT_TRUE(c.make(symbol));
        const QString drawing =
            writeFixture(QDir(dir.path()), QStringLiteral("d.asc"),
                         "SYMBOL thing 0 0 R0\nSYMATTR InstName U1\nWIRE 32 0 32 -200\nFLAG 32 -200 A\n");
        Project project;
        QString error;
        QString warning;
        ASSERT_TRUE(importLtspiceAsc(drawing, &project, &error, &warning)) << error.toStdString();
        ASSERT_EQ(project.components.size(), 1);
        // The loose end is the guessed pin, as with no file.
        ASSERT_EQ(project.components.at(0).pins.size(), 1);
        EXPECT_EQ(project.components.at(0).pins.at(0).net, QStringLiteral("A"));
        const QString named = QDir::toNativeSeparators(symbol) + QStringLiteral(": ") + QString::fromLatin1(c.reason);
        EXPECT_EQ(warning.contains(named), *c.reason != '\0') << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("U1 (symbol thing, 1 pin(s))"))) << warning.toStdString();
    }
}

// The reader of one file, on the lines a symbol file holds and those it should not.
TEST(LtspiceSymbolFile, PinsAndAttributes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* what;
        QByteArray text;
        QStringList pins; // "number name x y"
        const char* prefix;
        const char* value;
    } cases[] = {
        {"an amplifier", kAmplifier, {"2 In+ -32 -16", "1 In- -32 16", "3 Out 32 0"}, "X", "MYAMP1"},
        {"a SpiceOrder repeated: pins numbered by place",
         "PIN 0 0 NONE 0\nPINATTR SpiceOrder 1\nPIN 0 16 NONE 0\nPINATTR SpiceOrder 1\n",
         {"1 1 0 0", "2 2 0 16"},
         "",
         ""},
        {"a pin whose place is no number is left out, and its attributes with it",
         "PIN x 0 NONE 0\nPINATTR PinName lost\nPIN 8 inf NONE 0\nPIN 8 1e9 NONE 0\nPIN 16 16 NONE 0\n"
         "PINATTR PinName kept\n",
         {"1 kept 16 16"},
         "",
         ""},
        {"letter case, quotes, CR line ends and UTF-16", QByteArray(), {"1 A b 4 8"}, "U", "my part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = c.text;
        if (text.isEmpty()) {
            const QString lines = QStringLiteral("symattr prefix U\rSYMATTR Value \"my part\"\rpin 4 8 LEFT 8\r"
                                                 "PINATTR pinname \"A b\"\r");
            text = QByteArray::fromHex("FFFE") +
                QByteArray(reinterpret_cast<const char*>(lines.utf16()), lines.size() * 2);
        }
        const QString path = writeFixture(QDir(dir.path()), QStringLiteral("s.asy"), text);
        LtspiceSymbolFile symbol;
        QString error;
        ASSERT_TRUE(readLtspiceSymbolFile(path, &symbol, &error)) << error.toStdString();
        QStringList pins;
        for (const LtspiceSymbolFile::Pin& pin : symbol.pins)
            pins.append(QStringLiteral("%1 %2 %3 %4").arg(pin.number, pin.name).arg(pin.at.x()).arg(pin.at.y()));
        EXPECT_EQ(pins, c.pins);
        EXPECT_EQ(symbol.prefix, QString::fromLatin1(c.prefix));
        EXPECT_EQ(symbol.value, QString::fromLatin1(c.value));
    }
}

} // namespace
