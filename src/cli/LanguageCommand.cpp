/*
 * Runs the language-check and languages commands. Both read language files through
 * localisation::readLanguageFile and count problems with languageFileProblems. language-check
 * prints a summary and every problem of one file. languages prepares the data folder and prints
 * one line per .lan file in its languages folder.
 */
#include "cli/LanguageCommand.h"

#include "cli/RenderCommand.h"
#include "localisation/LanguageFile.h"
#include "persistence/DataFolder.h"
#include "persistence/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace tg::cli {

namespace {

// Help text for language-check. Its exit statuses match what runLanguageCheck returns.
const char kCheckUsage[] =
    "usage: trevoglyn-cli language-check FILE.lan\n\n"
    "Tells what a language file lacks, one line each: the keys missing from [Interface] (1-261) and\n"
    "[Variables] (1-100), keys that name no entry, texts that already carry the decoration the program\n"
    "adds (a blank before check box captions, blanks around group titles, \"...\" after texts of running\n"
    "work), and an encoding other than UTF-8. Exit status: 0 the file is complete, 1 something is\n"
    "missing or to be mended (the list is on standard output), 2 usage error, 3 the file cannot be read.";

const char kListUsage[] =
    "usage: trevoglyn-cli languages\n\n"
    "Lists the language files of the languages folder in the data folder, one a line: the language's\n"
    "name, a tab, the file, a tab, \"complete\" or the number of problems 'language-check' finds.\n"
    "A first use makes the data folder with the language files the program carries.";

bool asksForHelp(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

} // namespace

int runLanguageCheck(const QStringList &arguments)
{
    if (asksForHelp(arguments)) {
        printLine(stdout, QString::fromLatin1(kCheckUsage));
        return kSuccess;
    }
    // Exactly one argument is taken, and one starting with "--" is refused as a misplaced option.
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--"))) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: language-check takes one FILE"));
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli language-check --help'."));
        return kUsageError;
    }
    const QString path = arguments.first();
    QString error;
    const std::optional<localisation::LanguageFile> file = localisation::readLanguageFile(path, &error);
    // A file that cannot be read is an input error carrying the reader's message.
    if (!file)
        return fail(kInputError, error);
    // Prints the file, its encoding, and how many captions and messages it has out of the expected
    // counts.
    printLine(stdout, QStringLiteral("%1: %2, %3 of %4 captions, %5 of %6 messages")
                          .arg(QDir::toNativeSeparators(path), localisation::encodingName(file->encoding))
                          .arg(file->captions.size())
                          .arg(localisation::kCaptionCount)
                          .arg(file->messages.size())
                          .arg(localisation::kMessageCount));
    const QStringList problems = localisation::languageFileProblems(*file);
    for (const QString &problem : problems)
        printLine(stdout, problem);
    if (problems.isEmpty()) {
        printLine(stdout, QStringLiteral("complete"));
        return kSuccess;
    }
    // Prints the count, for example "1 problem" or "3 problems". Any problem makes the exit status
    // kFailure.
    printLine(
        stdout,
        QStringLiteral("%1 %2").arg(problems.size()).arg(problems.size() == 1 ? "problem" : "problems"));
    return kFailure;
}

int runLanguages(const QStringList &arguments)
{
    if (asksForHelp(arguments)) {
        printLine(stdout, QString::fromLatin1(kListUsage));
        return kSuccess;
    }
    if (!arguments.isEmpty()) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: languages takes no arguments"));
        return kUsageError;
    }
    const persistence::Folders folders = persistence::computeFolders();
    // The first use makes the data folder, the carried language files with it.
    const Status prepared = persistence::prepareDataFolder(folders);
    if (!QFileInfo(folders.languages).isDir())
        return fail(kInputError, prepared ? QStringLiteral("%1: the languages folder is missing")
                                                .arg(QDir::toNativeSeparators(folders.languages))
                                          : prepared.message());
    // Only .lan files, sorted by name without regard to case.
    const QFileInfoList files =
        QDir(folders.languages)
            .entryInfoList({QStringLiteral("*.lan")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    int status = kSuccess;
    for (const QFileInfo &info : files) {
        QString error;
        const std::optional<localisation::LanguageFile> file =
            localisation::readLanguageFile(info.filePath(), &error);
        QString state;
        // An unreadable file is listed as "unreadable" and sets the status to an input error, but
        // the remaining files are still listed.
        if (!file) {
            state = QStringLiteral("unreadable");
            printLine(stderr, QStringLiteral("trevoglyn-cli: ") + error);
            status = kInputError;
        } else if (const qsizetype problems = localisation::languageFileProblems(*file).size();
                   problems == 0) {
            state = QStringLiteral("complete");
        } else {
            state = QStringLiteral("%1 %2").arg(problems).arg(problems == 1 ? "problem" : "problems");
        }
        // Each line is the base name, a tab, the path in native form, a tab and the state.
        printLine(stdout,
                  QStringLiteral("%1\t%2\t%3")
                      .arg(info.completeBaseName(), QDir::toNativeSeparators(info.filePath()), state));
    }
    // An empty folder only warns, so the exit status stays success.
    if (files.isEmpty())
        printLine(stderr, QStringLiteral("trevoglyn-cli: %1 holds no language files")
                              .arg(QDir::toNativeSeparators(folders.languages)));
    return status;
}

} // namespace tg::cli
