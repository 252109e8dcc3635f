#pragma once

namespace tg::session {
class ControlRegistry;
}

namespace tg::pendulum {

/// The pendulum panel: the harmonograph's four pendulums and interactions, the pintograph's disks,
/// and the output controls both figures share.
void registerControls(session::ControlRegistry &registry);

} // namespace tg::pendulum
