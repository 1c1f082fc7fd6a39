#pragma once

// Fixtures of the fetch-flow tests: every web service pointed at one loopback stand-in with
// scripted Mouser, DigiKey and Component Search Engine answers, credentials in the secrets store,
// and an answerer for the modal dialogs the flows open.

#include "helpers_window.h"
#include "standinserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace fetchflowtest {

// While alive (inside an IsolatedSettings, whose per-user folder holds the fetch caches and
// downloads): every service URL points at `server`, and Mouser, DigiKey and CSE credentials are
// stored.
class StandIns
{
public:
    StandIns();
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    standin::Server server;

    // Mouser knows `mpn` from these manufacturers (none: no parts), with one price break each.
    void mouser(const QStringList& manufacturers, const QString& packageCase = QString(),
                const QString& description = QString(), int delayMs = 0);
    void mouserSilent();
    // Mouser knows every MPN from "Maker", each with data of its own: description "<MPN> part",
    // datasheet "https://mouser.test/<MPN>.pdf", product page "https://mouser.test/p/<MPN>".
    void mouserPerMpn();
    // DigiKey's product details of any MPN; found = false answers 404.
    void digikey(bool found, const QString& supplierDevicePackage = QString());
    // CSE hands out a bundle whose symbol library holds one symbol named `symbolName`; the part
    // id of (mpn, manufacturer) is cached so no page is scraped.
    void cse(const QString& mpn, const QString& manufacturer, const QString& symbolName);
    void cseFails(const QString& mpn, const QString& manufacturer);
    int requestCount(const QString& pathPrefix) const;
};

// A KiCad library text of one symbol `name` with pins "1" and "2" and a description.
QByteArray symbolLibraryText(const QString& name, const QString& description = QString());

// Answers modal dialogs while alive: every 20 ms the active modal widget (or a visible dialog
// matching a rule) is offered to the rules in order; the first that returns true handled it.
class ModalAnswerer
{
public:
    using Rule = std::function<bool(QWidget* modal)>;
    explicit ModalAnswerer(QList<Rule> rules);
    ~ModalAnswerer();
    QStringList seenTitles;

private:
    QList<Rule> rules;
    QTimer timer;
};

// Rules: a dialog whose window title contains `title` gets its button labelled `button` (the
// standard Cancel/OK buttons by their texts "Cancel" and "OK") clicked.
ModalAnswerer::Rule clickButton(const QString& title, const QString& button);
// The symbol choice dialog accepted as it opens (the fetched symbol, storage library "kelvora").
ModalAnswerer::Rule acceptSymbolChoice();
// Any input dialog titled `title` answered with `text` (empty: cancelled).
ModalAnswerer::Rule answerInput(const QString& title, const QString& text);

bool waitUntil(const std::function<bool()>& condition, int ms = 20000);

} // namespace fetchflowtest
