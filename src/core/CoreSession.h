#pragma once

#include "session/Session.h"

namespace tg::core {

/// The control tables of every headless subsystem, in the order the window lays them out.
session::ControlRegistry allControls();

/**
 * A session with the controls of every subsystem: what the window, the batch
 * renderer and the tests work on.
 */
struct CoreSession : session::Session
{
    CoreSession();
};

} // namespace tg::core
