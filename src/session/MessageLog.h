#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <mutex>
#include <vector>

namespace tg::session {

/// What kind of text the user was shown: a status bar text or a message box of one of the kinds.
enum class LoggedKind { Status, Information, Warning, Error, Question };

struct LoggedMessage
{
    QDateTime time;
    LoggedKind kind = LoggedKind::Status;
    QString text;
};

/**
 * The texts the window showed the user in this session, so one that went by
 * too fast, or was too long for the status bar, can be read again. Bounded:
 * the oldest entries go once the log holds `capacity`. A status text the
 * same as the newest entry is not kept twice (the status bar shows the same
 * caption again after every refresh). Texts may come from the run's thread
 * while the window reads the log, so every call locks.
 */
class MessageLog
{
public:
    explicit MessageLog(size_t capacity = 1000);

    /// Keeps the text (blanks at its ends removed; an empty one is not kept). True when it was kept.
    bool add(LoggedKind kind, const QString &text, const QDateTime &time = QDateTime::currentDateTime());
    /// Every entry kept, the newest first.
    std::vector<LoggedMessage> newestFirst() const;
    size_t size() const;
    size_t capacity() const { return m_capacity; }

private:
    mutable std::mutex m_mutex;
    std::deque<LoggedMessage> m_entries; ///< the oldest first
    size_t m_capacity;
};

/// The kind's word as the messages list shows it ("Status", "Error", ...).
QString kindName(LoggedKind kind);

} // namespace tg::session
