#pragma once

#include "fetch/ipartprovider.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class WebFetcher;

// The third stage of the MPN chain, on DigiKey's public web pages (not the API): searches the
// regional site for the MPN, follows the first product-detail link and takes the product page's
// first PDF link as the datasheet. A page that yields no link to a plain request is rendered
// once more with the headless browser.
class DigikeyProvider : public IPartProvider
{
    Q_OBJECT
public:
    explicit DigikeyProvider(QObject* parent = nullptr);

    QString name() const override;
    bool fetch(const QString& mpn) override;

    WebFetcher& webFetcher() { return *fetcher; }

private:
    void onSearchPage(const QString& mpn, const QUrl& searchUrl, const QByteArray& bytes, const QString& error);
    void onProductPage(const QString& mpn, const QUrl& productUrl, const QByteArray& bytes, const QString& error);
    // Calls handler with the answer to handle only, once.
    template <typename Handler> void onAnswer(int handle, Handler handler);
    // notFound: the pages were read and hold no such part (or no datasheet for it).
    void emitResult(const QString& mpn, const QString& error, const QUrl& datasheet = QUrl(), bool notFound = false);

    WebFetcher* fetcher = nullptr;
};

// The first link of the page whose decoded path contains "/product-detail/" (exact case).
QUrl findProductDetailLink(const QUrl& baseUrl, const QByteArray& html);
// The first link to a ".pdf" (any case) on the page.
QUrl findPdfLink(const QUrl& baseUrl, const QByteArray& html);
