/*
 * Builds the headless control model from a registry's tables, keeping every control in declaration
 * order with a name index beside it. Each value passes through clampToRange for its kind. The
 * setters mimic the toolkit's handler patterns: code-side setValue and setText, silent restores,
 * and the user-side calls for dragging, releasing, clicking and checking. Radio buttons sharing a
 * panel form one group, and clearOtherRadios keeps at most one of them on. Copies carry state
 * only, never handlers.
 */
#include "session/Controls.h"

#include "session/ControlRegistry.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tg::session {

int Control::intValue() const
{
    // nearbyint uses the current rounding mode, which by default rounds halves to even: 2.5 gives
    // 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

ControlModel::ControlModel() = default;

// Tables are added before hints because addHint only finds controls that already exist, so a hint
// processed before its control would be dropped.
ControlModel::ControlModel(const ControlRegistry &registry)
{
    for (std::span<const ControlSpec> table : registry.tables())
        for (const ControlSpec &spec : table)
            add(spec);
    for (std::span<const ControlHint> hints : registry.hints())
        for (const ControlHint &hint : hints)
            addHint(hint);
}

ControlModel::ControlModel(const ControlModel &other)
{
    *this = other;
}

ControlModel &ControlModel::operator=(const ControlModel &other)
{
    // Without this check, clearing the two containers below would destroy the very source being
    // copied.
    if (this == &other)
        return *this;
    // Both containers are cleared together so the name index never points at a control that has
    // been freed.
    m_controls.clear();
    m_byName.clear();
    for (const auto &c : other.m_controls) {
        auto copy = std::make_unique<Control>(*c);
        // Handlers belong to the model they were wired on; a copy is plain state.
        copy->onClick = nullptr;
        copy->onChange = nullptr;
        copy->onLastChange = nullptr;
        // The index must point at the new copy, not at the control owned by the other model.
        m_byName[copy->name] = copy.get();
        m_controls.push_back(std::move(copy));
    }
    return *this;
}

void ControlModel::add(const ControlSpec &spec)
{
    auto c = std::make_unique<Control>();
    c->name = QString::fromLatin1(spec.name);
    c->kind = spec.kind;
    c->panel = QString::fromUtf8(spec.panel);
    c->minimum = spec.minimum;
    c->maximum = spec.maximum;
    c->step = spec.step;
    c->defaultValue = spec.defaultValue;
    c->value = spec.defaultValue;
    c->caption = QString::fromUtf8(spec.caption);
    c->enabled = spec.enabled;
    c->visible = spec.visible;
    if (spec.items)
        c->items = QString::fromUtf8(spec.items).split(QLatin1Char('|'));
    // A combo box's range comes from its items, not from the spec. With three items the range is
    // 0..2; with no items both bounds are -1, so its value clamps to -1.
    if (c->kind == ControlKind::ComboBox) {
        c->minimum = c->items.isEmpty() ? -1 : 0;
        c->maximum = c->items.size() - 1;
    }
    // Any minimum and maximum in the spec are overridden here, so check and radio boxes always
    // hold 0 or 1.
    if (c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton) {
        c->minimum = 0;
        c->maximum = 1;
    }
    // If two specs share a name, both controls stay in m_controls but the index keeps only the
    // later one, so find returns that one.
    m_byName[c->name] = c.get();
    m_controls.push_back(std::move(c));
}

void ControlModel::addHint(const ControlHint &hint)
{
    // A hint whose control is not in this model (a registry assembled without that table) has
    // nothing to describe; the hint tests make sure every hint of the full program finds its control.
    if (Control *c = find(QString::fromLatin1(hint.name)))
        c->hint = QString::fromUtf8(hint.hint);
}

Control *ControlModel::find(const QString &name)
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

const Control *ControlModel::find(const QString &name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

Control &ControlModel::at(const QString &name)
{
    if (Control *c = find(name))
        return *c;
    // qFatal aborts the program, so control never returns from here.
    qFatal("No control named %s", qPrintable(name));
}

const Control &ControlModel::at(const QString &name) const
{
    if (const Control *c = find(name))
        return *c;
    qFatal("No control named %s", qPrintable(name));
}

std::vector<const Control *> ControlModel::all() const
{
    std::vector<const Control *> out;
    out.reserve(m_controls.size());
    for (const auto &c : m_controls)
        out.push_back(c.get());
    return out;
}

double ControlModel::clampToRange(const Control &c, double v) const
{
    switch (c.kind) {
    case ControlKind::TrackBar:
    case ControlKind::ComboBox:
    case ControlKind::ColourShape:
    case ControlKind::ColourPicker:
        // The value is rounded first, then clamped. On a track bar with range 0..10, 3.5 becomes 4
        // and 12.7 becomes 10. The std::max keeps std::clamp's lower bound at or below its upper
        // bound; with an inverted range of 5..3 the result is 5.
        return std::clamp(std::nearbyint(v), c.minimum, std::max(c.minimum, c.maximum));
    case ControlKind::SpinEdit:
    case ControlKind::Gauge:
        return std::clamp(v, c.minimum, std::max(c.minimum, c.maximum));
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return v != 0 ? 1 : 0;
    default:
        // Edits, labels, buttons and the other unlisted kinds keep the value unchanged.
        return v;
    }
}

void ControlModel::clearOtherRadios(const Control &c)
{
    // Radio buttons of one panel are one group: the one set on clears the others, silently.
    if (c.kind != ControlKind::RadioButton || c.value == 0)
        return;
    // The cleared buttons fire no handler of their own.
    for (const auto &other : m_controls)
        if (other.get() != &c && other->kind == ControlKind::RadioButton && other->panel == c.panel)
            other->value = 0;
}

void ControlModel::setValue(const QString &name, double value)
{
    Control &c = at(name);
    const double v = clampToRange(c, value);
    const bool changed = v != c.value;
    c.value = v;
    // The group is cleared before any handler runs, so a handler always sees a consistent group.
    clearOtherRadios(c);
    switch (c.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        if (changed && c.onClick)
            c.onClick(c);
        break;
    case ControlKind::ComboBox:
        // This fires even when the index is unchanged.
        if (c.onClick)
            c.onClick(c);
        break;
    case ControlKind::TrackBar:
    case ControlKind::SpinEdit:
        if (changed && c.onChange)
            c.onChange(c);
        break;
    default:
        break;
    }
}

void ControlModel::setText(const QString &name, const QString &text)
{
    Control &c = at(name);
    const bool changed = c.text != text;
    c.text = text;
    // Only edits fire a handler on a text change; other kinds just store the text.
    if (changed && c.kind == ControlKind::Edit && c.onChange)
        c.onChange(c);
}

void ControlModel::setValueSilently(const QString &name, double value)
{
    Control &c = at(name);
    c.value = clampToRange(c, value);
    clearOtherRadios(c);
}

// Differs from setValue in two ways: a combo box fires onChange instead of onClick, and track
// bars, spin edits, colours and other kinds also fire onLastChange, even when the value is
// unchanged.
void ControlModel::userSetValue(const QString &name, double value)
{
    Control &c = at(name);
    const double v = clampToRange(c, value);
    const bool changed = v != c.value;
    c.value = v;
    clearOtherRadios(c);
    switch (c.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        if (changed && c.onClick)
            c.onClick(c);
        break;
    case ControlKind::ComboBox:
        if (changed && c.onChange)
            c.onChange(c);
        break;
    default:
        if (changed && c.onChange)
            c.onChange(c);
        if (c.onLastChange)
            c.onLastChange(c);
        break;
    }
}

void ControlModel::userChange(const QString &name, double value)
{
    Control &c = at(name);
    const double v = clampToRange(c, value);
    // No handler fires for an unchanged value. Radio groups are not touched here.
    if (v == c.value)
        return;
    c.value = v;
    if (c.onChange)
        c.onChange(c);
}

void ControlModel::userRelease(const QString &name)
{
    Control &c = at(name);
    if (c.onLastChange)
        c.onLastChange(c);
}

void ControlModel::userSetChecked(const QString &name, bool on)
{
    Control &c = at(name);
    // The value is not clamped, and onClick fires even if the state did not change. Turning a
    // radio button off leaves the others in its group off as well.
    c.value = on ? 1 : 0;
    clearOtherRadios(c);
    if (c.onClick)
        c.onClick(c);
}

void ControlModel::userClick(const QString &name)
{
    Control &c = at(name);
    // A check box toggles, and a radio button turns on and stays on. Other kinds, such as buttons,
    // keep their value and only fire onClick.
    if (c.kind == ControlKind::CheckBox)
        c.value = c.value != 0 ? 0 : 1;
    else if (c.kind == ControlKind::RadioButton)
        c.value = 1;
    clearOtherRadios(c);
    if (c.onClick)
        c.onClick(c);
}

void ControlModel::setRange(const QString &name, double minimum, double maximum)
{
    Control &c = at(name);
    c.minimum = minimum;
    c.maximum = maximum;
    const double v = clampToRange(c, c.value);
    // A value that now falls outside the new range goes through setValue, so it fires the same
    // handlers as a change from code. For example, a track bar at 8 given the range 0..5 moves to
    // 5 and fires onChange.
    if (v != c.value)
        setValue(name, v);
}

bool ControlModel::accepts(const QString &name, double value) const
{
    const Control *c = find(name);
    // Unknown names, NaN and infinities are always rejected.
    if (!c || !std::isfinite(value))
        return false;
    switch (c->kind) {
    case ControlKind::TrackBar:
    case ControlKind::ComboBox:
    case ControlKind::ColourShape:
    case ControlKind::ColourPicker:
        return value == std::nearbyint(value) && value >= c->minimum && value <= c->maximum;
    case ControlKind::SpinEdit:
        return value >= c->minimum && value <= c->maximum;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return value == 0 || value == 1;
    default:
        // Gauges, edits and every other unlisted kind accept no value, even though clampToRange
        // handles gauges.
        return false;
    }
}

} // namespace tg::session
