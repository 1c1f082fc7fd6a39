#include "mpnfetcher.h"

MpnFetcher::MpnFetcher(QObject* parent)
    : QObject(parent)
{ }

MpnFetcher::~MpnFetcher() = default;
