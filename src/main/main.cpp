/*
 * Starts the application: parses the command line, builds and shows the main window, opens a
 * picture given as an argument, then runs the event loop. The options --screenshot and
 * --screen-tour add scripted captures. Both poll the window every 100 ms until its first
 * activation is done and no run is going on, then drive panels through changeTab and grab the
 * whole primary screen. The tour steps through kTour with a small state machine held in shared
 * counters, prints each visible window's frame against its screen's free area, and exits with
 * status 1 if any window sticks out.
 */
#include "main/MainWindow.h"
#include "main/ResultViewer.h"
#include "pipeline/CarriedData.h"

#include "main/ControlWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// --screenshot FILE: once the first mosaic is shown, open the control panel, take a picture
// of the screen and quit (used by scripts/screenshot under a virtual display).
void scheduleScreenshot(tg::ui::MainWindow &window, const QString &file)
{
    // The timer is a child of the window and is deleted with it; the lambda only stops it.
    auto *poll = new QTimer(&window);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, file, poll] {
        // Waits for a mosaic on view: first activation done, no run in progress and a non-null
        // picture in the viewer.
        if (!window.firstActivationDone() || window.runInProgress() || window.viewer().picture().isNull())
            return;
        // The timer stops before the tab changes, so the capture is scheduled exactly once.
        poll->stop();
        window.changeTab(QStringLiteral("PatternsBtn"));
        // The grab comes 800 ms after the tab change, which leaves the panel time to appear.
        QTimer::singleShot(800, &window, [&window, file] {
            // grabWindow(0) captures the whole screen, not only the main window.
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            const bool saved = shot.save(file);
            std::fprintf(stderr, saved ? "screenshot written to %s\n" : "cannot write %s\n",
                         qPrintable(file));
            // Exits with 0 when the file was written and 1 otherwise, for the calling script.
            QApplication::exit(saved ? 0 : 1);
        });
    });
    poll->start();
}

// --screen-tour FOLDER: opens every panel in turn (each in the mode that shows it), takes a picture of
// the screen for each and checks that every window of the program lies inside the screen's free area.
// Prints one line per step and exits with 1 when a window runs past the screen (scripts/screenshot).
struct TourStep
{
    // Index set on the combo box named PatternBox before the step's tab is opened.
    int mode; // -1: the mode stays
    const char *button;
    const char *name;
};

// The steps run in this order. The first sets mode 0 and the next three keep it, while every later
// step selects its own mode.
const TourStep kTour[] = {
    {0, "PatternsBtn", "patterns"},   {-1, "SettingsBtn", "settings"},   {-1, "VideoBtn", "video"},
    {-1, "SourceBtn", "text-source"}, {9, "PatternsBtn", "kaleidoscope"}, {11, "PatternsBtn", "manual"},
    {12, "PatternsBtn", "smart-grid"}, {13, "PatternsBtn", "broken-glass"}, {14, "PatternsBtn", "generator"},
    {15, "HarmBtn", "harmonograph"},  {16, "PantoBtn", "pantograph"},    {17, "PatternsBtn", "lego"},
    {18, "PatternsBtn", "ministeck"},
};

// Checks every visible top-level window except tooltips and popups against the available area of
// its own screen. It prints one line per window and returns false if any frame sticks out.
bool windowsInsideScreen(const QString &step)
{
    bool inside = true;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        const QScreen *screen = w->screen();
        // A window without a screen is measured against an empty rectangle, which contains
        // nothing, so it counts as outside.
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect frame = w->frameGeometry();
        const bool fits = area.contains(frame);
        // The loop does not stop at the first failure, so every window is still printed.
        inside = inside && fits;
        std::fprintf(stderr, "%-14s %-16s %4d,%4d %4d x %4d in %4d x %4d%s\n", qPrintable(step),
                     qPrintable(w->objectName()), frame.x(), frame.y(), frame.width(), frame.height(),
                     area.width(), area.height(), fits ? "" : "   OUTSIDE THE SCREEN");
    }
    return inside;
}

void scheduleScreenTour(tg::ui::MainWindow &window, const QString &folder)
{
    // The folder is created first so the grabs below can be saved into it.
    QDir().mkpath(folder);
    auto *poll = new QTimer(&window);
    poll->setInterval(100);
    // The lambda is not mutable, so the counters it changes between timeouts live behind shared
    // pointers that every copy of it shares.
    auto step = std::make_shared<int>(0);
    // settle of -1 means the step's mode is still to be set, 0 means the tab changes next, and
    // positive values count waiting ticks until 8.
    auto settle = std::make_shared<int>(-1);
    auto allInside = std::make_shared<bool>(true);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, folder, poll, step, settle, allInside] {
        if (!window.firstActivationDone() || window.runInProgress())
            return;
        // After the last step the tour ends, with status 1 if any step found a window outside its
        // screen.
        if (*step >= int(std::size(kTour))) {
            poll->stop();
            QApplication::exit(*allInside ? 0 : 1);
            return;
        }
        const TourStep &s = kTour[*step];
        // The mode is set on one tick and the tab changed on a later one, so the window handles
        // the mode change first.
        if (*settle < 0) {
            if (s.mode >= 0) {
                auto *box = window.findChild<QComboBox *>(QStringLiteral("PatternBox"));
                box->setCurrentIndex(s.mode);
                // setCurrentIndex does not emit activated, since that signal is for user choices,
                // so it is emitted by hand for the window to react to.
                emit box->activated(s.mode);
            }
            *settle = 0;
            return;
        }
        if (*settle == 0)
            window.changeTab(QString::fromLatin1(s.button));
        // At 100 ms per tick the grab comes seven ticks, about 700 ms, after the tab change.
        if (++*settle < 8)
            return;
        // Files are numbered by step with two digits, so step 4 gives FOLDER/04-kaleidoscope.png
        // and a listing sorts in tour order.
        const QString name = QStringLiteral("%1/%2-%3.png")
                                 .arg(folder)
                                 .arg(*step, 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(s.name));
        // The screen is grabbed before the windows are checked, so the picture shows any window
        // that runs past the screen.
        QGuiApplication::primaryScreen()->grabWindow(0).save(name);
        *allInside = windowsInsideScreen(QLatin1String(s.name)) && *allInside;
        *settle = -1;
        ++*step;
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
    const QCommandLineOption tour(QStringLiteral("screen-tour"),
                                  QStringLiteral("Open every panel in turn, take a screenshot of each into the "
                                                 "folder and check that every window fits the screen."),
                                  QStringLiteral("folder"));
    parser.addOption(tour);
    parser.addPositionalArgument(QStringLiteral("picture"),
                                 QStringLiteral("A picture to open as the source (as from a file manager)."),
                                 QStringLiteral("[picture]"));
    // process exits on --help, --version or an unknown option before any window is created.
    parser.process(app);
    // The desktop entry's name, so docks and window lists show our icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Trevoglyn"));

    tg::ui::MainWindow window;
    tg::pipeline::registerCarriedData();
    QIcon icon;
    // One QIcon holds all four sizes, and Qt picks the nearest one wherever the icon is shown.
    for (const char *size : {"16", "32", "64", "256"})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    window.show();
    // Only the first positional argument is opened; any others are ignored.
    if (!parser.positionalArguments().isEmpty())
        window.openPictureAtStart(parser.positionalArguments().constFirst());
    if (parser.isSet(screenshot))
        scheduleScreenshot(window, parser.value(screenshot));
    if (parser.isSet(tour))
        scheduleScreenTour(window, parser.value(tour));
    return app.exec();
}
