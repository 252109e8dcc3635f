#include "main/MainWindow.h"
#include "main/ResultViewer.h"
#include "pipeline/CarriedData.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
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
    parser.addPositionalArgument(QStringLiteral("picture"),
                                 QStringLiteral("A picture to open as the source (as from a file manager)."),
                                 QStringLiteral("[picture]"));
    parser.process(app);
    // The desktop entry's name, so docks and window lists show our icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Trevoglyn"));

    tg::ui::MainWindow window;
    tg::pipeline::registerCarriedData();
    QIcon icon;
    for (const char *size : {"16", "32", "64", "256"})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    window.show();
    if (!parser.positionalArguments().isEmpty())
        window.openPictureAtStart(parser.positionalArguments().constFirst());
    if (parser.isSet(screenshot))
        scheduleScreenshot(window, parser.value(screenshot));
    return app.exec();
}
