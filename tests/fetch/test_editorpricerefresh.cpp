// The symbol editor's price comparison asking the suppliers again, against the stand-in server.
#include "helpers_fetch.h"

#include "fetch/secretsstore.h"
#include "model/project.h"
#include "standinserver.h"
#include "symedit/symboleditor.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using fetchtest::FetchEnvironment;
using standin::Reply;

// Records what the editor hands to the main window; owns the document it shows.
class RecordingHost : public SymbolEditorHost
{
public:
    const Project* document() const override { return &project; }
    CustomPart customPartFor(const QString&) override { return {}; }
    void updateStoredPartForSymbol(const QString&, const QList<QPair<QString, QString>>&) override { }
    void writeStoredPartFields(const QString&, const PartFields&, const QString&) override { }
    void applySavedSymbolToComponents(const QString&, const QString&) override { }
    void applyEditorMetaToComponent(const QString&, const PartFields&) override { }
    QString applyRefdesPrefixFromEditor(const QString& reference, const QString&) override { return reference; }
    void applyEditorTransformToComponent(const QString&, const QString&, bool, bool, int, double) override { }
    void registerPartLibrary(const QString&) override { }
    void reloadLibraryFile(const QString&) override { }
    void rebindComponentsToSavedSymbol(const QString&) override { }
    void refreshAfterSymbolSave() override { }
    bool deleteSymbolFromLibrary(const QString&) override { return false; }
    void applyBomPriceSnapshots(const QString& reference, const QList<PriceSnapshot>& snapshots) override
    {
        bomReference = reference;
        bomSnapshots = snapshots;
    }
    void applyBomPriceSource(const QString&, const QString&, const QString&) override { }
    void storePartPriceSnapshot(const QString& mpn, const QString& source, const QString& website,
                                const QList<PriceSnapshot>& snapshots) override
    {
        storedMpn = mpn;
        storedSource = source;
        storedWebsite = website;
        storedSnapshots = snapshots;
    }

    Project project;
    QString bomReference, storedMpn, storedSource, storedWebsite;
    QList<PriceSnapshot> bomSnapshots, storedSnapshots;
};

QByteArray digikeyProduct(const QByteArray& pricing)
{
    return R"json({"SearchLocaleUsed":{"Currency":"NZD"},"Product":{"QuantityAvailable":7,
      "ProductUrl":"https://digikey.test/p/lm358","Description":{"ProductDescription":"IC OPAMP"},
      "ProductVariations":[{"PackageType":{"Name":"Cut Tape (CT)"},"StandardPricing":)json" +
        pricing + "}]}}";
}

TEST(EditorPriceRefresh, OnlyDigikeyAnsweringStoresOneOfferAndShowsBothRows)
{
    FetchEnvironment env;
    setSecretValue(QStringLiteral("digikey_client_id"), QStringLiteral("id"));
    setSecretValue(QStringLiteral("digikey_client_secret"), QStringLiteral("secret"));
    env.server.on(QStringLiteral("/v1/oauth2/token"), Reply::json(R"({"access_token":"t","expires_in":3600})"));
    // Six breaks, the first priced 0: the offer keeps four breaks; its price is the lowest above 0.
    env.server.on(QStringLiteral("/products/v4/search/LM358/productdetails"),
                  Reply::json(digikeyProduct(R"([{"BreakQuantity":1,"UnitPrice":0},
        {"BreakQuantity":10,"UnitPrice":0.9},{"BreakQuantity":25,"UnitPrice":0.8},
        {"BreakQuantity":50,"UnitPrice":0.7},{"BreakQuantity":100,"UnitPrice":0.6},
        {"BreakQuantity":500,"UnitPrice":0.5}])")));

    RecordingHost host;
    Component u1;
    u1.refdes = "U1";
    u1.cls = "ic";
    u1.value = "LM358";
    host.project.components = {u1};
    QWidget window;
    SymbolEditor editor;
    editor.setHost(&host);
    editor.setMainWindow(&window);
    editor.bindToComponent("U1");
    editor.fillPriceTable("LM358");
    editor.refreshPriceComparison();

    ASSERT_EQ(host.bomSnapshots.size(), 1);
    const PriceSnapshot& offer = host.bomSnapshots.first();
    EXPECT_EQ(host.bomReference, "U1");
    EXPECT_EQ(offer.source, "DigiKey");
    EXPECT_EQ(offer.currency, "NZD");
    EXPECT_DOUBLE_EQ(offer.price, 0.5); // over all six breaks
    EXPECT_EQ(offer.breaks.size(), 4);
    EXPECT_EQ(host.storedMpn, "LM358");
    EXPECT_EQ(host.storedSource, "Mouser"); // nothing chosen yet
    EXPECT_EQ(host.storedWebsite, "");      // and Mouser gave no offer
    EXPECT_EQ(host.storedSnapshots, host.bomSnapshots);
    EXPECT_EQ(editor.shownPriceSnapshots(), host.bomSnapshots);

    QTableWidget* table = nullptr;
    for (QTableWidget* t : editor.findChildren<QTableWidget*>()) {
        if (t->columnCount() == 7)
            table = t;
    }
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), "Mouser");
    EXPECT_FALSE(table->cellWidget(0, 0)->isEnabled()); // its error row cannot be chosen
    EXPECT_EQ(table->item(1, 1)->text(), "DigiKey");
}

TEST(EditorPriceRefresh, WithoutAnMpnItOnlySaysSo)
{
    FetchEnvironment env;
    SymbolEditor editor;
    editor.fillPriceTable(" ");
    QString seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seen = box->text();
                box->accept();
            }
        }
    });
    poll.start(20);
    editor.refreshPriceComparison();
    poll.stop();
    EXPECT_EQ(seen, "No MPN to compare. Fetch a part first, or open a component that has an MPN.");
    EXPECT_TRUE(env.server.requests().isEmpty());
}

} // namespace
