/*
 * Connects a batch command's session to the console. Console::attach routes the run control's
 * status and gauge to the ProgressBar, puts the host, run control and folders into the session,
 * and seeds its generator. ConsoleHost collects messages for the command to report later.
 * StderrSilencer redirects stderr to /dev/null for its lifetime.
 */
#include "cli/ConsoleHost.h"

#include "bricks/Bricks.h"
#include "persistence/Folders.h"
#include "session/Session.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace tg::cli {

void Console::attach(session::Session &session, std::optional<quint32> seed)
{
    run.onStatus = [this](const QString &s) { progress.setStatus(s); };
    run.onGaugeMaximum = [this](int m) { progress.setMaximum(m); };
    run.onGauge = [this](int p) { progress.setPosition(p); };
    session.host = &host;
    session.run = &run;
    persistence::Folders folders = persistence::computeFolders();
    std::unique_ptr<persistence::WorkingFolder> working;
    // A working folder that cannot be prepared only warns, and the run goes on without it.
    if (const Status ours = persistence::prepareWorkingFolder(folders, working); !ours)
        std::fprintf(stderr, "trevoglyn-cli: warning: %s\n", ours.message().toLocal8Bit().constData());
    workingFolder = std::move(working);
    session.folders = persistence::pipelineFolders(folders);
    // The stud overlay's side pictures, which nothing of the batch renderer reads, stay in memory.
    bricks::state(session).studFilesInMemory = true;
    // A given seed is also stored in randomSeed. Without one, the generator is seeded from
    // std::random_device.
    if (seed) {
        session.randomSeed = *seed;
        session.random.seed(*seed);
    } else {
        session.random.seed(std::random_device{}());
    }
}

void ConsoleHost::showMessage(session::MessageType, const QString &text)
{
    messages << text;
}

// The bar draws only when stderr is a terminal, so redirected output gets no carriage-return
// lines.
ProgressBar::ProgressBar() : m_enabled(isatty(STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::setStatus(const QString &status)
{
    m_status = status.trimmed();
    // Resetting m_lastDrawn forces the next draw, even when the fill is unchanged.
    m_lastDrawn = -1;
    draw();
}

void ProgressBar::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_lastDrawn = -1;
}

void ProgressBar::setPosition(int position)
{
    m_position = position;
    draw();
}

void ProgressBar::draw()
{
    if (!m_enabled)
        return;
    constexpr int kWidth = 30;
    // With a maximum of 200 and a position of 50, the fill is 50*30/200 = 7 marks. A maximum of 0
    // draws an empty bar.
    const int filled = m_maximum > 0 ? std::clamp(m_position * kWidth / m_maximum, 0, kWidth) : 0;
    // Redraws only when the number of marks changes.
    if (filled == m_lastDrawn)
        return;
    m_lastDrawn = filled;
    std::fprintf(stderr, "\r[%s%s] %-40.40s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(kWidth - filled), ' ').c_str(), m_status.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    if (m_enabled && m_lastDrawn >= 0) {
        // Blanks 75 columns, more than the 73 that a bar line takes.
        std::fprintf(stderr, "\r%*s\r", 75, "");
        std::fflush(stderr);
    }
    m_lastDrawn = -1;
}

StderrSilencer::StderrSilencer()
{
    // With TREVOGLYN_DEBUG set, nothing is redirected and the destructor does nothing.
    if (qEnvironmentVariableIsSet("TREVOGLYN_DEBUG"))
        return;
    // Flushing first makes buffered text reach the real stderr before the switch.
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor cannot be had, both are closed and stderr stays as it is.
    if (m_saved < 0 || null < 0) {
        if (null >= 0)
            close(null);
        if (m_saved >= 0)
            close(m_saved);
        m_saved = -1;
        return;
    }
    dup2(null, STDERR_FILENO);
    close(null);
}

StderrSilencer::~StderrSilencer()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
}

} // namespace tg::cli
