// The building instructions of a brick mosaic as a PDF document.

#include "bricks/Bricks.h"
#include "session/Session.h"

namespace tg::bricks {

Status writeInstructions(const session::Session &, const QString &)
{
    return Status::error(QStringLiteral("building instructions are not written yet"));
}

} // namespace tg::bricks
