#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tg::test {

/**
 * Lowers this process's file-size limit, so that writes past it fail even for
 * root (permissions do not stop root; the limit does). SIGXFSZ is ignored so
 * that the write reports EFBIG instead of ending the process.
 */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = m_active && (m_old.rlim_max == RLIM_INFINITY || m_old.rlim_max >= bytes) &&
                   setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace tg::test
