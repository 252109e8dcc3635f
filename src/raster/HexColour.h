#pragma once

// Colours written as text the way files and SVG write them: "#rrggbb".

#include "raster/Picture.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace tg::raster {

/// "#rrggbb", in small letters.
QString hexColourText(Rgb colour);

/// The colour of "#rrggbb" (letters of either case), or nothing for any other text.
std::optional<Rgb> parseHexColourText(QStringView text);

} // namespace tg::raster
