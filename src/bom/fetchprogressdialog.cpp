/*
 * Keeps a list of fetch steps in which the first characters of a line are its state, and changes
 * that state by swapping the prefix. addStep records the new line in runningRow, and the complete
 * and fail methods find the step through it. Cancel, Close, the window's own close button and an
 * Escape during the fetch all end in closeEvent, which reports a cancel only while finished and
 * cancelled are both unset. Whatever ends the fetch therefore has to set finished before the
 * dialog closes.
 */
#include "bom/fetchprogressdialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The prefix is both what the user sees and the only mark that a row is still running, so a row's
// text is tested against it before it is changed.
const QString& runningPrefix()
{
    static const QString prefix = QString::fromUtf8("\u25B8 ");
    return prefix;
}

const QString& donePrefix()
{
    static const QString prefix = QString::fromUtf8("\u2713 ");
    return prefix;
}

const QString& failedPrefix()
{
    static const QString prefix = QString::fromUtf8("\u2717 ");
    return prefix;
}

const QColor kFailedColour(200, 0, 0);

} // namespace

FetchProgressDialog::FetchProgressDialog(const QString& mpn, QWidget* parent, bool symbolOnly)
    : QDialog(parent)
    , subject(mpn.trimmed())
    , symbolOnly(symbolOnly)
{
    const QString& name = subject;
    setWindowTitle(symbolOnly ? tr("Borrowing symbol \u2014 %1").arg(name) : tr("Fetching %1").arg(name));
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    // The MPN is escaped: it is the user's text inside rich text.
    auto* intro = introLabel =
        new QLabel(symbolOnly ? tr("Fetching the SYMBOL ONLY for <b>%1</b> (no part data is taken). Please "
                                   "wait\u2026")
                                    .arg(name.toHtmlEscaped())
                              : tr("Fetching part data for <b>%1</b>. Please wait\u2026").arg(name.toHtmlEscaped()),
                   this);
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::RichText);
    layout->addWidget(intro);

    stepList = new QListWidget(this);
    stepList->setObjectName(QStringLiteral("stepList"));
    stepList->setSelectionMode(QAbstractItemView::NoSelection);
    stepList->setFocusPolicy(Qt::NoFocus);
    stepList->setMinimumHeight(160);
    layout->addWidget(stepList, 1);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statusLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setEnabled(false);
    buttons->addWidget(cancelButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void FetchProgressDialog::addStep(const QString& text)
{
    if (!stepList)
        return;
    // Has to come before the new row is stored: runningRow still points at the previous step here.
    completeRunningStep();
    stepList->addItem(runningPrefix() + text);
    runningRow = stepList->count() - 1;
    stepList->scrollToBottom();
    statusLabel->clear();
}

void FetchProgressDialog::completeRunningStep()
{
    if (runningRow < 0 || !stepList)
        return;
    QListWidgetItem* item = stepList->item(runningRow);
    // The prefix test makes a second call harmless, since a row already marked done or failed no
    // longer starts with the running mark. mid() cuts off just the prefix: "▸ Login" becomes "✓
    // Login".
    if (item && item->text().startsWith(runningPrefix()))
        item->setText(donePrefix() + item->text().mid(runningPrefix().size()));
}

// Marks the running row and appends the reason as a row of its own. runningRow is left as it is;
// the callers decide whether more steps follow.
void FetchProgressDialog::markRunningStepFailed(const QString& text)
{
    if (!stepList)
        return;
    if (runningRow >= 0) {
        if (QListWidgetItem* item = stepList->item(runningRow)) {
            if (item->text().startsWith(runningPrefix()))
                item->setText(failedPrefix() + item->text().mid(runningPrefix().size()));
            item->setForeground(kFailedColour);
        }
    }
    auto* failure = new QListWidgetItem(failedPrefix() + text);
    failure->setForeground(kFailedColour);
    stepList->addItem(failure);
    stepList->scrollToBottom();
}

// With step "A" on row 0, a failure "no reply" gives "✗ A" on row 0 and "✗ no reply" on row 1; a
// following addStep("B") lands on row 2 and touches neither.
void FetchProgressDialog::failRunningStep(const QString& text)
{
    markRunningStepFailed(text);
    // The failed line is done with: the next step does not tick it.
    runningRow = -1;
    statusLabel->clear();
}

void FetchProgressDialog::failStep(const QString& text)
{
    markRunningStepFailed(text);
    statusLabel->clear();
    finished = true;
    // Nothing runs any more: no "Please wait".
    introLabel->setText(symbolOnly ? tr("Borrowing the symbol for <b>%1</b> failed: the reason is the last line below.")
                                         .arg(subject.toHtmlEscaped())
                                   : tr("Fetching part data for <b>%1</b> failed: the reason is the last line below.")
                                         .arg(subject.toHtmlEscaped()));
    closeButton->setEnabled(true);
    closeButton->setDefault(true);
    closeButton->setFocus();
}

void FetchProgressDialog::finish()
{
    completeRunningStep();
    // Must precede close(), which runs closeEvent at once; otherwise a successful fetch would emit
    // cancelRequested.
    finished = true;
    close();
}

void FetchProgressDialog::setStatusText(const QString& text)
{
    statusLabel->setText(text);
}

void FetchProgressDialog::closeEvent(QCloseEvent* event)
{
    if (!finished && !cancelled) {
        // Both flags are set before the signal goes out, so a slot that closes the dialog again,
        // or calls finish(), cannot cause a second emission.
        finished = true;
        cancelled = true;
        emit cancelRequested();
    }
    QDialog::closeEvent(event);
}

void FetchProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is handled here so that a cancel passes through closeEvent. Once finished is set the
    // key is swallowed, which keeps a failed log on screen until it is closed another way.
    if (event->key() == Qt::Key_Escape) {
        if (!finished)
            close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
