/*
 * Holds a run's state around the control model. Status and gauge calls update the matching control
 * and then forward to the RunControl in run, and startRandomRun reseeds the shared random
 * generator.
 */
#include "session/Session.h"

namespace tg::session {

Session::Session(const ControlRegistry &registry_)
    : registry(registry_)
    , controls(registry_)
{
}

void Session::refreshValueLabels()
{
    for (ControlRegistry::LabelRefresher refresh : registry.labelRefreshers())
        refresh(*this);
}

void Session::startRandomRun()
{
    // A video render keeps one generator across its runs. Otherwise reseeding happens on every run
    // only when seedEveryRun is set, or once for a pending nextRunSeed.
    if (VideoRendering || (!seedEveryRun && !nextRunSeed))
        return;
    // A pending seed is used once and cleared; without one, a fresh random_device value is taken.
    const uint32_t seed = nextRunSeed ? *nextRunSeed : uint32_t(std::random_device{}());
    nextRunSeed.reset();
    randomSeed = seed;
    random.seed(seed);
    reseedCount = 0;
    runSeed = seed;
}

void Session::showStatus(int messageNumber)
{
    // During a video render numbered status messages are dropped, while showStatusText itself
    // still shows its text.
    if (VideoRendering)
        return;
    showStatusText(texts.message(messageNumber));
}

void Session::showStatusText(const QString &text)
{
    const QString shown = QLatin1Char(' ') + text;
    controls.setCaption(QStringLiteral("StatusPanel"), shown);
    run->status(shown);
}

void Session::setGaugeMaximum(int maximum)
{
    Control &gauge = controls.at(QStringLiteral("GaugeBar"));
    gauge.maximum = maximum;
    run->gaugeMaximum(maximum);
}

void Session::setGauge(int position)
{
    controls.at(QStringLiteral("GaugeBar")).value = position;
    run->gauge(position);
}

QString sizeText(float mb)
{
    // Examples: 9.5 gives "9.5 MB", 250 gives "250 MB", and 2500 gives "2.50 GB" (1000 MB per GB).
    if (mb < 10)
        return QString::asprintf("%3.1f MB", double(mb));
    if (mb < 1000)
        return QString::asprintf("%3.0f MB", double(mb));
    return QString::asprintf("%3.2f GB", double(mb / 1000));
}

} // namespace tg::session
