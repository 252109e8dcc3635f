/*
 * Keeps one interrupt guard's state in static buffers filled before the handler is installed, so
 * the handler only unlinks, writes and exits. RemoveOnInterrupt installs that handler for SIGINT
 * and SIGTERM and keeps the previous actions, and its destructor puts them back. The buffers are
 * shared, so a second guard would replace the first one's file and notice. The output helpers set
 * errno to 0 first, so a failure that leaves errno unset is reported as EIO.
 */
#include "cli/Signals.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tg::cli {

namespace {

// What the handler needs, made before it is installed: a handler may only call what is safe in a
// signal (unlink, write, _exit), so nothing is allocated or converted there.
char partFile[4096];
char notice[4600];
size_t noticeLength = 0;
struct sigaction previousInt, previousTerm;

extern "C" void removeAndEnd(int signal)
{
    ::unlink(partFile);
    // The result is ignored, because the program ends on the next line either way.
    [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, notice, noticeLength);
    ::_exit(128 + signal);
}

} // namespace

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

RemoveOnInterrupt::RemoveOnInterrupt(const QString &file, const QString &made)
{
    const QByteArray name = QFile::encodeName(file);
    const QByteArray text =
        QStringLiteral("\ntrevoglyn-cli: interrupted; %1 was not made\n").arg(made).toLocal8Bit();
    std::snprintf(partFile, sizeof partFile, "%s", name.constData());
    std::snprintf(notice, sizeof notice, "%s", text.constData());
    noticeLength = std::strlen(notice);
    struct sigaction action
    {
    };
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    // Both signals are blocked while the handler runs, so a second interrupt cannot break into it.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

namespace {

bool sayWhyNot(int error)
{
    std::fprintf(stderr, "trevoglyn-cli: the standard output cannot be written (%s)\n",
                 std::strerror(error != 0 ? error : EIO));
    return false;
}

} // namespace

bool writeStandardOutput(const QByteArray &text)
{
    errno = 0;
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) ||
        std::fflush(stdout) != 0)
        return sayWhyNot(errno);
    return true;
}

bool flushStandardOutput()
{
    errno = 0;
    // ferror also catches an earlier write to stdout that failed, even after its buffer was
    // flushed.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    return sayWhyNot(errno);
}

} // namespace tg::cli
