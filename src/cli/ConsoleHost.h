#pragma once

#include "session/Host.h"

#include <QString>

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
