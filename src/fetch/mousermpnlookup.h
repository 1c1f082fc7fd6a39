#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Asks the Mouser Search API which manufacturers sell a part under an MPN. A diagnostic-heavy
// lookup: request, outcome, the whole answer and the parsing decisions go to standard output, and
// the last answer is kept as "mouser_last_response.json" beside the configuration.
class MouserMpnLookup : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QStringList candidates; // distinct manufacturers, ignoring case, spelled as first met
        QString productUrl;
        QString packageCase;
        QString manufacturer;
        QString description;
        QString datasheetUrl;
        QString error; // empty on success
    };

    explicit MouserMpnLookup(QObject* parent = nullptr);
    ~MouserMpnLookup() override;

    // Blocks the calling thread in a local event loop for at most timeoutMs (below 1: 30000).
    // settleMs has no effect; it is kept for the callers that pass mouserScrapeSettleMs.
    static Result lookupBlocking(QString mpn, int settleMs, int timeoutMs);
};

// The secret "mouser_scrape_settle_ms", else "cse_scrape_settle_ms", when it reads as an integer
// of 0 or more; defaultMs otherwise.
int mouserScrapeSettleMs(int defaultMs);
