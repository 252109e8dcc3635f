#pragma once

#include "session/Host.h"
#include "session/RunControl.h"

#include <QString>
#include <memory>
#include <optional>

namespace tg::session {
struct Session;
}

namespace tg::persistence {
class WorkingFolder;
}

namespace tg::cli {

/// The batch renderer's host: messages go to stderr, dialogs are answered from the arguments.
class ConsoleHost : public session::Host
{
public:
    void showMessage(session::MessageType type, const QString &text) override;
    QStringList messages;
};

/// A progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar
{
public:
    ProgressBar();
    ~ProgressBar();
    void setStatus(const QString &status);
    void setMaximum(int maximum);
    void setPosition(int position);
    void finish();

private:
    void draw();
    bool m_enabled = false;
    QString m_status;
    int m_maximum = 0;
    int m_position = 0;
    int m_lastDrawn = -1;
};

/**
 * What a command of the batch renderer gives its session: the console host, the progress bar and a run
 * control that feeds it, the desktop program's folders (its temporary folder, the pictures folder),
 * and the random generator seeded from `seed` (every random choice repeatable, reseeds included) or
 * from the system.
 */
struct Console
{
    ConsoleHost host;
    ProgressBar progress;
    session::RunControl run;
    /// The command's working files (folders.temporary), removed when the command ends.
    std::shared_ptr<persistence::WorkingFolder> workingFolder;

    void attach(session::Session &session, std::optional<quint32> seed);
};

/**
 * Silences the standard error stream for its lifetime. Some picture decoders
 * print their own complaints there before we can report the error in one
 * line; those lines would only repeat our message less clearly.
 */
class StderrSilencer
{
public:
    StderrSilencer();
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer &) = delete;
    StderrSilencer &operator=(const StderrSilencer &) = delete;

private:
    int m_saved = -1;
};

} // namespace tg::cli
