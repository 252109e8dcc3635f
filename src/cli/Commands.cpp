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
    if (args.first() == QLatin1String("languages")) {
        args.removeFirst();
        return runLanguages(args);
    }
    if (args.first() == QLatin1String("language-check")) {
        args.removeFirst();
        return runLanguageCheck(args);
    }
    if (args.first() == QLatin1String("pendulum")) {
        args.removeFirst();
        return runPendulum(args, stage);
    }
    if (args.first() == QLatin1String("video")) {
        args.removeFirst();
        return runVideo(args, stage);
    }
    if (args.first() == QLatin1String("codecs")) {
        args.removeFirst();
        return runCodecs(args);
    }
    if (args.first() == QLatin1String("script")) {
        args.removeFirst();
        return runScript(args);
    }
    if (args.first() == QLatin1String("bricks")) {
        args.removeFirst();
        return runBricks(args, stage);
    }
    if (args.first() != QLatin1String("render")) {
        std::fprintf(stderr, "trevoglyn-cli: unknown command \"%s\"; try 'trevoglyn-cli --help'\n",
                     args.first().toLocal8Bit().constData());
        return kUsageError;
    }
    args.removeFirst();
    return runRender(args, stage);
}

} // namespace tg::cli
