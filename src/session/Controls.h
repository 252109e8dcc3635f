#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tg::session {

enum class ControlKind {
    TrackBar,
    SpinEdit,
    CheckBox,
    RadioButton,
    ComboBox,
    Edit,
    Button,
    Label,
    GroupBox,
    Panel,
    StatusPanel,
    Gauge,
    ColourShape,  ///< a colour swatch; a click opens a colour dialog (value: $RRGGBB)
    ColourPicker, ///< a colour chosen in place; the release fires onLastChange (value: $RRGGBB)
    CheckList,    ///< a list of items, each with a check box and a colour swatch (itemChecks, itemColours)
    ListView,     ///< rows of columns: items are the rows, their columns separated by tabs; so is the caption
};

/// One row of a panel's control table.
struct ControlSpec
{
    const char *name;
    ControlKind kind;
    const char *panel; ///< the panel or group box the control sits in
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    double defaultValue = 0;
    const char *caption = "";
    bool enabled = true;
    bool visible = true;
    const char *items = nullptr; ///< combo box items separated by '|'
};

/// One row of a panel's hint table: what a control does, in one plain sentence (its tooltip).
struct ControlHint
{
    const char *name;
    const char *hint;
};

/**
 * Headless stand-in for one window control. Values are numbers: positions of
 * track bars and spin edits, 0/1 for check and radio boxes, the item index of
 * combo boxes. Edits keep their text in `text`.
 */
class Control
{
public:
    using Handler = std::function<void(Control &sender)>;

    QString name;
    ControlKind kind = ControlKind::Label;
    QString panel;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    double defaultValue = 0;
    double value = 0;
    QString text;
    QString caption;
    QString hint; ///< what the control does, shown as its tooltip and in the batch renderer's help
    QStringList items;
    std::vector<bool> itemChecks;       ///< check lists: one per item
    std::vector<uint32_t> itemColours;  ///< check lists: the swatch of each item, $RRGGBB
    bool enabled = true;
    bool visible = true;

    Handler onClick;      ///< check boxes, radio boxes, buttons, combo boxes (also from code)
    Handler onChange;     ///< track bars and spin edits on every change, combo boxes by the user, edits
    Handler onLastChange; ///< track bars when the user releases them

    bool checked() const { return value != 0; }
    int intValue() const;
};

/**
 * All controls of the window by component name. Changes made from code fire
 * the handlers the way the window toolkit does: a check box whose state
 * changes fires its click handler; a combo box whose index is set fires its
 * click handler and not its change handler; a track bar or spin edit whose
 * value changes fires its change handler.
 */
class ControlModel
{
public:
    /// An empty model; copies and assignments fill it.
    ControlModel();
    /// Every control of the registry's tables, in table order.
    explicit ControlModel(const class ControlRegistry &registry);
    ControlModel(const ControlModel &other);
    ControlModel &operator=(const ControlModel &other);

    Control *find(const QString &name);
    const Control *find(const QString &name) const;
    /// The control of that name; asking for a name the tables do not hold is a programming error.
    Control &at(const QString &name);
    const Control &at(const QString &name) const;
    std::vector<const Control *> all() const;

    double value(const QString &name) const { return at(name).value; }
    int intValue(const QString &name) const { return at(name).intValue(); }
    bool checked(const QString &name) const { return at(name).checked(); }

    /// Sets a value from code (clamped to the range) and fires what the toolkit would fire.
    void setValue(const QString &name, double value);
    void setChecked(const QString &name, bool on) { setValue(name, on ? 1 : 0); }
    void setItemIndex(const QString &name, int index) { setValue(name, index); }
    void setText(const QString &name, const QString &text);
    /// Sets a value without firing any handler (restoring state, the batch renderer).
    void setValueSilently(const QString &name, double value);

    /// As the user would: fires the change handler, then the last-change (release) handler.
    void userSetValue(const QString &name, double value);
    /// A track bar moved by the user (change handler only; the release comes with userRelease).
    void userChange(const QString &name, double value);
    /// The user let go of a track bar.
    void userRelease(const QString &name);
    /// A check or radio box set by the user to the given state (fires its click handler).
    void userSetChecked(const QString &name, bool on);
    void userClick(const QString &name);

    void setRange(const QString &name, double minimum, double maximum);
    void setEnabled(const QString &name, bool on) { at(name).enabled = on; }
    void setVisible(const QString &name, bool on) { at(name).visible = on; }
    void setCaption(const QString &name, const QString &caption) { at(name).caption = caption; }

    /// True when a value fits the control's kind and range.
    bool accepts(const QString &name, double value) const;

private:
    void add(const ControlSpec &spec);
    void addHint(const ControlHint &hint);
    double clampToRange(const Control &c, double v) const;
    void clearOtherRadios(const Control &c);

    std::vector<std::unique_ptr<Control>> m_controls;
    std::unordered_map<QString, Control *> m_byName;
};

} // namespace tg::session
