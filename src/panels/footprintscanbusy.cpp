/*
 * Runs the library scan on a worker thread while a local event loop on the calling thread keeps a
 * busy dialog painted. The call blocks until the thread has finished and then returns the result
 * by value.
 */
#include "footprintscanbusy.h"

#include "canvas/busyspinner.h"
#include "model/outofmemory.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>

#include <memory>

namespace FootprintScanBusy {

QList<FootprintLibInfo> scanWithBusy(QWidget* parent, const QStringList& dirs, const QString& message)
{
    QDialog dialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    dialog.setModal(true);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QHBoxLayout(&dialog);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(12);
    auto* spinner = new BusySpinner(&dialog);
    layout->addWidget(spinner);
    const QString text = message.isEmpty()
        ? QCoreApplication::translate("FootprintScanBusy", "Scanning footprint libraries...")
        : message;
    layout->addWidget(new QLabel(text, &dialog));
    dialog.show();
    spinner->start();

    // The worker writes the result once, before it finishes; the wait below orders that write
    // before the read.
    QList<FootprintLibInfo> result;
    const QStringList roots = dirs;
    // The worker writes to `result` on this stack frame, so the function must not return before
    // the thread has ended. The roots are captured as a copy.
    std::unique_ptr<QThread> thread(QThread::create([&result, roots] {
        if (ranOutOfMemory([&] { result = scanFootprintLibraries(roots); })) {
            // A scan that ran out of memory returns an empty list, not a partial one.
            result.clear();
            qWarning("[footprints] %s", qPrintable(outOfMemoryMessage()));
        }
    }));
    QEventLoop loop;
    // Queued: a scan that ends before exec() starts still ends the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished() is emitted shortly before the thread has really ended, and destroying a QThread
    // that still runs is fatal, hence the wait before reset().
    thread->wait();
    thread.reset();

    spinner->stop();
    dialog.close();
    return result;
}

} // namespace FootprintScanBusy
