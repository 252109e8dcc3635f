#include "main/ControlBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace tg::ui {

using session::Control;
using session::ControlKind;

namespace {

// The value label that goes with a track bar, if any.
QString valueLabelFor(const QString &bar)
{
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
    if (bar.startsWith(QLatin1String("TrackBarP")))
        return QStringLiteral("LabelP") + bar.mid(9);
    return QString();
}

bool isPairedLabel(const QString &name)
{
    return name.startsWith(QLatin1String("ValueP")) || name.startsWith(QLatin1String("LabelP")) ||
           name == QLatin1String("GlassLbl") || name == QLatin1String("BlendLbl") ||
           name == QLatin1String("ClipLbl");
}

// A label that names or shows the value of another control explains that control too.
void lendHint(QWidget *label, const Control &buddy, QWidget *buddyWidget)
{
    auto *l = qobject_cast<QLabel *>(label);
    if (!l || buddy.hint.isEmpty())
        return;
    if (l->toolTip().isEmpty())
        l->setToolTip(buddy.hint);
    if (buddy.kind == ControlKind::SpinEdit || buddy.kind == ControlKind::ComboBox)
        l->setBuddy(buddyWidget);
}

} // namespace

ControlBinder::ControlBinder(const session::ControlModel &model, ActionHandler handler)
    : m_model(model), m_handler(std::move(handler))
{
}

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
        QObject::connect(spin, &QSpinBox::valueChanged, spin, [this, name](int v) {
            m_handler({name, ControlAction::Change, double(v), {}});
        });
        return spin;
    }
    case ControlKind::CheckBox: {
        auto *box = new QCheckBox(parent);
        QObject::connect(box, &QCheckBox::clicked, box, [this, name](bool on) {
            m_handler({name, ControlAction::SetChecked, on ? 1.0 : 0.0, {}});
        });
        return box;
    }
    case ControlKind::RadioButton: {
        auto *radio = new QRadioButton(parent);
        QObject::connect(radio, &QRadioButton::clicked, radio, [this, name](bool on) {
            m_handler({name, ControlAction::SetChecked, on ? 1.0 : 0.0, {}});
        });
        return radio;
    }
    case ControlKind::ComboBox: {
        auto *combo = new QComboBox(parent);
        QObject::connect(combo, &QComboBox::activated, combo, [this, name](int index) {
            m_handler({name, ControlAction::Change, double(index), {}});
        });
        return combo;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(parent);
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
    case ControlKind::Gauge:
        return new QProgressBar(parent);
    case ControlKind::GroupBox:
        return new QGroupBox(parent);
    case ControlKind::Panel:
        return new QWidget(parent);
    case ControlKind::Label:
    case ControlKind::StatusPanel:
        return new QLabel(parent);
    }
    return new QWidget(parent);
}

QWidget *ControlBinder::buildGroup(const QString &groupName, QWidget *parent)
{
    auto *box = qobject_cast<QGroupBox *>(widget(groupName, parent));
    auto *grid = new QGridLayout(box);
    int row = 0;
    const auto controls = m_model.all();
    for (size_t k = 0; k < controls.size(); ++k) {
        const Control &c = *controls[k];
        if (c.panel != groupName || isPairedLabel(c.name))
            continue;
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
            if (k + 1 < controls.size() && controls[k + 1]->panel == groupName &&
                controls[k + 1]->kind == ControlKind::Label) {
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
            QWidget *label = widget(c.name, box);
            QWidget *field = widget(named.name, box);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1, 1, 2);
            lendHint(label, named, field);
            ++k;
        } else {
            grid->addWidget(widget(c.name, box), row, 0, 1, 3);
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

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
        group->setProperty("tabPage", true);
        group->setTitle(QString());
        tabs->addTab(group, c->caption.trimmed());
    }
    return tabs;
}

QWidget *ControlBinder::buildPage(const QString &pageName, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(pageName);
    if (m_model.find(pageName) && !m_widgets.contains(pageName))
        m_widgets.insert(pageName, page); // the page is that panel's widget
    auto *layout = new QVBoxLayout(page);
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
        for (const Control *c : m_model.all())
            if (c->panel == pageName && c->kind != ControlKind::GroupBox)
                grid->addWidget(widget(c->name, own), row++, 0);
        layout->addWidget(own);
    }
    layout->addStretch(1);
    return page;
}

void ControlBinder::refresh()
{
    refreshFrom(m_model);
}

void ControlBinder::refreshFrom(const session::ControlModel &model)
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        if (QWidget *w = it.value())
            if (const Control *c = model.find(it.key()))
                refreshOne(*c, w);
    // A page of a tab widget is shown or hidden by its tab.
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        auto *tabs = qobject_cast<QTabWidget *>(it.value().data());
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (const Control *c = model.find(tabs->widget(i)->objectName()))
                tabs->setTabVisible(i, c->visible);
    }
}

void ControlBinder::refreshOne(const Control &c, QWidget *w)
{
    const QSignalBlocker block(w);
    w->setEnabled(c.enabled);
    // Widgets without a parent are top-level (the status bar adopts them later); never show them here.
    if (w->parentWidget() && !w->property("tabPage").toBool())
        w->setVisible(c.visible);
    const int value = int(std::lround(c.value));
    if (auto *slider = qobject_cast<QSlider *>(w)) {
        if (!slider->isSliderDown()) {
            slider->setRange(int(c.minimum), int(c.maximum));
            slider->setValue(value);
        }
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setRange(int(c.minimum), int(c.maximum));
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
        if (shown != c.items) {
            combo->clear();
            combo->addItems(c.items);
        }
        combo->setCurrentIndex(value);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (edit->text() != c.text)
            edit->setText(c.text);
    } else if (c.kind == ControlKind::ColourShape || c.kind == ControlKind::ColourPicker) {
        const QColor colour = QColor::fromRgb(QRgb(uint32_t(value) & 0xFFFFFF));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Button, colour);
        w->setPalette(palette);
        w->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid palette(dark);")
                             .arg(colour.name()));
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        button->setText(c.caption);
    } else if (auto *gauge = qobject_cast<QProgressBar *>(w)) {
        gauge->setRange(0, std::max(1, int(c.maximum)));
        gauge->setValue(std::clamp(value, 0, std::max(1, int(c.maximum))));
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        if (!group->property("tabPage").toBool())
            group->setTitle(c.caption);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(c.caption);
        if (c.kind == ControlKind::StatusPanel)
            label->setToolTip(c.caption.trimmed());
    }
}

} // namespace tg::ui
