#include "cli/Commands.h"

#include "cli/BricksCommand.h"
#include "cli/CodecsCommand.h"
#include "cli/LanguageCommand.h"
#include "cli/PendulumCommand.h"
#include "cli/ScriptCommand.h"
#include "cli/VideoCommand.h"
#include "persistence/DataFolder.h"
#include "persistence/Folders.h"

#include <cstdio>
#include <utility>

namespace tg::cli {

int runCommand(QStringList args, CommandStage stage)
{
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::printf("usage: trevoglyn-cli render [options] --out FILE\n"
                    "       trevoglyn-cli pendulum --figure harmonograph|pintograph [options] --out FILE\n"
                    "       trevoglyn-cli bricks --kind lego|ministeck [options] --out FILE\n"
                    "       trevoglyn-cli script FILE\n"
                    "       trevoglyn-cli video --script FILE [options] --out FILE.avi\n"
                    "       trevoglyn-cli codecs\n"
                    "       trevoglyn-cli languages\n"
                    "       trevoglyn-cli language-check FILE.lan\n"
                    "       trevoglyn-cli COMMAND --help   (all options and controls of a command)\n");
        return args.isEmpty() ? kUsageError : kSuccess;
    }
    // Like the window, the batch renderer makes the data folder with its sample content on first use; a
    // render does not depend on it, so a folder that cannot be made stops nothing here.
    (void)persistence::prepareDataFolder(persistence::computeFolders());
    using Run = int (*)(const QStringList &, CommandStage);
    static const std::pair<const char *, Run> commands[] = {
        {"render", &runRender},
        {"pendulum", &runPendulum},
        {"bricks", &runBricks},
        {"video", &runVideo},
        // These only read, so they go all the way at any stage.
        {"script", [](const QStringList &a, CommandStage) { return runScript(a); }},
        {"codecs", [](const QStringList &a, CommandStage) { return runCodecs(a); }},
        {"languages", [](const QStringList &a, CommandStage) { return runLanguages(a); }},
        {"language-check", [](const QStringList &a, CommandStage) { return runLanguageCheck(a); }},
    };
    const QString command = args.takeFirst();
    for (const auto &[name, run] : commands)
        if (command == QLatin1String(name))
            return run(args, stage);
    std::fprintf(stderr, "trevoglyn-cli: unknown command \"%s\"; try 'trevoglyn-cli --help'\n",
                 command.toLocal8Bit().constData());
    return kUsageError;
}

} // namespace tg::cli
