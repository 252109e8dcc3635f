// Any command line gives a command's help, a usage error or arguments that check out, never a crash or a
// hang: every command (render, pendulum, bricks, video, script, codecs, languages, language-check) runs
// through reading and checking its arguments and its outputs' paths, and stops before any work. The render
// options also give a usage error of one line naming what is wrong.
#include "FuzzApplication.h"
#include "cli/Commands.h"
#include "cli/RenderOptions.h"
#include "core/CoreSession.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    // Arguments are separated by NUL bytes, as the kernel hands them over; the first is the command.
    QStringList arguments;
    for (const QByteArray &part : tg::fuzz::bytesOf(data, size).split('\0'))
        arguments.append(QString::fromLocal8Bit(part));

    const int status = tg::cli::runCommand(arguments, tg::cli::CommandStage::ArgumentsChecked);
    if (status < tg::cli::kSuccess || status > tg::cli::kInputError)
        std::abort();

    if (arguments.value(0) != QLatin1String("render"))
        return 0;
    arguments.removeFirst();
    auto options = tg::cli::parseRenderArguments(arguments);
    if (!options) {
        // One line, unless an argument quoted in it brings a line break of its own.
        const bool argumentBreaksLines = arguments.join(QString()).contains(QLatin1Char('\n'));
        if (options.message().isEmpty() || (options.message().contains(QLatin1Char('\n')) && !argumentBreaksLines))
            std::abort();
        return 0;
    }
    const bool noOutput = options->out.isEmpty() && options->vector.isEmpty() && options->cells.isEmpty();
    if (noOutput || options->geometry < 0 || (options->gridSize && !std::isfinite(*options->gridSize)))
        std::abort();
    tg::core::CoreSession session;
    const tg::Status checked = tg::cli::applyGeometryAndCheckSets(*options, session);
    if (!checked && checked.message().isEmpty())
        std::abort();
    return 0;
}
