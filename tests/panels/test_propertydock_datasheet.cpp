// The datasheet link of the properties panel opens only web addresses.
#include "helpers_dock.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

using namespace paneltest;

namespace {

// Follows a datasheet link from the typed text to the web button, the context menu and
// openDatasheet(). URL handlers for four schemes are set before each test, so a link passed to
// QDesktopServices ends up in the recorder and not in a browser. They are removed again
// afterwards, while the recorder they point to still exists.
class PropertyDockDatasheetTest : public PropertyDockTest
{
protected:
    void SetUp() override
    {
        PropertyDockTest::SetUp();
        // file and ftp are caught as well, so a link that should have been refused would show up
        // in the recorder.
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    // The first action of the datasheet field's context menu: its text and whether it is enabled.
    QPair<QString, bool> firstMenuAction()
    {
        QPair<QString, bool> first;
        auto* edit = child<QLineEdit>("datasheetEdit");
        // Queued before the request because an open menu can hold up the emit until it closes. The
        // lambda has to fill the result and close the popup before the function returns.
        QTimer::singleShot(0, [&first]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            first = {menu->actions().value(0)->text(), menu->actions().value(0)->isEnabled()};
            menu->close();
        });
        emit edit->customContextMenuRequested(QPoint(5, 5));
        return first;
    }

    UrlRecorder recorder;
};

TEST_F(PropertyDockDatasheetTest, WebButtonAndMenuFollowTheLink)
{
    select({3});
    auto* edit = child<QLineEdit>("datasheetEdit");
    auto* web = child<QPushButton>("webButton");
    struct Case
    {
        const char* text;
        bool web;
    } cases[] = {{"https://example.com/a.pdf", true}, {"HTTPS://EXAMPLE.COM/A", true},
                 {"ftp://example.com/a.pdf", false},  {"file:///etc/passwd", false},
                 {"example.com/a.pdf", false},        {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        typeAndReturn(edit, QString::fromUtf8(c.text));
        EXPECT_EQ(web->isEnabled(), c.web);
        EXPECT_EQ(firstMenuAction(), qMakePair(QStringLiteral("Open datasheet in browser"), c.web));
        QTest::mouseClick(web, Qt::LeftButton); // a disabled button does nothing
    }
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl("https://example.com/a.pdf"), QUrl("https://example.com/A")}));
}

TEST_F(PropertyDockDatasheetTest, OpenDatasheetRefusesAnythingButTheWeb)
{
    select({3});
    EXPECT_TRUE(dock->openDatasheet()); // the website stands in for the "~" datasheet
    typeAndReturn(child<QLineEdit>("datasheetEdit"), QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(dock->openDatasheet());
    // Still one entry, from the first call: the refused file link added none.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl("https://example.com/x1"));
}

} // namespace
