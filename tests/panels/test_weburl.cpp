// Only http and https links reach the desktop's URL opener.
#include "helpers_panels.h"

#include "panels/weburl.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

using paneltest::UrlRecorder;

namespace {

// Surrounding spaces and an upper-case scheme are tolerated, while text with no scheme is refused
// even if it looks like a host name.
TEST(WebUrl, OnlyHttpAndHttpsCount)
{
    struct Case
    {
        const char* text;
        bool web;
    } cases[] = {
        {"https://example.com/ds.pdf", true},
        {" http://example.com/a?b=c ", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"ftp://example.com/ds.pdf", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.com/ds.pdf", false},
        {"~", false},
        {"   ", false},
        {"", false},
        {"http://exa mple.com", false}, // not a valid URL in strict mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isWebUrl(QString::fromUtf8(c.text)), c.web);
    }
}

TEST(WebUrl, OnlyWebLinksAreHandedToTheDesktop)
{
    UrlRecorder recorder;
    // The refused schemes are hooked as well, so a link wrongly let through lands in the recorder
    // instead of opening on the machine running the test.
    for (const char* scheme : {"http", "https", "file", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    EXPECT_TRUE(openDatasheetUrl(QStringLiteral("  https://example.com/ds.pdf ")));
    EXPECT_FALSE(openDatasheetUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(openDatasheetUrl(QStringLiteral("ftp://example.com/ds.pdf")));
    EXPECT_FALSE(openDatasheetUrl(QString()));
    // The handlers are global to the process and point at a local object, so they are removed
    // before the ASSERT below, which leaves the function when it fails.
    for (const char* scheme : {"http", "https", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Exactly one entry proves the three refused calls opened nothing, and it guards first()
    // against an empty list.
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl(QStringLiteral("https://example.com/ds.pdf")));
}

} // namespace
