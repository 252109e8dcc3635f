#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace tg {

/// Outcome of an operation that can fail with a message for the user.
class [[nodiscard]] Status
{
public:
    static Status ok() { return Status(); }
    static Status error(QString message) { return Status(std::move(message)); }

    bool isOk() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    const QString &message() const { return m_message; }

private:
    Status() = default;
    explicit Status(QString message) : m_failed(true), m_message(std::move(message)) {}

    bool m_failed = false;
    QString m_message;
};

/// A value or the message that says why there is none.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failure) : m_message(failure.message()) {}

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return m_value.has_value(); }
    const QString &message() const { return m_message; }
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    T *operator->() { return &*m_value; }
    T take() { return std::move(*m_value); }

private:
    std::optional<T> m_value;
    QString m_message;
};

} // namespace tg
