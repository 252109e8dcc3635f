/*
 * Creates Qt widgets for the named controls of a session::ControlModel, lays them out and keeps
 * them in step with the model. widget makes each control's widget at most once, caches it in
 * m_widgets by name and fills it from the model. buildTabs, buildPage and buildGroup place those
 * widgets in tabs, pages and group grids, following the model's order of controls. User input goes
 * back only through m_handler, as a ControlAction carrying the control's name. refreshOne copies
 * model state into a widget with its signals blocked, so a refresh does not reach the handler.
 */
#include "main/ControlBinder.h"

#include "bricks/Bricks.h"
#include "main/StatusLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tg::ui {

using session::Control;
using session::ControlKind;

namespace {

// The value label that goes with a track bar, if any.
QString valueLabelFor(const QString &bar)
{
    // The suffix after the 9 characters of "TrackBarP" picks the label, so TrackBarP3 pairs with
    // ValueP3. Any other bar gives an empty name, and the layout then looks for a value label next
    // in the model's order.
    if (bar.startsWith(QLatin1String("TrackBarP")))
        return QStringLiteral("ValueP") + bar.mid(9);
    if (bar == QLatin1String("GlassBar"))
        return QStringLiteral("GlassLbl");
    if (bar == QLatin1String("BlendBar"))
        return QStringLiteral("BlendLbl");
    if (bar == QLatin1String("ClipBar"))
        return QStringLiteral("ClipLbl");
    return QString();
}

QString captionLabelFor(const QString &bar)
{
    // TrackBarP3 has the caption label LabelP3; no other bar has a caption label named after it.
    if (bar.startsWith(QLatin1String("TrackBarP")))
        return QStringLiteral("LabelP") + bar.mid(9);
    return QString();
}

// These labels are tied to a track bar by name; buildGroup places them together with their bar and
// skips them in its own pass.
bool isPairedLabel(const QString &name)
{
    return name.startsWith(QLatin1String("ValueP")) || name.startsWith(QLatin1String("LabelP")) ||
           name == QLatin1String("GlassLbl") || name == QLatin1String("BlendLbl") ||
           name == QLatin1String("ClipLbl");
}

// Whether the label at k is the caption of the control right after it (and so no track bar's value label).
bool namesNextControl(const std::vector<const Control *> &controls, size_t k, const QString &groupName)
{
    // The label names the next control only when that control is in the same group and is one of
    // the listed kinds. A label before a check box or before another label may still serve as a
    // value label.
    if (k + 1 >= controls.size() || controls[k + 1]->panel != groupName)
        return false;
    switch (controls[k + 1]->kind) {
    case ControlKind::TrackBar:
    case ControlKind::SpinEdit:
    case ControlKind::ComboBox:
    case ControlKind::ColourShape:
    case ControlKind::ColourPicker:
        return true;
    default:
        return false;
    }
}

// A label that names or shows the value of another control explains that control too.
void lendHint(QWidget *label, const Control &buddy, QWidget *buddyWidget)
{
    auto *l = qobject_cast<QLabel *>(label);
    if (!l || buddy.hint.isEmpty())
        return;
    // A label that already has a tooltip keeps it.
    if (l->toolTip().isEmpty())
        l->setToolTip(buddy.hint);
    // Only spin edits, combo boxes and edits become the buddy, so the label's mnemonic moves focus
    // to them.
    if (buddy.kind == ControlKind::SpinEdit || buddy.kind == ControlKind::ComboBox ||
        buddy.kind == ControlKind::Edit)
        l->setBuddy(buddyWidget);
}

// A wheel turned over a drop-down, spin box or slider that does not have the focus belongs to the panel
// scrolled under the pointer, not to the control: a value changed in passing goes unnoticed. The control
// takes the focus only by a click or the Tab key, and then the wheel changes it as usual.
class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // A focused control, and any watched object that is not a widget, gets the wheel as usual.
        if (!w || w->hasFocus())
            return false;
        event->ignore(); // handed on to the scroll area around the control
        return true;
    }
};

void guardWheel(QWidget *control)
{
    // StrongFocus takes focus by click and Tab but not by the wheel, and the filter relies on
    // that: a turn of the wheel never focuses the control first.
    control->setFocusPolicy(Qt::StrongFocus);
    // The filter is a child of the control and is deleted with it.
    control->installEventFilter(new WheelGuard(control));
}

// A check list shows this many rows before it scrolls.
constexpr int kCheckListRows = 12;

QStyle *styleOf(const QWidget *w)
{
    return w ? w->style() : QApplication::style();
}

// One row of a check list: the check box and a swatch as tall as the text.
int swatchRowHeight(const QWidget *list)
{
    // The taller of text and check indicator plus 4 pixels. The delegate and SwatchList both use
    // it, so rows and list size agree.
    const int indicator = styleOf(list)->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
    return std::max(list->fontMetrics().height(), indicator) + 4;
}

// Draws an item of a check list as its check box and, beside it, a swatch of the item's colour with the
// name on one line, 2 pixels in, in black or white, whichever reads on the colour. A selected or current
// item keeps its colour and gets a frame instead of the highlight.
class SwatchDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width adds the check box, three check margins, the text and 8 pixels for the swatch
    // insets; the height is swatchRowHeight when the list is known.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QStyle *style = styleOf(opt.widget);
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
        const int height = opt.widget ? swatchRowHeight(opt.widget) : opt.fontMetrics.height() + 4;
        const int width = check.width() + 3 * checkMargin(opt) + opt.fontMetrics.horizontalAdvance(opt.text) + 8;
        return {width, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        const QStyle *style = styleOf(widget);
        painter->save();
        // The row is cleared to the base colour first, so no selection highlight shows under the
        // check box.
        painter->fillRect(opt.rect, opt.palette.brush(QPalette::Base));

        // The check box where the delegate's click handling expects it.
        const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // Drawn in the list's own colours: the item's text colour is for the swatch.
        QStyleOptionViewItem box(opt);
        box.palette = option.palette;
        box.rect = check;
        // Selection and focus are shown by the frame around the swatch, so they are taken off the
        // box.
        box.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
        box.state |= opt.checkState == Qt::Checked     ? QStyle::State_On
                     : opt.checkState == Qt::Unchecked ? QStyle::State_Off
                                                       : QStyle::State_NoChange;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);

        // The swatch fills the row to the right of the check box and one margin, leaving a pixel
        // free at the top, bottom and right. Its colour is the BackgroundRole brush set by
        // refreshCheckList.
        QRect swatch = opt.rect.adjusted(0, 1, -1, -1);
        swatch.setLeft(check.right() + 1 + checkMargin(opt));
        const QColor colour = index.data(Qt::BackgroundRole).value<QBrush>().color();
        painter->fillRect(swatch, colour);
        if (opt.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            QPen frame(opt.palette.color(QPalette::Highlight), 2);
            frame.setJoinStyle(Qt::MiterJoin);
            painter->setPen(frame);
            painter->setBrush(Qt::NoBrush);
            // Inset by a pixel so the 2-pixel frame lies inside the swatch.
            painter->drawRect(QRectF(swatch).adjusted(1, 1, -1, -1));
        }
        // The name stands 2 pixels in from each side of the swatch and is elided to that width. It
        // is drawn in the ForegroundRole colour that refreshCheckList chose to read on the swatch.
        const QRect text = swatch.adjusted(2, 0, -2, 0);
        painter->setFont(opt.font);
        painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    static int checkMargin(const QStyleOptionViewItem &opt)
    {
        // The focus frame margin plus one pixel, the gap that sizeHint and paint both use.
        return styleOf(opt.widget)->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, opt.widget) + 1;
    }
};

// A list of colour swatches that asks for room for kCheckListRows rows and scrolls past them.
class SwatchList : public QListWidget
{
public:
    explicit SwatchList(QWidget *parent) : QListWidget(parent)
    {
        setItemDelegate(new SwatchDelegate(this));
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // Asks for 12 rows and can shrink to 6 before the scroll bar takes over.
    QSize sizeHint() const override { return sizeFor(kCheckListRows); }
    QSize minimumSizeHint() const override { return sizeFor(kCheckListRows / 2); }

private:
    // The width covers the widest item text, the check box, three margins, 12 pixels of insets,
    // both frame sides and a vertical scroll bar, and is never below 160. The height is rows full
    // rows plus the frame. The measure depends on the current items, so refreshCheckList calls
    // updateGeometry after a new set.
    QSize sizeFor(int rows) const
    {
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
        const QStyle *s = style();
        const int check = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        const int frame = 2 * frameWidth();
        const int bar = s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return {std::max(160, check + 3 * margin + widest + 12 + frame + bar),
                rows * swatchRowHeight(this) + frame};
    }
};

} // namespace

ControlBinder::ControlBinder(const session::ControlModel &model, ActionHandler handler)
    : m_model(model), m_handler(std::move(handler))
{
}

// A later call returns the cached widget and ignores parent, and a name the model lacks gives
// nullptr. A new widget gets the control's name and hint and is filled from the model before it is
// returned.
QWidget *ControlBinder::widget(const QString &name, QWidget *parent)
{
    if (QWidget *w = m_widgets.value(name))
        return w;
    const Control *c = m_model.find(name);
    if (!c)
        return nullptr;
    QWidget *w = make(*c, parent);
    w->setObjectName(name);
    if (!c->hint.isEmpty())
        w->setToolTip(c->hint);
    m_widgets.insert(name, w);
    refreshOne(*c, w);
    return w;
}

QWidget *ControlBinder::make(const Control &c, QWidget *parent)
{
    const QString name = c.name;
    switch (c.kind) {
    case ControlKind::TrackBar: {
        auto *slider = new QSlider(Qt::Horizontal, parent);
        guardWheel(slider);
        // Every value change reports Change. A change while the knob is not dragged, by keyboard,
        // wheel or a click on the track, is also final and reports Release at once. During a drag,
        // Release waits for sliderReleased, so a drag yields many Change actions and one Release.
        QObject::connect(slider, &QSlider::valueChanged, slider, [this, name, slider](int v) {
            m_handler({name, ControlAction::Change, double(v), {}});
            if (!slider->isSliderDown())
                m_handler({name, ControlAction::Release, double(v), {}});
        });
        QObject::connect(slider, &QSlider::sliderReleased, slider, [this, name, slider] {
            m_handler({name, ControlAction::Release, double(slider->value()), {}});
        });
        return slider;
    }
    case ControlKind::SpinEdit: {
        auto *spin = new QSpinBox(parent);
        guardWheel(spin);
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, name](int v) {
            m_handler({name, ControlAction::Change, double(v), {}});
        });
        return spin;
    }
    case ControlKind::CheckBox: {
        auto *box = new QCheckBox(parent);
        // clicked comes from the user's click and not from setChecked, so a refresh of the box
        // sends nothing.
        QObject::connect(box, &QCheckBox::clicked, box, [this, name](bool on) {
            m_handler({name, ControlAction::SetChecked, on ? 1.0 : 0.0, {}});
        });
        return box;
    }
    case ControlKind::RadioButton: {
        auto *radio = new QRadioButton(parent);
        // Only the radio that is clicked reports, with its new state; the one that loses its mark
        // sends nothing.
        QObject::connect(radio, &QRadioButton::clicked, radio, [this, name](bool on) {
            m_handler({name, ControlAction::SetChecked, on ? 1.0 : 0.0, {}});
        });
        return radio;
    }
    case ControlKind::ComboBox: {
        auto *combo = new QComboBox(parent);
        guardWheel(combo);
        // activated fires for a choice the user makes, not for setCurrentIndex; the value sent is
        // the index.
        QObject::connect(combo, &QComboBox::activated, combo, [this, name](int index) {
            m_handler({name, ControlAction::Change, double(index), {}});
        });
        return combo;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(parent);
        // textEdited, unlike textChanged, is not emitted by setText, so only typing reaches the
        // handler.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, name](const QString &t) {
            m_handler({name, ControlAction::Text, 0, t});
        });
        return edit;
    }
    case ControlKind::Button: {
        auto *button = new QPushButton(parent);
        QObject::connect(button, &QPushButton::clicked, button, [this, name] {
            m_handler({name, ControlAction::Click, 0, {}});
        });
        return button;
    }
    case ControlKind::ColourShape:
    case ControlKind::ColourPicker: {
        // A swatch of the colour; a click asks for another (the handler opens the colour dialog).
        auto *swatch = new QPushButton(parent);
        swatch->setMinimumSize(48, 22);
        QObject::connect(swatch, &QPushButton::clicked, swatch, [this, name] {
            m_handler({name, ControlAction::Click, 0, {}});
        });
        return swatch;
    }
    case ControlKind::CheckList: {
        auto *list = new SwatchList(parent);
        // Only the user's ticks arrive here: refreshing from the model blocks the list's signals.
        QObject::connect(list, &QListWidget::itemChanged, list, [this, name, list](QListWidgetItem *item) {
            const double ticked = item->checkState() == Qt::Checked ? 1 : 0;
            // Sends the item's row as the item index, with 1 for a tick and 0 for none.
            m_handler({name, ControlAction::ItemChecked, ticked, {}, list->row(item)});
        });
        return list;
    }
    case ControlKind::ListView: {
        auto *view = new QTreeWidget(parent);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        // The caption holds the column headings separated by tabs; refreshListView splits each row
        // at tabs the same way.
        view->setHeaderLabels(c.caption.split(QLatin1Char('\t')));
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(QHeaderView::Stretch);
        view->header()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Every column is at least as wide as the widest heading.
        const QStringList headings = c.caption.split(QLatin1Char('\t'));
        const QFontMetrics metrics = view->header()->fontMetrics();
        int widest = metrics.horizontalAdvance(QStringLiteral("-100"));
        for (const QString &heading : headings)
            widest = std::max(widest, metrics.horizontalAdvance(heading));
        // Each column gets the widest text plus two average characters. With 3 headings 40 pixels
        // wide and 7-pixel characters, that is 3 × 54 = 162 pixels plus both frame sides.
        view->setMinimumWidth(int(headings.size()) * (widest + metrics.averageCharWidth() * 2) +
                              2 * view->frameWidth());
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return view;
    }
    case ControlKind::Gauge:
        return new QProgressBar(parent);
    case ControlKind::GroupBox:
        return new QGroupBox(parent);
    case ControlKind::Panel:
        return new QWidget(parent);
    case ControlKind::Label:
        return new QLabel(parent);
    case ControlKind::StatusPanel:
        return new StatusLabel(parent);
    }
    // Reached only for a kind outside the enumerators, which gives an empty widget.
    return new QWidget(parent);
}

// A group with a layout registered in m_layouts is handed to that layout together with this
// binder. Otherwise a three-column grid is filled in model order: captions in column 0, bars and
// fields in column 1, value labels in column 2, and any unpaired control across all three. Each
// branch advances k past the controls it places, so they are not placed twice.
QWidget *ControlBinder::buildGroup(const QString &groupName, QWidget *parent)
{
    auto *box = qobject_cast<QGroupBox *>(widget(groupName, parent));
    if (const auto own = m_layouts.constFind(groupName); own != m_layouts.cend()) {
        (*own)(box, *this);
        return box;
    }
    auto *grid = new QGridLayout(box);
    int row = 0;
    const auto controls = m_model.all();
    for (size_t k = 0; k < controls.size(); ++k) {
        const Control &c = *controls[k];
        // Controls of other panels are skipped, and so are paired labels, which their track bar
        // places.
        if (c.panel != groupName || isPairedLabel(c.name))
            continue;
        // A label right after a track bar that names no control of its own is the bar's value label.
        const auto valueLabelAfter = [&](size_t bar) {
            return bar + 1 < controls.size() && controls[bar + 1]->panel == groupName &&
                   controls[bar + 1]->kind == ControlKind::Label && !isPairedLabel(controls[bar + 1]->name) &&
                   !namesNextControl(controls, bar + 1, groupName);
        };
        if (c.kind == ControlKind::TrackBar) {
            const QString caption = captionLabelFor(c.name);
            const QString value = valueLabelFor(c.name);
            QWidget *bar = widget(c.name, box);
            if (!caption.isEmpty()) {
                grid->addWidget(widget(caption, box), row, 0);
                lendHint(widget(caption), c, bar);
            }
            grid->addWidget(bar, row, 1);
            if (!value.isEmpty()) {
                grid->addWidget(widget(value, box), row, 2);
                lendHint(widget(value), c, bar);
            } else if (valueLabelAfter(k)) {
                ++k;
                grid->addWidget(widget(controls[k]->name, box), row, 2);
                lendHint(widget(controls[k]->name), c, bar);
            }
        } else if (c.kind == ControlKind::CheckBox && k + 1 < controls.size() &&
                   controls[k + 1]->panel == groupName && controls[k + 1]->kind == ControlKind::TrackBar &&
                   captionLabelFor(controls[k + 1]->name).isEmpty() && valueLabelFor(controls[k + 1]->name).isEmpty()) {
            // A check box that switches the track bar after it on shares the bar's row, with the value.
            const Control &bar = *controls[k + 1];
            QWidget *slider = widget(bar.name, box);
            grid->addWidget(widget(c.name, box), row, 0);
            grid->addWidget(slider, row, 1);
            ++k;
            if (valueLabelAfter(k)) {
                ++k;
                grid->addWidget(widget(controls[k]->name, box), row, 2);
                lendHint(widget(controls[k]->name), bar, slider);
            }
        } else if (c.kind == ControlKind::Label && k + 1 < controls.size() &&
                   controls[k + 1]->panel == groupName && controls[k + 1]->kind == ControlKind::TrackBar &&
                   captionLabelFor(controls[k + 1]->name).isEmpty()) {
            // A caption, its track bar and, when the table puts one right after, the bar's value label.
            const Control &bar = *controls[k + 1];
            QWidget *label = widget(c.name, box);
            QWidget *slider = widget(bar.name, box);
            grid->addWidget(label, row, 0);
            grid->addWidget(slider, row, 1);
            lendHint(label, bar, slider);
            ++k;
            // A label after the bar becomes its value label unless it names the control that
            // follows it.
            if (k + 1 < controls.size() && controls[k + 1]->panel == groupName &&
                controls[k + 1]->kind == ControlKind::Label &&
                !namesNextControl(controls, k + 1, groupName)) {
                QWidget *value = widget(controls[k + 1]->name, box);
                grid->addWidget(value, row, 2);
                lendHint(value, bar, slider);
                ++k;
            }
        } else if (c.kind == ControlKind::Label && k + 1 < controls.size() &&
                   controls[k + 1]->panel == groupName &&
                   (controls[k + 1]->kind == ControlKind::SpinEdit ||
                    controls[k + 1]->kind == ControlKind::ComboBox ||
                    controls[k + 1]->kind == ControlKind::ColourShape ||
                    controls[k + 1]->kind == ControlKind::ColourPicker)) {
            // A label and the spin edit or combo box it names share a row.
            const Control &named = *controls[k + 1];
            // The field spans columns 1 and 2, since no value label follows it.
            QWidget *label = widget(c.name, box);
            QWidget *field = widget(named.name, box);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1, 1, 2);
            lendHint(label, named, field);
            ++k;
        } else {
            // Anything else, such as buttons, lists or check boxes not before a bar, takes a whole
            // row.
            grid->addWidget(widget(c.name, box), row, 0, 1, 3);
        }
        ++row;
    }
    // Column 1 takes all spare width, so bars and fields stretch while labels keep their size.
    grid->setColumnStretch(1, 1);
    return box;
}

// Each group box of the panel becomes one tab, in model order. The tab widget is cached under the
// panel's name only when the model knows that name, so refreshFrom can find it there.
QTabWidget *ControlBinder::buildTabs(const QString &panelName, QWidget *parent)
{
    auto *tabs = new QTabWidget(parent);
    tabs->setObjectName(panelName);
    if (m_model.find(panelName))
        m_widgets.insert(panelName, tabs);
    for (const Control *c : m_model.all()) {
        if (c->panel != panelName || c->kind != ControlKind::GroupBox)
            continue;
        auto *group = qobject_cast<QGroupBox *>(buildGroup(c->name, tabs));
        // The tab shows the caption; the box inside it draws no frame or title of its own.
        group->setFlat(true);
        // The tabPage property keeps refreshOne from hiding the box or setting its title.
        // refreshFrom shows, hides and names the tab instead.
        group->setProperty("tabPage", true);
        group->setTitle(QString());
        // Trimmed so blanks around a group caption do not show on the tab.
        tabs->addTab(group, c->caption.trimmed());
    }
    return tabs;
}

QWidget *ControlBinder::buildPage(const QString &pageName, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(pageName);
    // A name already cached, for example by buildTabs, keeps its widget.
    if (m_model.find(pageName) && !m_widgets.contains(pageName))
        m_widgets.insert(pageName, page); // the page is that panel's widget
    auto *layout = new QVBoxLayout(page);
    // Group boxes are stacked first. Any other control of the page sets loose and is placed
    // afterwards, in one grid below them and in model order.
    bool loose = false;
    for (const Control *c : m_model.all()) {
        if (c->panel != pageName)
            continue;
        if (c->kind == ControlKind::GroupBox)
            layout->addWidget(buildGroup(c->name, page));
        else
            loose = true;
    }
    if (loose) {
        auto *own = new QWidget(page);
        auto *grid = new QGridLayout(own);
        int row = 0;
        std::vector<const Control *> fields;
        for (const Control *c : m_model.all())
            if (c->panel == pageName && c->kind != ControlKind::GroupBox)
                fields.push_back(c);
        for (size_t k = 0; k < fields.size(); ++k) {
            const Control &c = *fields[k];
            // A label followed by an edit, spin edit or combo box names it; every other control
            // takes both columns.
            const bool namesField = c.kind == ControlKind::Label && k + 1 < fields.size() &&
                                    (fields[k + 1]->kind == ControlKind::Edit ||
                                     fields[k + 1]->kind == ControlKind::SpinEdit ||
                                     fields[k + 1]->kind == ControlKind::ComboBox);
            if (namesField) {
                // A label and the field it names share a row, as in the group boxes.
                const Control &named = *fields[++k];
                QWidget *label = widget(c.name, own);
                QWidget *field = widget(named.name, own);
                grid->addWidget(label, row, 0);
                grid->addWidget(field, row++, 1);
                lendHint(label, named, field);
            } else {
                grid->addWidget(widget(c.name, own), row++, 0, 1, 2);
            }
        }
        grid->setColumnStretch(1, 1);
        layout->addWidget(own);
    }
    // The stretch keeps the content at the top of a taller page.
    layout->addStretch(1);
    return page;
}

void ControlBinder::refresh()
{
    refreshFrom(m_model);
}

// Takes the model as a parameter so widgets can be filled from a model other than m_model. Names
// the given model lacks leave their widget unchanged.
void ControlBinder::refreshFrom(const session::ControlModel &model)
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        if (QWidget *w = it.value())
            if (const Control *c = model.find(it.key()))
                refreshOne(*c, w);
    // A page of a tab widget is shown or hidden by its tab, and named by it.
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        auto *tabs = qobject_cast<QTabWidget *>(it.value().data());
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (const Control *c = model.find(tabs->widget(i)->objectName())) {
                tabs->setTabVisible(i, c->visible);
                tabs->setTabText(i, c->caption.trimmed());
            }
    }
}

// Refreshes only the given controls; names that have no widget yet are ignored.
void ControlBinder::refreshSome(const std::vector<Control> &controls)
{
    for (const Control &c : controls)
        if (QWidget *w = m_widgets.value(c.name))
            refreshOne(c, w);
}

void ControlBinder::refreshOne(const Control &c, QWidget *w)
{
    // The blocker keeps every setter below from reaching m_handler. The order of the casts
    // matters: colour swatches are QPushButtons, so they must be matched before the button branch,
    // or they would get text instead of their colour.
    const QSignalBlocker block(w);
    w->setEnabled(c.enabled);
    // Widgets without a parent are top-level (the status bar adopts them later); never show them here.
    if (w->parentWidget() && !w->property("tabPage").toBool())
        w->setVisible(c.visible);
    // Rounded to the nearest int, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const int value = int(std::lround(c.value));
    if (auto *slider = qobject_cast<QSlider *>(w)) {
        // A knob under the mouse is left alone, so a refresh during a drag does not pull it back.
        // The range is set before the value so the value is not clipped to an old range.
        if (!slider->isSliderDown()) {
            slider->setRange(int(c.minimum), int(c.maximum));
            slider->setValue(value);
        }
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setRange(int(c.minimum), int(c.maximum));
        // A step below 1, including 0, becomes 1.
        spin->setSingleStep(std::max(1, int(c.step)));
        spin->setValue(value);
    } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
        box->setText(c.caption);
        box->setChecked(c.checked());
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        radio->setText(c.caption);
        radio->setChecked(c.checked());
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        // Items are replaced only when the texts differ, so an unchanged list keeps its state.
        if (shown != c.items) {
            combo->clear();
            combo->addItems(c.items);
        }
        combo->setCurrentIndex(value);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // setText is called only on a real difference, since it also moves the cursor to the end.
        if (edit->text() != c.text)
            edit->setText(c.text);
    } else if (c.kind == ControlKind::ColourShape || c.kind == ControlKind::ColourPicker) {
        // The low 24 bits are read as 0xRRGGBB, so 0x00FF00 gives green; any higher bits are
        // dropped.
        const QColor colour = QColor::fromRgb(QRgb(uint32_t(value) & 0xFFFFFF));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Button, colour);
        w->setPalette(palette);
        w->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(dark);")
                             .arg(colour.name()));
    } else if (auto *list = qobject_cast<QListWidget *>(w); list && c.kind == ControlKind::CheckList) {
        refreshCheckList(c, list);
    } else if (auto *view = qobject_cast<QTreeWidget *>(w); view && c.kind == ControlKind::ListView) {
        refreshListView(c, view);
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        button->setText(c.caption);
    } else if (auto *gauge = qobject_cast<QProgressBar *>(w)) {
        // The range is 0..maximum with maximum at least 1, and the value is clamped into it, so a
        // gauge whose maximum is 0 shows 0 of 1.
        gauge->setRange(0, std::max(1, int(c.maximum)));
        gauge->setValue(std::clamp(value, 0, std::max(1, int(c.maximum))));
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        if (!group->property("tabPage").toBool())
            group->setTitle(c.caption);
    } else if (auto *status = qobject_cast<StatusLabel *>(w)) {
        status->showText(c.caption);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(c.caption);
    }
}

// Rows are compared by the raw tab-separated text kept in UserRole, so a refresh with the same
// rows leaves the view as it is. Any difference rebuilds all rows, each split into columns at tabs
// and right-aligned.
void ControlBinder::refreshListView(const Control &c, QTreeWidget *view)
{
    bool same = view->topLevelItemCount() == c.items.size();
    for (int i = 0; same && i < view->topLevelItemCount(); ++i)
        same = view->topLevelItem(i)->data(0, Qt::UserRole).toString() == c.items[i];
    if (same)
        return;
    view->clear();
    for (const QString &row : c.items) {
        auto *item = new QTreeWidgetItem(view, row.split(QLatin1Char('\t')));
        item->setData(0, Qt::UserRole, row);
        for (int column = 0; column < view->columnCount(); ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// A new set of texts rebuilds the items; then each item's tick, swatch colour and text colour are
// set only where they differ. An item past the end of itemColours is white, and one past the end
// of itemChecks is unchecked.
void ControlBinder::refreshCheckList(const Control &c, QListWidget *list)
{
    bool same = list->count() == c.items.size();
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == c.items[i];
    if (!same) {
        // Another set of items (another dataset): made again, scrolled to the top.
        list->clear();
        for (const QString &text : c.items) {
            auto *item = new QListWidgetItem(text, list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        // The list's size hint depends on its widest text, so the layout is told to ask for it
        // again.
        list->updateGeometry();
    }
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const size_t k = size_t(i);
        const raster::Rgb rgb = raster::Rgb::fromHex(k < c.itemColours.size() ? c.itemColours[k] : 0xFFFFFF);
        // bricks::swatchTextColour picks the text colour from the swatch colour, and the delegate
        // draws the name in it.
        const raster::Rgb ink = bricks::swatchTextColour(rgb);
        const Qt::CheckState state = k < c.itemChecks.size() && c.itemChecks[k] ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state)
            item->setCheckState(state);
        const QColor colour(rgb.r, rgb.g, rgb.b), text(ink.r, ink.g, ink.b);
        // A brush without a solid pattern counts as different even when its colour matches.
        if (item->background().color() != colour || item->background().style() != Qt::SolidPattern)
            item->setBackground(colour);
        if (item->foreground().color() != text || item->foreground().style() != Qt::SolidPattern)
            item->setForeground(text);
    }
}

} // namespace tg::ui
