#include "cli/Commands.h"
#include "cli/RenderCommand.h"
#include "cli/Signals.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#include <new>
#include <system_error>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's own warnings (platform plugin, fonts, runtime folder) would break the
// promise of one-line messages on stderr; they show only when asked for.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const bool verbose = qEnvironmentVariableIsSet("TREVOGLYN_DEBUG");
    if (verbose || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// What an exception that nobody expected says in the one line, and the status it ends with:
// memory and the file system are the machine's trouble (3), anything else is ours (1).
int describeFailure(std::exception_ptr failure, const char **what)
{
    static thread_local char text[512];
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        *what = "out of memory; try a smaller paper size or a larger grid size";
        return tg::cli::kInputError;
    } catch (const std::system_error &e) {
        std::snprintf(text, sizeof text, "the system refused: %s", e.what());
        *what = text;
        return tg::cli::kInputError;
    } catch (const std::exception &e) {
        std::snprintf(text, sizeof text, "unexpected failure: %s", e.what());
        *what = text;
        return tg::cli::kFailure;
    } catch (...) {
        *what = "unexpected failure";
        return tg::cli::kFailure;
    }
}

// An exception escaping a worker thread never reaches main; it ends here instead, still in one
// line and with a status.
[[noreturn]] void onTerminate()
{
    const char *what = "unexpected failure";
    int status = tg::cli::kFailure;
    if (const std::exception_ptr failure = std::current_exception())
        status = describeFailure(failure, &what);
    std::fprintf(stderr, "trevoglyn-cli: %s\n", what);
    std::fflush(stderr);
    _exit(status);
}

[[noreturn]] void run(int argc, char **argv)
{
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
    int status = tg::cli::runCommand(args);
    // --info and the script table are printed on stdout; a file there may be full too.
    if (status != tg::cli::kSuccess)
        std::fflush(stdout);
    else if (!tg::cli::flushStandardOutput())
        status = tg::cli::kInputError;
    std::fflush(stderr);
    // Everything the command wrote is closed and on disk by now. Taking down the GUI application
    // would only load the whole font configuration to free it again when no text was drawn (a few
    // milliseconds of every run), so the process ends here. The sanitized builds check for leaks
    // first.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    std::set_terminate(onTerminate);
    tg::cli::ignoreFileSizeSignal();
    try {
        run(argc, argv);
    } catch (...) {
        const char *what = nullptr;
        const int status = describeFailure(std::current_exception(), &what);
        std::fprintf(stderr, "trevoglyn-cli: %s\n", what);
        return status;
    }
}
