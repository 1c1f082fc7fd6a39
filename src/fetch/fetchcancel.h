#pragma once

#include <QObject>

// A request to stop one running fetch, shared by its blocking waits: each wait connects to
// stopRequested and ends early, and the steps between the waits test requested(). The fetch
// honours it and returns; nothing is torn down under it. Same thread as the fetch.
class FetchCancel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits stopRequested the first time only.
    void request();
    bool requested() const { return m_requested; }
    // For the next fetch.
    void reset() { m_requested = false; }

signals:
    void stopRequested();

private:
    bool m_requested = false;
};
