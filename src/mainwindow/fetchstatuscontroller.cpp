#include "mainwindow/fetchstatuscontroller.h"

#include "fetch/mpnfetcher.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

FetchStatusController::FetchStatusController(QMainWindow* window)
    : m_window(window)
{
    m_label = new QLabel(QString(), window);
    m_progress = new QProgressBar(window);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(12);
    m_progress->setFixedWidth(110);
    m_label->hide();
    m_progress->hide();

    m_fetcher = new MpnFetcher(this);
    connect(m_fetcher, &MpnFetcher::progress, this, &FetchStatusController::showProgress);
    connect(m_fetcher, &MpnFetcher::mpnFinished, this, &FetchStatusController::showFinished);
    connect(m_fetcher, &MpnFetcher::cseStatusChanged, this, &FetchStatusController::showStatusText);
    connect(m_fetcher, &MpnFetcher::mouserStatusChanged, this, &FetchStatusController::showStatusText);
    connect(m_fetcher, &MpnFetcher::mpnSkippedAmbiguous, this, &FetchStatusController::showSkippedAmbiguous);
}

void FetchStatusController::showProgress(int done, int total)
{
    if (total > 0 && done < total) {
        m_label->setText(tr("Fetching MPNs: %1 of %2").arg(done).arg(total));
        m_label->setToolTip(tr("Pending: %1").arg(m_fetcher->pendingMpns().join(QStringLiteral(", "))));
        m_label->show();
        m_progress->setMaximum(total);
        m_progress->setValue(done);
        m_progress->show();
    } else {
        m_label->hide();
        m_progress->hide();
    }
}

void FetchStatusController::showFinished(const QString& mpn, const PartFetchResult& result)
{
    m_window->statusBar()->showMessage(
        tr("MPN %1: %2 (provider: %3)").arg(mpn, result.error.isEmpty() ? tr("ok") : tr("failed"), result.provider),
        4000);
}

void FetchStatusController::showStatusText(const QString& status)
{
    if (status.isEmpty())
        return;
    m_label->setText(status);
    m_label->show();
}

void FetchStatusController::showSkippedAmbiguous(const QString& mpn, const QStringList& candidates)
{
    m_window->statusBar()->showMessage(tr("Skipped %1: Mouser ambiguous (%2). Supply manufacturer explicitly.")
                                           .arg(mpn, candidates.join(QStringLiteral(", "))),
                                       8000);
}
