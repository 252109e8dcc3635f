#pragma once

#include "session/Controls.h"

namespace tg::session {

/// The kinds of control that hold a value the user sets: sliders, spin edits, check and radio boxes, combo
/// boxes, edits and colours (not labels, panels or buttons).
inline bool holdsUserValue(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TrackBar:
    case ControlKind::SpinEdit:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
    case ControlKind::ColourShape:
    case ControlKind::ColourPicker:
        return true;
    default:
        return false;
    }
}

} // namespace tg::session
