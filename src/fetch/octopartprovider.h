#pragma once

#include "fetch/ipartprovider.h"

#include <QByteArray>
#include <QString>

class WebFetcher;

// The first stage of the MPN chain: asks the Octopart parts-search API (v3) for one MPN and
// answers with the first result's datasheet URL and its specifications as parametrics.
class OctopartProvider : public IPartProvider
{
    Q_OBJECT
public:
    explicit OctopartProvider(QObject* parent = nullptr);

    QString name() const override;
    bool fetch(const QString& mpn) override;

    // The provider's own fetcher (its time limit can be changed here).
    WebFetcher& webFetcher() { return *fetcher; }

private:
    // Turns the answer to one fetch into finished().
    void parseResponse(const QString& mpn, const QByteArray& bytes, const QString& error, const QString& apiKey);

    WebFetcher* fetcher = nullptr;
};
