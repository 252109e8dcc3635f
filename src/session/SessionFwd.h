/*
 * Declares the session types by name only, for headers that refer to them.
 */
#pragma once

namespace tg::session {

struct Session;
class ControlModel;
class Control;
class Host;
class RunControl;
enum class RunSender;
enum class MessageType;

} // namespace tg::session
