// The scraper's real off-screen web engine page, against a part page served by the stand-in.
#include "fetch/csempnscraper.h"
#include "helpers_fetch.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace fetchtest;
using standin::Reply;

#if defined(__SANITIZE_ADDRESS__)
// Chromium, inside Qt WebEngine, frees one of its own objects through a pointer of a smaller
// type when a page's web contents go (in ~WebContentsAdapter, with no frame of ours between).
// scripts/sanitize.sh turns that one check off for every run (the executable also renders pages);
// this keeps the test right when run on its own. Every other report still halts the run.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

TEST(WebEngineScraper, RendersThePartPageOffScreenAndFindsTheId)
{
#ifndef KELVORA_HAVE_WEBENGINE
    GTEST_SKIP() << "built without Qt WebEngine";
#endif
    FetchEnvironment env;
    env.server.on(QStringLiteral("/part-view/LM358P/Texas%20Instruments"),
                  Reply::html("<html><body><script>document.body.innerHTML = "
                              "'<a href=\"/ga/model.php?partID=' + (4000 + 242) + '\">model</a>';</script>"
                              "</body></html>"));
    QString error;
    const std::optional<QString> id = CseMpnScraper::resolveBlocking(
        QStringLiteral("LM358P"), QStringLiteral("Texas Instruments"), 50, 30000, &error);
    // The view goes with the next event-loop turn; the profile must not outlive it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(id) << error.toStdString();
    EXPECT_EQ(*id, QStringLiteral("4242"));
}
