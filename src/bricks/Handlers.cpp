// What the brick controls do, and the two brick modes in the session.

#include "bricks/Bricks.h"
#include "session/Session.h"

namespace tg::bricks {

using session::Control;
using session::Session;

void wireBricks(Session &session)
{
    Session *s = &session;
    session::ControlModel &ui = session.controls;
    ui.at(QStringLiteral("HorSize")).onChange = [s](Control &) { HorSizeChange(*s); };
    ui.at(QStringLiteral("BrickSize")).onChange = [s](Control &) { HorSizeChange(*s); };
    ui.at(QStringLiteral("RecipeBox")).onClick = [s](Control &) { SelectBrickRecipe(*s); };
    ui.at(QStringLiteral("RecipeBox")).onChange = [s](Control &) { SelectBrickRecipe(*s); };
    LoadBrickRecipes(session);

    session::Session::OwnMode mode;
    mode.run = [](Session &x) { CreateBrickPatterns(x); };
    mode.chosen = [](Session &x) {
        // The panel of the bricks, the dataset of the mode with every colour ticked, and the recipe again.
        x.controls.setVisible(QStringLiteral("PatPanel5"), true);
        const Kind kind = x.grid.GeometryType == int(Kind::Ministeck) ? Kind::Ministeck : Kind::Lego;
        (void)LoadColourDataset(x, embeddedDataset(kind), kind);
        if (x.controls.intValue(QStringLiteral("RecipeBox")) > 0)
            SelectBrickRecipe(x);
        HorSizeChange(x);
    };
    session.ownModes[int(Kind::Lego)] = mode;
    session.ownModes[int(Kind::Ministeck)] = mode;
}

} // namespace tg::bricks
