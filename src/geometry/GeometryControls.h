#pragma once

namespace tg::session {
class ControlRegistry;
}

namespace tg::geometry {

/// The geometry sliders ("Deform control") and their value labels.
void registerControls(session::ControlRegistry &registry);

} // namespace tg::geometry
