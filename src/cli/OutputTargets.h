#pragma once

#include <QString>
#include <vector>

namespace tg::cli {

/// A file a command writes and the option that names it.
struct OutputFile
{
    const char *option;
    QString path; ///< empty: the option was not given
};

/**
 * Checks every file a command will write before any work starts, by one rule for every command:
 * - two outputs naming the same file (also through links) are a usage error, since the second would
 *   overwrite the first;
 * - the folder of the file (of the file its links lead to) must exist and be writable, and the file
 *   must not be a folder;
 * - a device or named pipe is opened now, without waiting, and kept open until the program ends: a pipe
 *   that no program reads is refused at once instead of after the work (or never), and a reader waiting
 *   on it sees no end of data before the output comes.
 * Returns kSuccess, or the exit status after saying why on stderr (a usage error with the hint to
 * 'trevoglyn-cli COMMAND --help').
 */
int checkOutputs(const char *command, const std::vector<OutputFile> &outputs);

} // namespace tg::cli
