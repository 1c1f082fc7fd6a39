#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// The log of one running part fetch: one line per step ("▸ " running, "✓ " done, "✗ " failed),
// the running step's latest status, and Cancel. It only shows what the fetch flow tells it; the
// flow learns that the user wants to stop through cancelRequested. A failed fetch leaves the
// dialog open so the reason can be read. GUI thread only.
class FetchProgressDialog : public QDialog
{
    Q_OBJECT
public:
    FetchProgressDialog(const QString& mpn, QWidget* parent, bool symbolOnly);

    // Marks the running step done and starts a new one.
    void addStep(const QString& text);
    void completeRunningStep();
    // Marks the running step failed and logs the reason; the dialog stays open, saying that the
    // fetch has ended.
    void failStep(const QString& text);
    // Marks the running step failed and logs the reason while the fetch goes on without what
    // that step would have brought.
    void failRunningStep(const QString& text);
    // Marks the running step done and closes the dialog.
    void finish();
    void setStatusText(const QString& text);

signals:
    // The user closed, escaped or cancelled before the fetch ended; emitted at most once.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void markRunningStepFailed(const QString& text);

    QString subject; // the MPN, as the user gave it
    bool symbolOnly = false;
    QLabel* introLabel = nullptr;
    QListWidget* stepList = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* cancelButton = nullptr;
    int runningRow = -1;
    bool finished = false;
    bool cancelled = false;
};
