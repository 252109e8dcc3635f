/*
 * Runs the codecs command. It lists the AVI compressors from video::CodecList, one per line as the
 * code, a tab and the description, and takes no arguments other than help.
 */
#include "cli/CodecsCommand.h"

#include "cli/RenderCommand.h"
#include "video/Avi.h"

namespace tg::cli {

int runCodecs(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, QStringLiteral("usage: trevoglyn-cli codecs\n\nLists the compressors videos can be "
                                         "made with here, one a line: the four-character code, a tab, the "
                                         "description. Each was written and read back once."));
        return kSuccess;
    }
    if (!arguments.isEmpty()) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: codecs takes no arguments"));
        return kUsageError;
    }
    const auto &list = video::CodecList();
    // An empty list means no compressor is usable, which is reported as an input error rather than
    // as an empty list.
    if (list.empty())
        return fail(kInputError, QStringLiteral("no compressor of the installed FFmpeg writes AVI files that read back"));
    for (const video::Compressor &c : list)
        printLine(stdout, c.fourcc + QLatin1Char('\t') + c.description);
    return kSuccess;
}

} // namespace tg::cli
