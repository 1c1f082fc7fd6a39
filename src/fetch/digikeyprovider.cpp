/*
 * Finds a datasheet link for a part number by reading two web pages in turn. fetch() requests the
 * search page and returns at once; onSearchPage() later picks a product link from the answer and
 * requests that page, and onProductPage() takes the PDF link from it. Each stage looks in the
 * plain HTML first and renders the same address in a headless browser only when no link was found
 * there. onAnswer() ties a request to its handler by handle, and outcomes leave through
 * emitResult(), which raises finished().
 */
#include "fetch/digikeyprovider.h"

#include "fetch/fetchtrace.h"
#include "fetch/headlessbrowser.h"
#include "fetch/serviceurls.h"
#include "fetch/webfetcher.h"

#include <QUrlQuery>

#include <memory>

QUrl findProductDetailLink(const QUrl& baseUrl, const QByteArray& html)
{
    for (const QUrl& link : WebFetcher::extractHrefs(html, baseUrl, {})) {
        // Only the path is tested, so a link that carries this text in its query string is not
        // taken for a product.
        if (link.path(QUrl::FullyDecoded).contains(QLatin1String("/product-detail/")))
            return link;
    }
    return QUrl();
}

QUrl findPdfLink(const QUrl& baseUrl, const QByteArray& html)
{
    const QList<QUrl> links = WebFetcher::extractHrefs(html, baseUrl, {QStringLiteral(".pdf")});
    return links.isEmpty() ? QUrl() : links.first();
}

DigikeyProvider::DigikeyProvider(QObject* parent)
    : IPartProvider(parent)
    , fetcher(new WebFetcher(this))
{ }

QString DigikeyProvider::name() const
{
    return QStringLiteral("Digi-Key");
}

template <typename Handler> void DigikeyProvider::onAnswer(int handle, Handler handler)
{
    // The lambda must disconnect itself, but connect() returns the connection only after the
    // lambda has been copied into it. The shared pointer lets that copy see the value assigned
    // afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(fetcher, &WebFetcher::finished, this,
                          [handle, handler, connection](int h, const QByteArray& bytes, const QString& error) {
                              if (h != handle)
                                  return;
                              // Disconnected before the handler runs, because the handler may
                              // start the next request and add its own connection. Qt keeps the
                              // running slot object alive until it returns, so handler is still
                              // usable here.
                              QObject::disconnect(*connection);
                              handler(bytes, error);
                          });
}

bool DigikeyProvider::fetch(const QString& mpn)
{
    QUrl url = serviceUrl(FetchService::DigikeyWeb, QStringLiteral("/en/products/result"));
    QUrlQuery query;
    // Encoded beforehand so that reserved characters stay part of the keyword: "A+B" goes out as
    // "A%2BB", where servers commonly read a bare plus as a space.
    query.addQueryItem(QStringLiteral("keywords"), QString::fromLatin1(QUrl::toPercentEncoding(mpn)));
    url.setQuery(query);
    const int handle = fetcher->get(url);
    if (handle < 0)
        return false;
    // The handle is known only once get() has returned, so the connection comes second; an answer
    // emitted inside get() would be missed.
    onAnswer(handle,
             [this, mpn, url](const QByteArray& bytes, const QString& error) { onSearchPage(mpn, url, bytes, error); });
    return true;
}

void DigikeyProvider::emitResult(const QString& mpn, const QString& error, const QUrl& datasheet, bool notFound)
{
    PartFetchResult result;
    result.mpn = mpn;
    result.provider = name();
    result.error = error;
    result.notFound = notFound;
    result.datasheetUrl = datasheet;
    emit finished(result);
}

void DigikeyProvider::onSearchPage(const QString& mpn, const QUrl& searchUrl, const QByteArray& bytes,
                                   const QString& error)
{
    if (!error.isEmpty()) {
        emitResult(mpn, error);
        return;
    }
    QUrl product = findProductDetailLink(searchUrl, bytes);
    // Without a rendered page an empty static page says nothing: the results may be built by scripts.
    bool searched = !product.isEmpty();
    if (product.isEmpty()) {
        const HeadlessBrowser browser;
        fetchTrace(QStringLiteral("  [Digi-Key] static search yielded no product link; ") +
                   (browser.browserPath.isEmpty()
                        ? QStringLiteral("no headless browser available")
                        : QStringLiteral("escalating to headless (%1)").arg(browser.browserPath)));
        if (!browser.browserPath.isEmpty()) {
            const HeadlessBrowser::Result rendered = browser.render(searchUrl.toString());
            searched = rendered.ok;
            if (rendered.ok)
                product = findProductDetailLink(searchUrl, rendered.dom);
            else
                fetchTrace(QStringLiteral("  [Digi-Key] headless search failed: ") + rendered.error);
        }
    }
    if (product.isEmpty()) {
        // searched is true here only after a successful render without a product link. With no
        // browser, or after a failed render, the result carries the error but not notFound.
        emitResult(mpn, QStringLiteral("digikey: no product match in search results"), QUrl(), searched);
        return;
    }
    const int handle = fetcher->get(product);
    onAnswer(handle, [this, mpn, product](const QByteArray& page, const QString& pageError) {
        onProductPage(mpn, product, page, pageError);
    });
}

void DigikeyProvider::onProductPage(const QString& mpn, const QUrl& productUrl, const QByteArray& bytes,
                                    const QString& error)
{
    if (!error.isEmpty()) {
        emitResult(mpn, error);
        return;
    }
    QUrl datasheet = findPdfLink(productUrl, bytes);
    if (datasheet.isEmpty()) {
        const HeadlessBrowser browser;
        if (!browser.browserPath.isEmpty()) {
            const HeadlessBrowser::Result rendered = browser.render(productUrl.toString());
            if (rendered.ok)
                datasheet = findPdfLink(productUrl, rendered.dom);
        }
    }
    emitResult(mpn, datasheet.isEmpty() ? QStringLiteral("digikey: product page had no PDF link") : QString(),
               datasheet, datasheet.isEmpty());
}
