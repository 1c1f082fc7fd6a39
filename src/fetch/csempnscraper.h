#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FetchCancel;
class QTimer;

// One browser page the scraper drives: loads a URL and hands back the rendered HTML. The
// program's page is an off-screen Qt WebEngine view; tests put a scripted page in its place.
class ScraperPage : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void load(const QUrl& url) = 0;
    // Asks for the page's current HTML; done is called later from the event loop.
    virtual void requestHtml(std::function<void(const QString& html)> done) = 0;

signals:
    void loadFinished(bool ok);
};

using ScraperPageFactory = std::function<std::unique_ptr<ScraperPage>()>;

// Finds the CSE part id of an MPN and manufacturer: loads CSE's part-view page off screen, waits
// for it to settle (a Cloudflare challenge page may come first), reads the rendered HTML and
// searches it for the id. One scraper serves one search and emits exactly one of partIdFound and
// failed, all within timeoutMs counted from the first start().
class CseMpnScraper : public QObject
{
    Q_OBJECT
public:
    // settleMs: wait after a successful load (0 or less: 2000); timeoutMs: the whole search's
    // budget (0 or less: 30000).
    CseMpnScraper(const QUrl& url, int settleMs, int timeoutMs, QObject* parent = nullptr);
    ~CseMpnScraper() override;

    // The part id from the cache file when it has one, else from the page, stored in the cache
    // when found. Blocks the calling (GUI) thread in a local event loop. On failure returns
    // nothing and fills error when it is not null. A request on `cancel` ends the wait at once
    // with the error "cancelled".
    static std::optional<QString> resolveBlocking(const QString& mpn, const QString& manufacturer, int settleMs,
                                                  int timeoutMs, QString* error = nullptr,
                                                  const FetchCancel* cancel = nullptr);

    // Loads the URL and arms the timers; the overall timer only on the first call.
    void start();

    // "https://<CSE host>/part-view/<MPN>/<manufacturer>", both percent-encoded as one segment.
    static QUrl partViewUrl(const QString& mpn, const QString& manufacturer);

    struct PartIdMatch
    {
        QString partId;
        QString pattern; // the pattern that matched; empty with partId when none did
    };
    // The first "partID=<digits>", else the first data-samac-id="<digits>".
    static PartIdMatch extractPartId(const QString& html);
    static bool looksLikeCloudflareChallenge(const QString& html);
    // "&" as "and", white space simplified, each word capitalised: "TEXAS INSTRUMENTS" gives
    // "Texas Instruments".
    static QString normalizeManufacturer(const QString& name);

    // Test seams: the page every new scraper uses (an empty factory restores the web engine
    // view), and the longer settle wait granted once for a challenge page (20000 ms).
    static void setPageFactoryForTesting(ScraperPageFactory factory);
    void setChallengeSettleMs(int ms) { challengeSettleMs = ms; }

signals:
    void partIdFound(QString partId);
    void failed(QString reason);

private slots:
    void scrapeDom();

private:
    void evaluateDom(const QString& html);
    void onLoadFinished(bool ok);
    void onOverallTimeout();
    void fail(const QString& reason);

    QUrl url;
    int settleMs;
    int timeoutMs;
    ScraperPage* view = nullptr;
    QTimer* settleTimer = nullptr;
    QTimer* overallTimer = nullptr;
    bool scrapeInFlight = false;
    bool retriedWithNormalisedManufacturer = false;
    bool done = false;
    QString mpn;
    QString manufacturer;
    int cloudflareExtensionMs = 0;
    int challengeSettleMs = 20000;
};

// The path of the WebEngine helper process from QTWEBENGINEPROCESS_PATH, else the first of the
// known install paths that exists (then exported in that variable); empty when none.
QString ensureWebEngineProcessPath();

// The settle time the CSE provider gives the scraper: always 2000 ms.
int cseScrapeSettleMs();
