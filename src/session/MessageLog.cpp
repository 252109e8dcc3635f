/*
 * Keeps a bounded, mutex-guarded history of shown texts. add trims and filters a text, appends it
 * and drops the oldest entries past the capacity, while newestFirst and size read under the same
 * lock.
 */
#include "session/MessageLog.h"

#include <algorithm>

namespace tg::session {

// A capacity of 0 becomes 1, so the log always keeps at least the newest entry.
MessageLog::MessageLog(size_t capacity) : m_capacity(std::max<size_t>(1, capacity))
{
}

bool MessageLog::add(LoggedKind kind, const QString &text, const QDateTime &time)
{
    const QString kept = text.trimmed();
    if (kept.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    // A message box is kept every time it is shown; a status text only when it changes.
    if (kind == LoggedKind::Status && !m_entries.empty() && m_entries.back().kind == kind &&
        m_entries.back().text == kept)
        return false;
    m_entries.push_back({time, kind, kept});
    // With capacity 1000, the 1001st kept text pushes out the oldest one.
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
    return true;
}

std::vector<LoggedMessage> MessageLog::newestFirst() const
{
    std::lock_guard lock(m_mutex);
    // The entries are copied in reverse under the lock, so the caller's list stays fixed while
    // other threads add.
    return {m_entries.rbegin(), m_entries.rend()};
}

size_t MessageLog::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

QString kindName(LoggedKind kind)
{
    switch (kind) {
    case LoggedKind::Status:
        return QStringLiteral("Status");
    case LoggedKind::Information:
        return QStringLiteral("Information");
    case LoggedKind::Warning:
        return QStringLiteral("Warning");
    case LoggedKind::Error:
        return QStringLiteral("Error");
    case LoggedKind::Question:
        return QStringLiteral("Question");
    }
    return QString();
}

} // namespace tg::session
