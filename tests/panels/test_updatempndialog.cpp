/*
 * Exercises the part data form in two ways: built directly, to inspect its labels, Save button and
 * returned values, and through editPartData, which runs it modally over a list of seven strings.
 * The direct tests establish what the form shows and accepts; the last one checks that saved
 * values reach the caller's list and that cancelling leaves it alone.
 */
#include "panels/updatempndialog.h"

#include "helpers_library.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList labelTexts(const QDialog& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

TEST(UpdateMpnDialog, HeadingAndNote)
{
    const UpdateMpnFields none;
    UpdateMpnDialog named(QStringLiteral(" R7 "), none, true);
    EXPECT_TRUE(labelTexts(named).contains("Edit the part data for R7."));
    EXPECT_TRUE(labelTexts(named).contains("This component currently carries a placeholder part number. Type a real "
                                           "manufacturer part number to promote it to a stored custom part."));
    // A reference of spaces alone counts as missing, so the heading falls back to the general
    // wording.
    UpdateMpnDialog unnamed(QStringLiteral("  "), none, false);
    EXPECT_TRUE(labelTexts(unnamed).contains("Edit the part data for this component."));
    for (const QString& text : labelTexts(unnamed))
        EXPECT_FALSE(text.contains("placeholder"));
}

TEST(UpdateMpnDialog, SaveNeedsAnMpnAndValuesComeBackAsTyped)
{
    // The padded " Yageo " shows that only the part number is trimmed; the other fields must
    // return exactly as given, line break included.
    const UpdateMpnFields initial{"", "id", "R_0603", "https://d", "line 1\nline 2", " Yageo ", "https://w"};
    UpdateMpnDialog dialog(QStringLiteral("R1"), initial, false);
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    QTest::keyClicks(dialog.mpnEdit(), "   ");
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // Calling the slot directly bypasses the disabled button, so onAccept itself has to refuse a
    // blank part number.
    dialog.onAccept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // The field now holds three spaces, "RC0603" and a trailing space, and values() must give back
    // "RC0603".
    QTest::keyClicks(dialog.mpnEdit(), "RC0603 ");
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    UpdateMpnFields expected = initial;
    expected.mpn = "RC0603";
    EXPECT_EQ(dialog.values(), expected);
    dialog.saveButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The form as the properties panel runs it: seven texts in, seven texts out after Save.
TEST(UpdateMpnDialog, EditPartDataRunsTheForm)
{
    QStringList fields = {"", "id", "fp", "ds", "desc", "mfr", "web"};
    // The answer is set up first because editPartData returns only once its dialog has been
    // closed.
    answerNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<UpdateMpnDialog*>(w);
        ASSERT_TRUE(dialog);
        dialog->mpnEdit()->setText(" LM317 ");
        dialog->saveButton()->click();
    });
    ASSERT_TRUE(editPartData(nullptr, "U1", false, &fields));
    EXPECT_EQ(fields, (QStringList{"LM317", "id", "fp", "ds", "desc", "mfr", "web"}));

    // The list still holds the result of the first run, so a rejected form that wrote anything
    // back would show here.
    answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(editPartData(nullptr, "U1", false, &fields));
    EXPECT_EQ(fields.first(), "LM317");
}

} // namespace
