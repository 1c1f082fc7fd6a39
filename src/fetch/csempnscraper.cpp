#include "fetch/csempnscraper.h"

#include "fetch/csepartidcache.h"
#include "fetch/fetchcancel.h"
#include "fetch/fetchtrace.h"
#include "fetch/responselimits.h"
#include "fetch/serviceurls.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#ifdef KELVORA_HAVE_WEBENGINE
#include "fetch/webpagetable.h"

#include <QOpenGLContext>

#include <dlfcn.h>

#if QT_CONFIG(opengl)
QT_BEGIN_NAMESPACE
// Qt's own setter of the application-wide shared context, which Qt WebEngine reads the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE
#endif
#endif

namespace {

const QLatin1String kTrace("  [CSE-scraper] ");

#ifdef KELVORA_HAVE_WEBENGINE
#if QT_CONFIG(opengl)
QOpenGLContext* webEngineShareContext = nullptr;

void deleteWebEngineShareContext()
{
    if (QOpenGLContext::globalShareContext() == webEngineShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete webEngineShareContext;
    webEngineShareContext = nullptr;
}
#endif

// Qt WebEngine draws through an OpenGL context shared with the application's, and finds it when
// its module opens. It is made here, as the application object would make it, rather than at
// start: making it loads the system's OpenGL driver, which a start would wait for and a run that
// renders no part page never uses. On the GUI thread, before the module opens.
void shareOpenGLContextForWebEngine()
{
#if QT_CONFIG(opengl)
    if (QOpenGLContext::globalShareContext() || !qApp || qApp->thread() != QThread::currentThread())
        return;
    webEngineShareContext = new QOpenGLContext;
    webEngineShareContext->setFormat(QSurfaceFormat::defaultFormat());
    // Without OpenGL it stays invalid and the engine draws in software, as it would otherwise.
    webEngineShareContext->create();
    qt_gl_set_global_share_context(webEngineShareContext);
    qAddPostRoutine(deleteWebEngineShareContext);
#endif
}

// The web page module beside the running executable, opened on the first page and never closed
// (Qt WebEngine keeps its process and profile for the rest of the run); null with a trace line
// when it is missing or not of this build.
const WebPageTable* webPageModule()
{
    static QMutex mutex;
    static const WebPageTable* table = nullptr;
    static bool tried = false;
    QMutexLocker lock(&mutex);
    if (tried)
        return table;
    tried = true;
    const QString path =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(KELVORA_WEBPAGE_MODULE);
    shareOpenGLContextForWebEngine();
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        qInfo().noquote() << kTrace << "cannot load the web page module" << path << ":"
                          << (why ? why : "unknown error");
        return nullptr;
    }
    const auto entry = reinterpret_cast<WebPageEntry>(::dlsym(handle, kWebPageEntry));
    const WebPageTable* loaded = entry ? entry() : nullptr;
    if (!loaded || loaded->version != kWebPageTableVersion) {
        qInfo().noquote() << kTrace << path << "is not the web page module of this build";
        return nullptr;
    }
    table = loaded;
    return table;
}

// An off-screen web engine view that is never shown, driven through the module.
class ModuleScraperPage : public ScraperPage
{
public:
    explicit ModuleScraperPage(const WebPageTable* table)
        : table(table)
    {
        page = table->create([this](bool ok) { emit loadFinished(ok); });
    }
    // The page itself is deleted later by its scraper, never inside one of the view's callbacks.
    ~ModuleScraperPage() override { table->destroy(page); }

    void load(const QUrl& url) override { table->load(page, url); }
    void requestHtml(std::function<void(const QString&)> done) override { table->requestHtml(page, std::move(done)); }

private:
    const WebPageTable* table = nullptr;
    void* page = nullptr;
};
#endif

std::unique_ptr<ScraperPage> defaultPage()
{
#ifdef KELVORA_HAVE_WEBENGINE
    if (const WebPageTable* table = webPageModule())
        return std::make_unique<ModuleScraperPage>(table);
#endif
    return nullptr;
}

QMutex& factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

ScraperPageFactory& pageFactory()
{
    static ScraperPageFactory factory;
    return factory;
}

std::unique_ptr<ScraperPage> newPage()
{
    ScraperPageFactory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = pageFactory();
    }
    return factory ? factory() : defaultPage();
}

} // namespace

CseMpnScraper::CseMpnScraper(const QUrl& url, int settleMs, int timeoutMs, QObject* parent)
    : QObject(parent)
    , url(url)
    , settleMs(settleMs > 0 ? settleMs : 2000)
    , timeoutMs(timeoutMs > 0 ? timeoutMs : 30000)
{ }

CseMpnScraper::~CseMpnScraper()
{
    if (view)
        view->deleteLater();
}

void CseMpnScraper::setPageFactoryForTesting(ScraperPageFactory factory)
{
    QMutexLocker lock(&factoryMutex());
    pageFactory() = std::move(factory);
}

std::optional<QString> CseMpnScraper::resolveBlocking(const QString& mpn, const QString& manufacturer, int settleMs,
                                                      int timeoutMs, QString* error, const FetchCancel* cancel)
{
    auto failWith = [error](const QString& text) {
        fetchTrace(kTrace + text);
        if (error)
            *error = text;
        return std::optional<QString>();
    };
    if (mpn.isEmpty() || manufacturer.isEmpty())
        return failWith(QStringLiteral("MPN and manufacturer both required"));
    if (!QCoreApplication::instance())
        return failWith(QStringLiteral("resolveBlocking requires a QApplication / QCoreApplication"));

    const QString cached = cachedCsePartId(mpn, manufacturer);
    if (!cached.isEmpty()) {
        fetchTrace(kTrace + QStringLiteral("partID cache HIT for ") + mpn + QStringLiteral(" / ") + manufacturer +
                   QStringLiteral(" -> ") + cached + QStringLiteral(" (skipping WebEngine scrape)"));
        return cached;
    }
    if (cancel && cancel->requested())
        return failWith(QStringLiteral("cancelled"));

    CseMpnScraper scraper(partViewUrl(mpn, manufacturer), settleMs, timeoutMs);
    QEventLoop loop;
    bool ended = false;
    QString partId;
    QString reason;
    connect(&scraper, &CseMpnScraper::partIdFound, &loop, [&](const QString& id) {
        partId = id;
        ended = true;
        loop.quit();
    });
    connect(&scraper, &CseMpnScraper::failed, &loop, [&](const QString& why) {
        reason = why;
        ended = true;
        loop.quit();
    });
    if (cancel) {
        connect(cancel, &FetchCancel::stopRequested, &loop, [&] {
            reason = QStringLiteral("cancelled");
            ended = true;
            loop.quit();
        });
    }
    scraper.start();
    // A search can end inside start() (no page could be made); quit() before exec() is lost.
    if (!ended)
        loop.exec();
    if (!partId.isEmpty()) {
        storeCsePartId(mpn, manufacturer, partId);
        return partId;
    }
    if (error)
        *error = reason;
    return std::nullopt;
}

void CseMpnScraper::start()
{
    if (done)
        return;
    if (mpn.isEmpty()) {
        // Split the encoded path, then decode each part: an MPN may hold an encoded "/".
        const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() >= 3 && parts.first() == QLatin1String("part-view")) {
            mpn = QUrl::fromPercentEncoding(parts.at(1).toUtf8());
            manufacturer = QUrl::fromPercentEncoding(parts.at(2).toUtf8());
        }
    }
    const QString helper = ensureWebEngineProcessPath();
    if (!helper.isEmpty())
        fetchTrace(kTrace + QStringLiteral("QTWEBENGINEPROCESS_PATH=") + helper);
    else
        fetchTrace(kTrace +
                   QStringLiteral("WARN: QtWebEngineProcess not found in known locations; init may fail. "
                                  "Install qt6-webengine."));
    if (!view) {
        std::unique_ptr<ScraperPage> page = newPage();
        if (!page) {
            fail(QStringLiteral("this build has no web engine to render the CSE part page"));
            return;
        }
        view = page.release();
        connect(view, &ScraperPage::loadFinished, this, &CseMpnScraper::onLoadFinished);
    }
    if (!settleTimer) {
        settleTimer = new QTimer(this);
        settleTimer->setSingleShot(true);
        connect(settleTimer, &QTimer::timeout, this, &CseMpnScraper::scrapeDom);
    }
    if (!overallTimer) {
        overallTimer = new QTimer(this);
        overallTimer->setSingleShot(true);
        connect(overallTimer, &QTimer::timeout, this, &CseMpnScraper::onOverallTimeout);
        overallTimer->start(timeoutMs);
    }
    fetchTrace(kTrace + QStringLiteral("loading ") + url.toString());
    view->load(url);
}

void CseMpnScraper::onLoadFinished(bool ok)
{
    if (ok) {
        fetchTrace(kTrace + QStringLiteral("page loaded; waiting %1 ms for Cloudflare to settle").arg(settleMs));
        settleTimer->start(settleMs);
        return;
    }
    if (!done)
        fail(QStringLiteral("page load failed (network error)"));
}

void CseMpnScraper::onOverallTimeout()
{
    if (!done)
        fail(QStringLiteral("overall timeout (%1 ms) reached before partID extracted").arg(timeoutMs));
}

void CseMpnScraper::scrapeDom()
{
    if (done || scrapeInFlight || !view)
        return;
    scrapeInFlight = true;
    QPointer<CseMpnScraper> self(this);
    view->requestHtml([self](const QString& html) {
        if (self)
            self->evaluateDom(html);
    });
}

void CseMpnScraper::evaluateDom(const QString& html)
{
    scrapeInFlight = false;
    if (done)
        return;
    if (html.size() > responseCap(ResponseKind::RenderedPage)) {
        fail(overCapText(ResponseKind::RenderedPage));
        return;
    }
    const PartIdMatch match = extractPartId(html);
    if (!match.partId.isEmpty()) {
        fetchTrace(kTrace + QStringLiteral("partID=") + match.partId + QStringLiteral(" matched by ") + match.pattern +
                   QStringLiteral(" (body %1 chars)").arg(html.size()));
        done = true;
        emit partIdFound(match.partId);
        overallTimer->stop();
        return;
    }
    const bool challenge = looksLikeCloudflareChallenge(html);
    if (challenge && cloudflareExtensionMs == 0) {
        cloudflareExtensionMs = challengeSettleMs;
        fetchTrace(kTrace +
                   QStringLiteral("body still looks like Cloudflare interstitial; extending settle to %1 ms "
                                  "and retrying")
                       .arg(cloudflareExtensionMs));
        settleTimer->start(cloudflareExtensionMs);
        return;
    }
    if (!challenge) {
        fetchTrace(kTrace +
                   QStringLiteral("neither partID= nor data-samac-id= pattern matched in %1B body").arg(html.size()));
        QString head = html.left(500);
        head.replace(QLatin1Char('\n'), QLatin1Char(' '));
        fetchTrace(kTrace + QStringLiteral("body[0..500]=") + head);
    }
    if (!retriedWithNormalisedManufacturer && !mpn.isEmpty() && !manufacturer.isEmpty()) {
        const QString normalised = normalizeManufacturer(manufacturer);
        if (!normalised.isEmpty() && normalised != manufacturer) {
            retriedWithNormalisedManufacturer = true;
            fetchTrace(kTrace + QStringLiteral("retrying with normalised manufacturer '") + normalised +
                       QStringLiteral("' (was '") + manufacturer + QStringLiteral("')"));
            if (!done && view) {
                url = partViewUrl(mpn, normalised);
                cloudflareExtensionMs = 0;
                fetchTrace(kTrace + QStringLiteral("retry URL: ") + url.toString());
                start();
            }
            return;
        }
    }
    fail(challenge ? QStringLiteral("Cloudflare interstitial did not clear within settle window (body still contains "
                                    "'Just a moment' / Turnstile)")
                   : QStringLiteral("CSE page format may have changed -- neither partID= nor data-samac-id pattern "
                                    "matched in %1B body")
                         .arg(html.size()));
}

void CseMpnScraper::fail(const QString& reason)
{
    if (done)
        return;
    done = true;
    if (overallTimer)
        overallTimer->stop();
    if (settleTimer)
        settleTimer->stop();
    emit failed(reason);
}

QUrl CseMpnScraper::partViewUrl(const QString& mpn, const QString& manufacturer)
{
    const QString path = QStringLiteral("/part-view/") + QString::fromLatin1(QUrl::toPercentEncoding(mpn)) +
        QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(manufacturer));
    return serviceUrl(FetchService::Cse, path);
}

CseMpnScraper::PartIdMatch CseMpnScraper::extractPartId(const QString& html)
{
    static const QRegularExpression partId(QStringLiteral("partID=(\\d+)"));
    static const QRegularExpression samacId(QStringLiteral("data-samac-id=\"(\\d+)\""));
    for (const QRegularExpression* pattern : {&partId, &samacId}) {
        const QRegularExpressionMatch m = pattern->match(html);
        if (m.hasMatch())
            return {m.captured(1), pattern->pattern()};
    }
    return {};
}

bool CseMpnScraper::looksLikeCloudflareChallenge(const QString& html)
{
    return html.contains(QLatin1String("Just a moment"), Qt::CaseInsensitive) ||
        html.contains(cloudflareChallengeHost(), Qt::CaseInsensitive) ||
        html.contains(QLatin1String("cf-turnstile"), Qt::CaseInsensitive);
}

QString CseMpnScraper::normalizeManufacturer(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('&'), QLatin1String("and"));
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        word = word.toLower();
        word[0] = word[0].toUpper();
    }
    return words.join(QLatin1Char(' '));
}

QString ensureWebEngineProcessPath()
{
    const QString set = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!set.isEmpty())
        return set;
    static const char* const kKnown[] = {
        "/usr/lib/qt6/libexec/QtWebEngineProcess",
        "/usr/lib/x86_64-linux-gnu/qt6/libexec/QtWebEngineProcess",
        "/usr/libexec/qt6/QtWebEngineProcess",
        "/opt/qt6/libexec/QtWebEngineProcess",
    };
    for (const char* path : kKnown) {
        if (QFileInfo::exists(QLatin1String(path))) {
            qputenv("QTWEBENGINEPROCESS_PATH", path);
            return QLatin1String(path);
        }
    }
    return QString();
}

int cseScrapeSettleMs()
{
    return 2000;
}
