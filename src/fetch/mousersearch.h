#pragma once

#include "fetch/httptable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QJsonArray;

// The Mouser Search API part-number search, shared by the price quote and the manufacturer
// lookup.

// The endpoint, without the query that carries the key.
QUrl mouserSearchEndpoint();

// A POST request to the endpoint with the key as "apiKey", JSON content type and Accept
// headers, and redirects kept on the same origin since the URL carries the key.
HttpRequest mouserSearchRequest(const QString& apiKey);

// The compact JSON body {"SearchByPartRequest":{"mouserPartNumber":mpn}}.
QByteArray mouserSearchBody(const QString& mpn);

// The parts' trimmed "Manufacturer" names in order, each once ignoring case, spelled as first met.
QStringList distinctManufacturers(const QJsonArray& parts);
