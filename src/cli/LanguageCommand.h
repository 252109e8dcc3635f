#pragma once

#include <QStringList>

namespace tg::cli {

/**
 * `trevoglyn-cli language-check FILE.lan`: what a language file lacks, one
 * line each (missing keys of both sections, keys that name no entry, texts
 * that already carry the program's decoration, an encoding other than
 * UTF-8). Exit 0 when the file is complete, 1 with the list otherwise.
 */
int runLanguageCheck(const QStringList &arguments);

/// `trevoglyn-cli languages`: the files of the languages folder: name, file, complete or not.
int runLanguages(const QStringList &arguments);

} // namespace tg::cli
