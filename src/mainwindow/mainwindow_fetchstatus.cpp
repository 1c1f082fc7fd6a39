// The fetcher's progress and results as shown in the status bar.
#include "mainwindow.h"

#include "fetch/mpnfetcher.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

// Shows what the fetcher reports in the status bar. This method links the fetcher's signals to the
// handlers below, so both the fetcher and this call are needed before anything appears. Progress
// and provider status texts share one label, where the latest text replaces the previous one,
// while finished and skipped parts appear as temporary messages.
void MainWindow::connectFetcher()
{
    if (!fetcher)
        return;
    connect(fetcher, &MpnFetcher::progress, this, &MainWindow::onFetchProgress);
    connect(fetcher, &MpnFetcher::mpnFinished, this, &MainWindow::onFetchMpnFinished);
    connect(fetcher, &MpnFetcher::cseStatusChanged, this, &MainWindow::onFetchStatusText);
    connect(fetcher, &MpnFetcher::mouserStatusChanged, this, &MainWindow::onFetchStatusText);
    connect(fetcher, &MpnFetcher::mpnSkippedAmbiguous, this, &MainWindow::onFetchSkippedAmbiguous);
}

void MainWindow::onFetchProgress(int done, int total)
{
    if (!fetchStatusLabel || !fetchProgressBar)
        return;
    // With 3 of 8 done the label and bar are shown; 8 of 8, or a total of 0, hides them.
    if (total > 0 && done < total) {
        fetchStatusLabel->setText(tr("Fetching MPNs: %1 of %2").arg(done).arg(total));
        const QStringList pending = fetcher ? fetcher->pendingMpns() : QStringList();
        fetchStatusLabel->setToolTip(tr("Pending: %1").arg(pending.join(QStringLiteral(", "))));
        fetchStatusLabel->show();
        // The maximum is set before the value because a progress bar ignores values outside its
        // range: 180 of 250 would be lost against a maximum of 100.
        fetchProgressBar->setMaximum(total);
        fetchProgressBar->setValue(done);
        fetchProgressBar->show();
    } else {
        fetchStatusLabel->hide();
        fetchProgressBar->hide();
    }
}

void MainWindow::onFetchMpnFinished(const QString& mpn, const PartFetchResult& result)
{
    // An empty error text counts as success.
    statusBar()->showMessage(
        tr("MPN %1: %2 (provider: %3)").arg(mpn, result.error.isEmpty() ? tr("ok") : tr("failed"), result.provider),
        5000);
}

void MainWindow::onFetchStatusText(const QString& status)
{
    // An empty status leaves the current text in place instead of blanking the label.
    if (status.isEmpty() || !fetchStatusLabel)
        return;
    fetchStatusLabel->setText(status);
    fetchStatusLabel->show();
}

void MainWindow::onFetchSkippedAmbiguous(const QString& mpn, const QStringList& candidates)
{
    statusBar()->showMessage(tr("Skipped %1: Mouser ambiguous (%2). Supply manufacturer explicitly.")
                                 .arg(mpn, candidates.join(QStringLiteral(", "))),
                             8000);
}
