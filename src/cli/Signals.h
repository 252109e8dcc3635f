#pragma once

#include <QString>

namespace tg::cli {

/**
 * A write past the file-size limit (ulimit -f) would end the program with SIGXFSZ, without a word and
 * with the temporary file left at the limit's size. Ignored, the write fails with "File too large",
 * which the writers report and clean up after like any other failed write.
 */
void ignoreFileSizeSignal();

/**
 * For its lifetime, an interrupt (SIGINT) or termination request (SIGTERM) removes the given file, says
 * on stderr that what was being made was not made, and ends the program with 128 plus the signal's
 * number (130, 143). For the temporary file of a long write that is renamed into place only when
 * complete: the file it would replace stays as it was. One at a time.
 */
class RemoveOnInterrupt
{
public:
    RemoveOnInterrupt(const QString &file, const QString &made);
    ~RemoveOnInterrupt();
    RemoveOnInterrupt(const RemoveOnInterrupt &) = delete;
    RemoveOnInterrupt &operator=(const RemoveOnInterrupt &) = delete;
};

/// Writes text to stdout and flushes it; a failed write (a full disk, the file-size limit) is said on
/// stderr with the system's reason. Returns whether everything arrived.
bool writeStandardOutput(const QByteArray &text);

/// Flushes what was printed on stdout; a failed write is said on stderr. Returns whether everything
/// printed there arrived.
bool flushStandardOutput();

} // namespace tg::cli
