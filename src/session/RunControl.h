#pragma once

#include <QString>
#include <atomic>
#include <functional>

namespace tg::session {

/**
 * What long work reports and where it can be stopped. The abort flag may be
 * set from any thread; the work polls it at fixed places. processEvents()
 * marks the places where the work gives the window a chance to react (the
 * desktop uses it to deliver progress; tests use it to abort at a chosen
 * point). None of the callbacks may start another run.
 */
class RunControl
{
public:
    std::function<void(const QString &)> onStatus;
    std::function<void(int maximum)> onGaugeMaximum;
    std::function<void(int position)> onGauge;
    std::function<void()> onProcessEvents;

    void requestAbort() { m_abort.store(true, std::memory_order_relaxed); }
    /// Asks work made of several runs (a video) to end after the run in progress; that run finishes.
    void requestStop() { m_stop.store(true, std::memory_order_relaxed); }
    void clearStop() { m_stop.store(false, std::memory_order_relaxed); }
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }
    void clearAbort() { m_abort.store(false, std::memory_order_relaxed); }
    bool abortRequested() const { return m_abort.load(std::memory_order_relaxed); }

    void status(const QString &text) const
    {
        if (onStatus)
            onStatus(text);
    }
    void gaugeMaximum(int maximum) const
    {
        if (onGaugeMaximum)
            onGaugeMaximum(maximum);
    }
    void gauge(int position) const
    {
        if (onGauge)
            onGauge(position);
    }
    void processEvents() const
    {
        if (onProcessEvents)
            onProcessEvents();
    }

private:
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_stop{false};
};

} // namespace tg::session
