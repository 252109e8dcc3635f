#pragma once

#include "session/Controls.h"

#include <span>
#include <vector>

namespace tg::session {

struct Session;

/**
 * The control tables of every subsystem in a program, and how each keeps the
 * value labels of its sliders up to date. Each subsystem declares its panels
 * in its own folder and adds them here; whoever assembles the program (the
 * window, the batch renderer, a test) hands the registry to the session.
 * Tables keep their order, so a panel's controls are laid out as declared.
 */
class ControlRegistry
{
public:
    using LabelRefresher = void (*)(Session &);
    /// Re-makes the captions a subsystem builds from the text tables and its own state (after a language
    /// switch).
    using TextRefresher = void (*)(Session &);

    void addTable(std::span<const ControlSpec> table) { m_tables.push_back(table); }
    void addLabelRefresher(LabelRefresher refresher) { m_refreshers.push_back(refresher); }
    void addTextRefresher(TextRefresher refresher) { m_textRefreshers.push_back(refresher); }
    /// Hints for controls of the tables; a control without one gets an empty hint.
    void addHints(std::span<const ControlHint> hints) { m_hints.push_back(hints); }

    const std::vector<std::span<const ControlSpec>> &tables() const { return m_tables; }
    const std::vector<LabelRefresher> &labelRefreshers() const { return m_refreshers; }
    const std::vector<TextRefresher> &textRefreshers() const { return m_textRefreshers; }
    const std::vector<std::span<const ControlHint>> &hints() const { return m_hints; }

private:
    std::vector<std::span<const ControlSpec>> m_tables;
    std::vector<LabelRefresher> m_refreshers;
    std::vector<TextRefresher> m_textRefreshers;
    std::vector<std::span<const ControlHint>> m_hints;
};

/// The controls of the main window itself (mode box, update button, status bar, panel buttons, pages).
void registerShellControls(ControlRegistry &registry);

/// The geometry names of the mode box in code order, as the window shows them without a language file.
QStringList builtInGeometryNames();

} // namespace tg::session
