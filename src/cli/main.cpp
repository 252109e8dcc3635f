#include "cli/RenderCommand.h"

#include <QGuiApplication>

#include <cstdio>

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
