#include "core/CoreSession.h"
#include "session/ControlRegistry.h"
#include "session/Controls.h"

#include <QSet>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using session::Control;
using session::ControlKind;

// The kinds the user works with; each of them gets a tooltip.
bool isInteractive(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TrackBar:
    case ControlKind::SpinEdit:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
    case ControlKind::Button:
        return true;
    default:
        return false;
    }
}

TEST(ControlHints, EveryInteractiveControlOfEveryPanelHasAOneSentenceHint)
{
    const session::ControlModel model(core::allControls());
    int interactive = 0;
    for (const Control *c : model.all()) {
        if (!isInteractive(c->kind)) {
            continue;
        }
        ++interactive;
        const QString &hint = c->hint;
        EXPECT_FALSE(hint.trimmed().isEmpty()) << c->name.toStdString() << " has no hint";
        if (hint.isEmpty())
            continue;
        // One plain sentence on one line: it is a tooltip and one line of the batch renderer's help.
        EXPECT_EQ(hint, hint.trimmed()) << c->name.toStdString();
        EXPECT_FALSE(hint.contains(QLatin1Char('\n'))) << c->name.toStdString();
        EXPECT_TRUE(hint.endsWith(QLatin1Char('.'))) << c->name.toStdString();
        EXPECT_FALSE(hint.contains(QLatin1String(". ")))
            << c->name.toStdString() << ": more than one sentence";
        EXPECT_TRUE(hint.front().isUpper()) << c->name.toStdString();
        EXPECT_LE(hint.size(), 120) << c->name.toStdString();
    }
    // The walk saw the panels of every subsystem, not an empty model.
    for (const char *name :
         {"PatternBox", "UpdateBtn", "TrackBarP1", "SpinEdit5", "NoRim", "Edit1", "FontBtn"})
        EXPECT_TRUE(model.find(QString::fromLatin1(name)) &&
                    isInteractive(model.find(QString::fromLatin1(name))->kind))
            << name;
    EXPECT_GT(interactive, 0);
}

TEST(ControlHints, EveryHintNamesOneControlOfTheTables)
{
    const session::ControlRegistry registry = core::allControls();
    const session::ControlModel model(registry);
    QSet<QString> seen;
    for (std::span<const session::ControlHint> hints : registry.hints()) {
        for (const session::ControlHint &h : hints) {
            const QString name = QString::fromLatin1(h.name);
            EXPECT_NE(model.find(name), nullptr) << "a hint for " << h.name << ", which no table declares";
            EXPECT_FALSE(seen.contains(name)) << h.name << " has two hints";
            seen.insert(name);
        }
    }
}

TEST(ControlTables, EveryControlNameIsDeclaredOnce)
{
    // The window makes one widget per name: a name declared in two panels leaves one of them without it
    // (the settings panel's spin boxes lost their labels to the pendulum's colour labels that way).
    const session::ControlRegistry registry = core::allControls();
    QSet<QString> seen;
    for (std::span<const session::ControlSpec> table : registry.tables()) {
        for (const session::ControlSpec &declared : table) {
            const QString name = QString::fromLatin1(declared.name);
            EXPECT_FALSE(seen.contains(name)) << declared.name << " is declared twice";
            seen.insert(name);
        }
    }
    EXPECT_GT(seen.size(), 100);
}

} // namespace
} // namespace tg::test
