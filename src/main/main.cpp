#include "main/MainWindow.h"
#include "main/ResultViewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

// --screenshot FILE: once the first mosaic is shown, open the control panel, take a picture
// of the screen and quit (used by scripts/screenshot under a virtual display).
void scheduleScreenshot(tg::ui::MainWindow &window, const QString &file)
{
    auto *poll = new QTimer(&window);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, file, poll] {
        if (!window.firstActivationDone() || window.runInProgress() || window.viewer().picture().isNull())
            return;
        poll->stop();
        window.changeTab(QStringLiteral("PatternsBtn"));
        QTimer::singleShot(800, &window, [&window, file] {
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            const bool saved = shot.save(file);
            std::fprintf(stderr, saved ? "screenshot written to %s\n" : "cannot write %s\n",
                         qPrintable(file));
            QApplication::exit(saved ? 0 : 1);
        });
    });
    poll->start();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trevoglyn"));
    QApplication::setApplicationVersion(QStringLiteral(TREVOGLYN_VERSION));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Take a screenshot after the first mosaic and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    tg::ui::MainWindow window;
    window.show();
    if (parser.isSet(screenshot))
        scheduleScreenshot(window, parser.value(screenshot));
    return app.exec();
}
