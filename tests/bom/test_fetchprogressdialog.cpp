/*
 * Drives the dialog through its public calls and simulated input, then checks the result through
 * child widgets looked up by object name. Steps form a small state machine: adding one completes
 * the step before it, and completing or failing ends the running one. The tests also pin when
 * leaving the dialog counts as a cancel: while a fetch runs, but not after it has failed or
 * finished.
 */
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "bom/fetchprogressdialog.h"
#include "helpers_bom.h"

namespace {

// Rows come back in display order with their marker prefix, so a test compares state and text
// together. The lookup depends on the object name: findChild returns null if the list is renamed.
QStringList lines(const FetchProgressDialog& dialog)
{
    const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("stepList"));
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

QColor lineColour(const FetchProgressDialog& dialog, int row)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("stepList"))->item(row)->foreground().color();
}

QPushButton* button(const FetchProgressDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(FetchProgressDialog, TitlesAndTheEscapedMpn)
{
    // The padding must be trimmed in both places, but only the label is escaped: it renders rich
    // text, where a raw <b> would turn into formatting, while a window title is plain text.
    FetchProgressDialog fetching(QStringLiteral("  LM358<b>X</b> "), nullptr, false);
    EXPECT_EQ(fetching.windowTitle(), QStringLiteral("Fetching LM358<b>X</b>"));
    EXPECT_EQ(fetching.findChild<QLabel*>(QStringLiteral("introLabel"))->text(),
              QString::fromUtf8("Fetching part data for <b>LM358&lt;b&gt;X&lt;/b&gt;</b>. Please wait\u2026"));
    EXPECT_TRUE(fetching.isModal());
    // isModal() is also true for window modality, so this pins the stronger kind.
    EXPECT_EQ(fetching.windowModality(), Qt::ApplicationModal);

    FetchProgressDialog borrowing(QStringLiteral("BC847"), nullptr, true);
    EXPECT_EQ(borrowing.windowTitle(), QString::fromUtf8("Borrowing symbol \u2014 BC847"));
    EXPECT_TRUE(borrowing.findChild<QLabel*>(QStringLiteral("introLabel"))
                    ->text()
                    .startsWith(QStringLiteral("Fetching the SYMBOL ONLY for <b>BC847</b>")));
}

TEST(FetchProgressDialog, StepsAreMarkedDoneAndFailed)
{
    FetchProgressDialog dialog(QStringLiteral("X"), nullptr, false);
    dialog.show();
    QSignalSpy cancels(&dialog, &FetchProgressDialog::cancelRequested);
    dialog.addStep(QStringLiteral("A"));
    // Gives the status label some text, so that finding it empty after the next addStep proves the
    // reset.
    dialog.setStatusText(QStringLiteral("page 1 of 3"));
    dialog.addStep(QStringLiteral("B"));
    EXPECT_EQ(lines(dialog), (QStringList{QString::fromUtf8("\u2713 A"), QString::fromUtf8("\u25B8 B")}));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("statusLabel"))->text().isEmpty());
    dialog.completeRunningStep();
    // With no step running, the repeated call must leave B as it is.
    dialog.completeRunningStep();
    EXPECT_EQ(lines(dialog).last(), QString::fromUtf8("\u2713 B"));

    dialog.addStep(QStringLiteral("C"));
    dialog.failStep(QStringLiteral("R"));
    // mid(2) skips A and B: row 2 is the step that was running, row 3 the appended reason.
    EXPECT_EQ(lines(dialog).mid(2), (QStringList{QString::fromUtf8("\u2717 C"), QString::fromUtf8("\u2717 R")}));
    EXPECT_EQ(lineColour(dialog, 2), QColor(200, 0, 0));
    EXPECT_EQ(lineColour(dialog, 3), QColor(200, 0, 0));
    EXPECT_TRUE(button(dialog, "closeButton")->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), button(dialog, "closeButton"));
    // The fetch has ended: nobody is asked to wait for it any more.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("introLabel"))->text(),
              QStringLiteral("Fetching part data for <b>X</b> failed: the reason is the last line below."));

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()); // a failed fetch stays readable
    // After a failure this button only closes the dialog, hence the zero cancel count.
    QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(cancels.size(), 0);
}

TEST(FetchProgressDialog, FailureWithoutAStepAddsOnlyTheReason)
{
    FetchProgressDialog dialog(QStringLiteral("X"), nullptr, false);
    dialog.failStep(QStringLiteral("MPN not found"));
    EXPECT_EQ(lines(dialog), QStringList{QString::fromUtf8("\u2717 MPN not found")});
}

TEST(FetchProgressDialog, CancellingWhileRunningSignalsOnce)
{
    FetchProgressDialog dialog(QStringLiteral("X"), nullptr, false);
    dialog.show();
    dialog.addStep(QStringLiteral("A"));
    QSignalSpy cancels(&dialog, &FetchProgressDialog::cancelRequested);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // Shown again so the button can be clicked; the count stays at 1 because Escape already
    // signalled.
    dialog.show();
    QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(cancels.size(), 1);

    FetchProgressDialog done(QStringLiteral("Y"), nullptr, false);
    done.show();
    QSignalSpy none(&done, &FetchProgressDialog::cancelRequested);
    // Hiding through finish() must not pass for a cancel.
    done.finish();
    EXPECT_FALSE(done.isVisible());
    EXPECT_EQ(none.size(), 0);
}

} // namespace
