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

void Session::showStatus(int messageNumber)
{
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

} // namespace tg::session
