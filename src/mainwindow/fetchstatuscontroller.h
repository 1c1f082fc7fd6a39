#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class MpnFetcher;
class QLabel;
class QMainWindow;
class QProgressBar;
struct PartFetchResult;

// The part-data fetcher and its progress and results as the status bar shows them: a label and
// a small progress bar, hidden while nothing is fetched.
class FetchStatusController : public QObject
{
    Q_OBJECT
public:
    explicit FetchStatusController(QMainWindow* window);

    MpnFetcher* fetcher() const { return m_fetcher; }
    QLabel* statusLabel() const { return m_label; }
    QProgressBar* progressBar() const { return m_progress; }

private:
    void showProgress(int done, int total);
    void showFinished(const QString& mpn, const PartFetchResult& result);
    void showStatusText(const QString& status);
    void showSkippedAmbiguous(const QString& mpn, const QStringList& candidates);

    QMainWindow* m_window;
    MpnFetcher* m_fetcher = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_progress = nullptr;
};
