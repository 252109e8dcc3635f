/*
 * Gives pattern colours. Schemes 1 to 3 draw random channels from session.random, and scheme 4
 * derives the colour from the incremented ColourCounter. Any other scheme returns out as
 * default-constructed.
 */
#include "session/PatternColour.h"

#include "raster/Numbers.h"
#include "session/Session.h"

#include <random>

namespace tg::session {

using raster::Rgb;

Rgb PatternColour(Session &session, float scheme)
{
    const int32_t c = ++session.ColourCounter;
    auto draw = [&session](int lo, int hi) {
        return uint8_t(std::uniform_int_distribution<int>(lo, hi)(session.random));
    };
    Rgb out;
    switch (roundEven(scheme)) {
    case 1:
        // Channels are drawn in the order blue, green, red; reordering them would change the
        // colours a given seed gives.
        out.b = draw(0, 254);
        out.g = draw(0, 254);
        out.r = draw(0, 254);
        break;
    case 2:
        out.b = draw(0, 127);
        out.g = draw(0, 127);
        out.r = draw(0, 127);
        break;
    case 3:
        out.b = uint8_t(128 + draw(0, 127));
        out.g = uint8_t(128 + draw(0, 127));
        out.r = uint8_t(128 + draw(0, 127));
        break;
    case 4:
        // E.g. c = 300: red is 300 % 255 = 45, green is (300 / 255) % 256 = 1, and blue is 1 since
        // c <= 65025.
        out.r = uint8_t(c % 255);
        out.g = c <= 255 ? 1 : uint8_t((c / 255) % 256);
        out.b = c <= 65025 ? 1 : uint8_t((c / 65025) % 256);
        break;
    default:
        break; // the spin edit keeps the scheme in 1..4
    }
    return out;
}

} // namespace tg::session
