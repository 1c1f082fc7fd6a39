// The price comparison box of the Properties panel: the stored offers of the shown part, a
// fresh Mouser and DigiKey query, and the choice of the part's price source.
#include "model/partkeys.h"
#include "symboleditor.h"

#include "fetch/supplierquote.h"
#include "model/project.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The smallest unit price above 0 among the breaks; 0 when there is none.
double lowestPositivePrice(const QList<PriceBreak>& breaks)
{
    // 0.0 also stands for "nothing found yet", so the first positive price is taken whatever its
    // size. Breaks of 0, 2.50 and 1.80 give 1.80: the 0 is skipped, 2.50 is taken, then 1.80
    // undercuts it.
    double lowest = 0.0;
    for (const PriceBreak& b : breaks) {
        if (b.unitPrice > 0.0 && (lowest <= 0.0 || b.unitPrice < lowest))
            lowest = b.unitPrice;
    }
    return lowest;
}

PriceSnapshot snapshotFromQuote(const SupplierQuote& quote)
{
    PriceSnapshot s;
    s.source = quote.supplier;
    // The lowest price is searched over all breaks, while only the first four are stored below.
    // With six falling breaks the price is the sixth one's and does not appear in s.breaks.
    s.price = lowestPositivePrice(quote.priceBreaks);
    s.currency = quote.currency;
    s.stock = quote.stock;
    s.url = quote.productUrl;
    s.breaks = quote.priceBreaks.mid(0, 4);
    return s;
}

// The result points into the project's own component list, so it holds only as long as that list
// is left unchanged. A null project gives null, which lets the caller pass one without a check.
const Component* componentWithReference(const Project* project, const QString& reference)
{
    if (!project)
        return nullptr;
    for (const Component& component : project->components) {
        if (component.refdes == reference)
            return &component;
    }
    return nullptr;
}

} // namespace

void SymbolEditor::fillPriceTable(const QString& mpn)
{
    // This must come before showPriceStatus, which builds its text from priceMpn.
    priceMpn = mpn.trimmed();
    showPriceStatus();
    if (priceRefreshButton)
        priceRefreshButton->setEnabled(!priceMpn.isEmpty() && !fieldsLocked);

    SymbolEditorHost* host = m_mainWindow ? m_host : nullptr;
    const Project* project = host ? host->document() : nullptr;
    const Component* component = boundRefdes.isEmpty() ? nullptr : componentWithReference(project, boundRefdes);
    if (component) {
        // Price data is kept per BOM group, so components that share a group key share offers and
        // source. A group without an entry yields a default BomMeta, whose empty offer list leads
        // to the stored part below.
        const BomMeta meta = project->bomMeta.value(bomGroupKey(component->cls, component->value));
        QList<PriceSnapshot> offers = meta.priceSnapshots;
        QString source = meta.priceSource;
        if (offers.isEmpty() && !priceMpn.isEmpty()) {
            const CustomPart stored = host->customPartFor(priceMpn);
            if (!stored.mpn.trimmed().isEmpty() && !stored.priceSnapshot.isEmpty()) {
                offers = stored.priceSnapshot;
                // The group's own source wins; the stored part's source only fills a gap.
                if (source.isEmpty())
                    source = stored.priceSource;
            }
        }
        priceSource = source.trimmed().isEmpty() ? QStringLiteral("Mouser") : source;
        // A bound component ends the lookup here even when no offers were found, and the empty
        // list is then what is shown.
        showPriceSnapshots(offers);
        return;
    }
    if (host && !priceMpn.isEmpty()) {
        const CustomPart stored = host->customPartFor(priceMpn);
        if (!stored.mpn.trimmed().isEmpty() && !stored.priceSnapshot.isEmpty()) {
            priceSource = stored.priceSource.trimmed().isEmpty() ? QStringLiteral("Mouser") : stored.priceSource;
            showPriceSnapshots(stored.priceSnapshot);
            return;
        }
    }
    if (priceTable)
        priceTable->setRowCount(0);
}

void SymbolEditor::showPriceStatus()
{
    if (!priceStatusLabel)
        return;
    const QString name = mpnEdit ? mpnEdit->text().trimmed() : QString();
    // The first case that holds decides the text: with no MPN, a component bound as R5 shows "(R5
    // has no MPN)" even if the name field is filled.
    if (!priceMpn.isEmpty())
        priceStatusLabel->setText(tr("%1 (NZD)").arg(priceMpn));
    else if (!boundRefdes.isEmpty())
        priceStatusLabel->setText(tr("(%1 has no MPN)").arg(boundRefdes));
    else if (name.isEmpty())
        priceStatusLabel->setText(tr("(no MPN)"));
    else
        priceStatusLabel->setText(tr("(no MPN: %1 is a generic symbol)").arg(name));
}

QString SymbolEditor::formPartNumber() const
{
    // "Device:R" names a kind of part: no distributor sells an "R".
    const QString library = libraryCombo ? libraryCombo->currentText() : QString();
    return namesKindsOfParts(library) || !mpnEdit ? QString() : mpnEdit->text().trimmed();
}

QString SymbolEditor::newSymbolMpnHint()
{
    return tr("MPN (becomes the symbol name + libId)");
}

void SymbolEditor::refreshPriceComparison()
{
    if (!priceTable || priceMpn.isEmpty()) {
        QMessageBox::information(this, tr("Price comparison"),
                                 tr("No MPN to compare. Fetch a part first, or open a component that has an MPN."));
        return;
    }
    // The source must be settled before the query results come in, because the link stored with
    // the part is picked by comparing against it.
    if (priceSource.trimmed().isEmpty())
        priceSource = QStringLiteral("Mouser");

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The queries run local event loops, so a second click could otherwise start another refresh
    // inside this one.
    if (priceRefreshButton)
        priceRefreshButton->setEnabled(false);
    // One after the other, each in its own local event loop; the window stays responsive.
    QList<SupplierQuote> quotes;
    quotes.append(mouser(priceMpn, 0));
    quotes.append(digikey(priceMpn, 0));
    if (priceRefreshButton)
        priceRefreshButton->setEnabled(true);
    QApplication::restoreOverrideCursor();

    QList<PriceSnapshot> snapshots;
    for (const SupplierQuote& quote : quotes) {
        // A failed query gives no snapshot, but its quote still gets a table row with the error
        // below.
        if (quote.error.isEmpty())
            snapshots.append(snapshotFromQuote(quote));
    }
    SymbolEditorHost* host = m_mainWindow ? m_host : nullptr;
    // When both queries fail nothing is written, so the offers stored earlier survive.
    if (!snapshots.isEmpty() && host) {
        if (!boundRefdes.isEmpty())
            host->applyBomPriceSnapshots(boundRefdes, snapshots);
        if (!priceMpn.trimmed().isEmpty()) {
            QString url;
            for (const PriceSnapshot& s : snapshots) {
                // The comparison ignores case, so "mouser" finds "Mouser". If the chosen source's
                // query failed, the link stays empty.
                if (s.source.compare(priceSource, Qt::CaseInsensitive) == 0) {
                    url = s.url;
                    break;
                }
            }
            host->storePartPriceSnapshot(priceMpn.trimmed(), priceSource, url, snapshots);
        }
    }
    priceSnapshots = snapshots;

    priceTable->setRowCount(0);
    for (const SupplierQuote& quote : quotes) {
        if (!quote.error.isEmpty())
            qWarning("[price] %s error: %s", quote.supplier.toUtf8().constData(), quote.error.toUtf8().constData());
        addPriceRow(quote.supplier, quote.currency, quote.stock, quote.productUrl, quote.priceBreaks.mid(0, 4),
                    lowestPositivePrice(quote.priceBreaks), quote.error);
    }
    priceTable->resizeColumnsToContents();
    priceTable->horizontalHeader()->setStretchLastSection(true);
}

void SymbolEditor::selectPriceSource(const QString& source, const QString& url)
{
    // The choice is kept even without a host, so a later refresh in this editor still uses it.
    priceSource = source;
    SymbolEditorHost* host = m_mainWindow ? m_host : nullptr;
    if (!host)
        return;
    if (!boundRefdes.isEmpty())
        host->applyBomPriceSource(boundRefdes, source, url);
    // The empty list is passed because choosing a source brings no new offers.
    if (!priceMpn.trimmed().isEmpty())
        host->storePartPriceSnapshot(priceMpn.trimmed(), source, url, {});
}
