#pragma once

#include "session/Controls.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QGroupBox;
class QListWidget;
class QTreeWidget;
class QTabWidget;

namespace tg::ui {

/// What the user did to a control.
struct ControlAction
{
    /// ItemChecked: item `index` of a check list was ticked (value 1) or unticked (value 0).
    enum Kind { Change, Release, Click, SetChecked, Text, ItemChecked };
    QString name;
    Kind kind = Change;
    double value = 0;
    QString text;
    int index = 0;
};

/**
 * Makes the widgets of the controls in the model and keeps both sides in
 * step: every widget's objectName is its control's name and its tooltip the
 * control's hint (a label beside a control carries that control's hint); user actions go to
 * the action handler (the window decides what to do with them); refresh()
 * copies values, ranges, captions, enabled and visible states from the model.
 * A check list is a QListWidget whose items are colour swatches with a check box each; a list view a
 * QTreeWidget of rows and columns without a tree.
 */
class ControlBinder
{
public:
    using ActionHandler = std::function<void(const ControlAction &)>;

    /// Lays out the controls of one group box in a way of its own (a grid of rows and columns).
    using GroupLayout = std::function<void(QGroupBox *box, ControlBinder &binder)>;

    ControlBinder(const session::ControlModel &model, ActionHandler handler);

    /// buildGroup lays out the group of that name with layout instead of a row per control.
    void setGroupLayout(const QString &groupName, GroupLayout layout) { m_layouts.insert(groupName, layout); }

    /// A group box with the controls whose panel is the group's name, laid out in table order.
    QWidget *buildGroup(const QString &groupName, QWidget *parent);
    /// A tab widget with one tab per group box whose panel is panelName (a page control).
    QTabWidget *buildTabs(const QString &panelName, QWidget *parent);
    /// A page of all group boxes whose panel is pageName, then the loose controls of that panel.
    QWidget *buildPage(const QString &pageName, QWidget *parent);
    /// The widget for one control (made on first request).
    QWidget *widget(const QString &name, QWidget *parent = nullptr);

    /// Copies the model into every widget made so far, without firing anything.
    void refresh();
    /// The same from another model of the same tables (a copy taken while a run owns the session).
    void refreshFrom(const session::ControlModel &model);
    /// The same for a few controls (copies taken while a run owns the session).
    void refreshSome(const std::vector<session::Control> &controls);

private:
    QWidget *make(const session::Control &control, QWidget *parent);
    void refreshOne(const session::Control &control, QWidget *w);
    void refreshCheckList(const session::Control &control, QListWidget *list);
    void refreshListView(const session::Control &control, QTreeWidget *view);

    const session::ControlModel &m_model;
    ActionHandler m_handler;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, GroupLayout> m_layouts;
};

} // namespace tg::ui
