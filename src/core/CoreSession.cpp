/*
 * Builds the control registry a session starts from, letting the shell and then each subsystem add
 * its controls to one table, and hands it to the Session base.
 */
#include "core/CoreSession.h"

#include "bricks/Bricks.h"
#include "geometry/GeometryControls.h"
#include "pendulum/PendulumControls.h"
#include "pipeline/PipelineControls.h"
#include "video/VideoControls.h"

namespace tg::core {

session::ControlRegistry allControls()
{
    session::ControlRegistry registry;
    session::registerShellControls(registry);
    geometry::registerControls(registry);
    pipeline::registerControls(registry);
    pendulum::registerControls(registry);
    bricks::registerControls(registry);
    video::registerControls(registry);
    return registry;
}

// Each CoreSession calls allControls anew, so it gets a registry of its own.
CoreSession::CoreSession() : session::Session(allControls())
{
}

} // namespace tg::core
