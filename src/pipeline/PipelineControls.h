#pragma once

namespace tg::session {
class ControlRegistry;
}

namespace tg::pipeline {

/// The pattern options, the settings panel and the text source.
void registerControls(session::ControlRegistry &registry);

} // namespace tg::pipeline
