#pragma once

#include "session/SessionFwd.h"

namespace tg::pipeline {

using session::Session;

/**
 * Hangs the pipeline's handlers on the control model: the update button
 * (which aborts while a run is in progress), the output size, the glass and
 * tube-shade boxes, the rim, the multiplier, the text pattern and the mask and
 * glass buttons. Errors of the handlers go to the session's host.
 */
void wireMosaicHandlers(Session &session);

} // namespace tg::pipeline
