// Any arguments after "render" give options or a usage error of one line naming what is wrong;
// options that parse are checked against a session's controls the same way.
#include "FuzzApplication.h"
#include "cli/RenderOptions.h"
#include "core/CoreSession.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    // Arguments are separated by NUL bytes, as the kernel hands them over.
    QStringList arguments;
    for (const QByteArray &part : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments.append(QString::fromLocal8Bit(part));

    auto options = tg::cli::parseRenderArguments(arguments);
    if (!options) {
        // One line, unless an argument quoted in it brings a line break of its own.
        const bool argumentBreaksLines = arguments.join(QString()).contains(QLatin1Char('\n'));
        if (options.message().isEmpty() || (options.message().contains(QLatin1Char('\n')) && !argumentBreaksLines))
            std::abort();
        return 0;
    }
    if (options->out.isEmpty() || options->geometry < 0 || (options->gridSize && !std::isfinite(*options->gridSize)))
        std::abort();
    tg::core::CoreSession session;
    const tg::Status checked = tg::cli::applyGeometryAndCheckSets(*options, session);
    if (!checked && checked.message().isEmpty())
        std::abort();
    return 0;
}
