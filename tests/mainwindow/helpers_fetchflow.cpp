/*
 * Plays the web services and the person at the dialogs while a test runs a fetch flow. StandIns
 * sends the listed services to one local server and stores credentials; its methods then script
 * replies by URL path, and requestCount reads back what the server received. ModalAnswerer offers
 * the active modal dialog to its rules on a timer, and the small factory functions build such
 * rules. waitUntil keeps the event loop turning, so replies and rules can act meanwhile. The
 * answerer must exist before the flow opens a dialog, because a modal dialog holds up the code
 * that called it.
 */
#include "helpers_fetchflow.h"

#include "fetch/configdir.h"
#include "fetch/csepartidcache.h"
#include "fetch/digikeytokencache.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "testzip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace fetchflowtest {

namespace {

// The constructor and the destructor both walk this list, so a service added here is redirected
// and also released again.
const FetchService kServices[] = {FetchService::MouserApi,  FetchService::DigikeyApi,  FetchService::DigikeySandboxApi,
                                  FetchService::DigikeyWeb, FetchService::OctopartApi, FetchService::Cse};
const QString kMouserPath = QStringLiteral("/api/v1.0/search/partnumber");
const QString kTokenPath = QStringLiteral("/v1/oauth2/token");
const QString kCsePath = QStringLiteral("/ga/model.php");

} // namespace

StandIns::StandIns()
{
    for (FetchService service : kServices)
        setServiceBaseUrlForTesting(service, server.baseUrl());
    // Removed from the whole test process, so that values from the developer's shell cannot mix
    // with the credentials stored below. The destructor leaves them unset.
    for (const char* name : {"MOUSER_API_KEY", "DIGIKEY_CLIENT_ID", "DIGIKEY_CLIENT_SECRET", "CSE_USERNAME",
                             "CSE_PASSWORD", "DIGIKEY_SANDBOX"})
        qunsetenv(name);
    setSecretValue(QStringLiteral("mouser_api_key"), QStringLiteral("mk"));
    setSecretValue(QStringLiteral("digikey_client_id"), QStringLiteral("id"));
    setSecretValue(QStringLiteral("digikey_client_secret"), QStringLiteral("secret"));
    setSecretValue(QStringLiteral("cse_username"), QStringLiteral("u"));
    setSecretValue(QStringLiteral("cse_password"), QStringLiteral("p"));
    digikeyTokenCache().clear();
    server.on(kTokenPath, standin::Reply::json(R"({"access_token":"tok","expires_in":3600})"));
    // Product lookups start out as not found; a test that wants a DigiKey part calls digikey(true)
    // afterwards.
    digikey(false);
}

StandIns::~StandIns()
{
    // The server is a member and is destroyed only after this body, so no service is left pointing
    // at a server that has gone.
    for (FetchService service : kServices)
        setServiceBaseUrlForTesting(service, QUrl());
    digikeyTokenCache().clear();
}

void StandIns::mouser(const QStringList& manufacturers, const QString& packageCase, const QString& description,
                      int delayMs)
{
    // The JSON is joined from raw text with no escaping, so a quote or backslash in an argument
    // would break the reply. Two manufacturers give two objects with a comma between them; an
    // empty list gives "Parts":[].
    QByteArray parts;
    for (const QString& m : manufacturers) {
        parts += (parts.isEmpty() ? "" : ",") + QByteArray("{\"Manufacturer\":\"") + m.toUtf8() +
            "\",\"Description\":\"" + description.toUtf8() +
            "\",\"DataSheetUrl\":\"https://mouser.test/ds.pdf\",\"ProductDetailUrl\":\"https://mouser.test/p\","
            "\"AvailabilityInStock\":\"100 In Stock\",\"ProductAttributes\":[{\"AttributeName\":\"Package / "
            "Case\",\"AttributeValue\":\"" +
            packageCase.toUtf8() + "\"}],\"PriceBreaks\":[{\"Quantity\":1,\"Price\":\"$0.50\",\"Currency\":\"USD\"}]}";
    }
    standin::Reply reply =
        standin::Reply::json("{\"Errors\":[],\"SearchResults\":{\"NumberOfResult\":1,\"Parts\":[" + parts + "]}}");
    reply.delayMs = delayMs;
    server.on(kMouserPath, reply);
}

void StandIns::mouserPerMpn()
{
    // The reply is built for each request from the part number in its body, so one registration
    // serves them all: "X1" gets the description "X1 part" and the datasheet ".../X1.pdf". A body
    // without that field yields an empty part number, not an error.
    server.on(kMouserPath, [](const standin::Request& request) {
        const QByteArray mpn = QJsonDocument::fromJson(request.body)
                                   .object()
                                   .value(QStringLiteral("SearchByPartRequest"))
                                   .toObject()
                                   .value(QStringLiteral("mouserPartNumber"))
                                   .toString()
                                   .toUtf8();
        return standin::Reply::json(
            "{\"Errors\":[],\"SearchResults\":{\"NumberOfResult\":1,\"Parts\":[{\"Manufacturer\":\"Maker\","
            "\"Description\":\"" +
            mpn + " part\",\"DataSheetUrl\":\"https://mouser.test/" + mpn +
            ".pdf\",\"ProductDetailUrl\":\"https://mouser.test/p/" + mpn +
            "\",\"AvailabilityInStock\":\"100 In Stock\",\"PriceBreaks\":[{\"Quantity\":1,\"Price\":\"$0.50\","
            "\"Currency\":\"USD\"}]}]}}");
    });
}

void StandIns::mouserSilent()
{
    server.on(kMouserPath, standin::Reply::silence());
}

void StandIns::digikey(bool found, const QString& supplierDevicePackage)
{
    server.on(kTokenPath, standin::Reply::json(R"({"access_token":"tok","expires_in":3600})"));
    server.on(QStringLiteral("/products/v4/search/"), standin::Reply::json("{}", 404));
    // Captured by value, because the server calls this handler long after digikey() has returned.
    const auto answer = [found, supplierDevicePackage](const standin::Request&) {
        if (!found)
            return standin::Reply::json("{}", 404);
        // The raw string needs its "json" delimiter: the text holds a parenthesis followed by a
        // quote, in "Cut Tape (CT)", which would end a plain raw string early.
        return standin::Reply::json(
            QByteArray(R"json({"SearchLocaleUsed":{"Currency":"USD"},"Product":{"QuantityAvailable":7,
              "ProductUrl":"https://digikey.test/p","DatasheetUrl":"https://digikey.test/ds.pdf",
              "Description":{"ProductDescription":"DK part","DetailedDescription":""},
              "Manufacturer":{"Name":"DK Maker"},
              "Parameters":[{"ParameterText":"Supplier Device Package","ValueText":")json") +
            supplierDevicePackage.toUtf8() + R"json("}],
              "ProductVariations":[{"PackageType":{"Name":"Cut Tape (CT)"},"StandardPricing":[{"BreakQuantity":1,"UnitPrice":0.4}]}]}})json");
    };
    // Every product path of the stand-in answers alike.
    for (const char* mpn : {"IC1", "PART1", "PART2", "DONOR1", "NEW1", "X1"})
        server.on(QStringLiteral("/products/v4/search/%1/productdetails").arg(QLatin1String(mpn)), answer);
    // Adds AUTO0 to AUTO29 to the six names above. A test that looks up another part number has to
    // add it here to have this handler registered for it.
    for (int i = 0; i < 30; ++i)
        server.on(QStringLiteral("/products/v4/search/AUTO%1/productdetails").arg(i), answer);
}

void StandIns::cse(const QString& mpn, const QString& manufacturer, const QString& symbolName)
{
    // One id does for different parts, since the reply below is registered for the path alone and
    // does not depend on the part asked for.
    storeCsePartId(mpn, manufacturer, QStringLiteral("77"));
    server.on(kCsePath,
              standin::Reply::zip(standin::makeZip(
                  {{symbolName + QStringLiteral(".kicad_sym"), symbolLibraryText(symbolName, "Fetched IC"), false}})));
}

void StandIns::cseFails(const QString& mpn, const QString& manufacturer)
{
    // The part id is still cached, so the flow gets past the lookup and meets the error 500 at the
    // download.
    storeCsePartId(mpn, manufacturer, QStringLiteral("77"));
    server.on(kCsePath, standin::Reply::json("{}", 500));
}

int StandIns::requestCount(const QString& pathPrefix) const
{
    int n = 0;
    // A prefix gathers related paths: "/products/v4/search/" counts the lookups of all part
    // numbers together.
    for (const standin::Request& r : server.requests())
        n += r.path.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

QByteArray symbolLibraryText(const QString& name, const QString& description)
{
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the name stays as it
    // is. For "IC1" the nested unit is named "IC1_1_1", which keeps the parent's name as its
    // prefix as KiCad expects.
    return QStringLiteral("(kicad_symbol_lib (version 20231120) (generator \"test\")\n"
                          "  (symbol \"%1\" (in_bom yes) (on_board yes)\n"
                          "    (property \"Reference\" \"U\" (at 0 0 0))\n"
                          "    (property \"Value\" \"%1\" (at 0 0 0))\n"
                          "    (property \"Description\" \"%2\" (at 0 0 0) (effects (hide yes)))\n"
                          "    (symbol \"%1_1_1\"\n"
                          "      (rectangle (start -5 5) (end 5 -5) (stroke (width 0.254)) (fill (type background)))\n"
                          "      (pin input line (at -7.62 0 0) (length 2.54) (name \"IN\") (number \"1\"))\n"
                          "      (pin output line (at 7.62 0 180) (length 2.54) (name \"OUT\") (number \"2\"))))\n"
                          ")\n")
        .arg(name, description)
        .toUtf8();
}

ModalAnswerer::ModalAnswerer(QList<Rule> rules)
    : rules(std::move(rules))
{
    timer.setInterval(20);
    // The lambda holds `this`. The timer is declared after the rules and so is destroyed before
    // them, and no tick can reach rules that are gone.
    QObject::connect(&timer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The constructor's parameter has the same name and hides the member, hence `this->`. A
        // dialog that no rule takes is not recorded and is offered again at the next tick.
        for (const Rule& rule : this->rules) {
            if (rule(modal)) {
                // The title is read after the rule has acted, so a rule may close the dialog but
                // must not delete it. If a rule returns true and the dialog stays open, the next
                // tick handles and records it again.
                seenTitles.append(modal->windowTitle());
                return;
            }
        }
    });
    timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

namespace {

// Searches all descendants and ignores the mnemonic mark, so "&OK" matches "OK". Hidden and
// disabled buttons do not count; the rule then returns false and tries again at a later tick, once
// the button can be used.
QAbstractButton* buttonLabelled(QWidget* dialog, const QString& label)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && b->isEnabled() && b->text().remove(QLatin1Char('&')) == label)
            return b;
    }
    return nullptr;
}

} // namespace

ModalAnswerer::Rule clickButton(const QString& title, const QString& button)
{
    return [title, button](QWidget* modal) {
        // A part of the title is enough, and an empty `title` matches every dialog.
        if (!modal->windowTitle().contains(title))
            return false;
        QAbstractButton* b = buttonLabelled(modal, button);
        if (!b)
            return false;
        b->click();
        return true;
    };
}

ModalAnswerer::Rule acceptSymbolChoice()
{
    return [](QWidget* modal) {
        // Compares the class name through the meta-object, so the dialog's header is not needed
        // here; renaming the class would stop this rule from matching.
        if (!modal->inherits("FetchSymbolChoiceDialog"))
            return false;
        QAbstractButton* ok = buttonLabelled(modal, QStringLiteral("OK"));
        if (!ok)
            return false;
        ok->click();
        return true;
    };
}

ModalAnswerer::Rule answerInput(const QString& title, const QString& text)
{
    return [title, text](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        if (!input || !input->windowTitle().contains(title))
            return false;
        // Empty text means cancel, so this rule cannot accept an empty entry.
        if (text.isEmpty()) {
            input->reject();
        } else {
            if (input->comboBoxItems().isEmpty())
                input->setTextValue(text);
            else
                input->setTextValue(text);
            input->accept();
        }
        return true;
    };
}

// The condition is tested before the clock, so one that already holds returns at once, and even a
// limit of 0 tests it once. qWait processes events between tests; a plain sleep would stall the
// replies and timers being waited for.
bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace fetchflowtest
