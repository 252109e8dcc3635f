#include "cli/RenderCommand.h"

#include <QGuiApplication>
#include <cstdio>
#include <malloc.h>

namespace {

// Qt's own warnings (platform plugin, fonts, runtime folder) would break the
// promise of one-line messages on stderr; they show only when asked for.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const bool verbose = qEnvironmentVariableIsSet("TREVOGLYN_DEBUG");
    if (verbose || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    // A run allocates and frees many picture-sized buffers. Keeping freed memory in the heap
    // instead of handing it back to the system saves touching fresh pages again and again.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // The batch renderer never opens a window; fonts still need a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Trevoglyn"));
    QStringList args = QGuiApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::printf("usage: trevoglyn-cli render [options] --out FILE\n"
                    "       trevoglyn-cli render --help   (all options and controls)\n");
        return args.isEmpty() ? tg::cli::kUsageError : tg::cli::kSuccess;
    }
    if (args.first() != QLatin1String("render")) {
        std::fprintf(stderr, "trevoglyn-cli: unknown command \"%s\"; try 'trevoglyn-cli --help'\n",
                     args.first().toLocal8Bit().constData());
        return tg::cli::kUsageError;
    }
    args.removeFirst();
    return tg::cli::runRender(args);
}
