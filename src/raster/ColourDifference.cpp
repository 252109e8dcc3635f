/*
 * Converts 8-bit sRGB colours to CIE L*a*b* and measures the CIEDE2000 difference between two Lab
 * colours. toLab linearises each channel, maps it to XYZ relative to the white point, then
 * compresses it into L*, a* and b*. ciede2000 depends only on its two arguments.
 */
#include "raster/ColourDifference.h"

#include <cmath>
#include <numbers>

namespace tg::raster {

namespace {

// Undoes the sRGB transfer curve. Channel values up to 0.04045 scale linearly and larger ones
// follow the power curve, so 0 gives 0 and 255 gives 1.
double linear(uint8_t v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Uses the cube root above e and a straight line below it. So f(0) is 16/116, which makes L* of
// black exactly 0.
double f(double t)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}

double degrees(double radians)
{
    return radians * 180 / std::numbers::pi;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

} // namespace

Lab toLab(Rgb c)
{
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    // Dividing X and Z by the white point makes white come out with X, Y and Z all near 1, so L*
    // is near 100 and a* and b* are near 0.
    const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double ciede2000(const Lab &x, const Lab &y)
{
    // Sharma, Wu and Dalal, "The CIEDE2000 colour-difference formula" (2005), equations 1 to 22.
    const double C1 = std::hypot(x.a, x.b), C2 = std::hypot(y.a, y.b);
    const double Cbar = (C1 + C2) / 2;
    const double Cbar7 = std::pow(Cbar, 7);
    const double G = 0.5 * (1 - std::sqrt(Cbar7 / (Cbar7 + std::pow(25.0, 7))));
    const double a1 = (1 + G) * x.a, a2 = (1 + G) * y.a;
    const double c1 = std::hypot(a1, x.b), c2 = std::hypot(a2, y.b);
    // Gives the hue in [0, 360) degrees, or 0 for a neutral colour where atan2 has no direction.
    const auto hue = [](double b, double a) {
        if (a == 0 && b == 0)
            return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);

    const double dL = y.L - x.L;
    const double dC = c2 - c1;
    double dh = 0;
    // If either chroma is zero the hue is undefined, so the hue difference stays 0.
    if (c1 * c2 != 0) {
        dh = h2 - h1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(c1 * c2) * std::sin(radians(dh / 2));

    const double Lbar = (x.L + y.L) / 2;
    const double cbar = (c1 + c2) / 2;
    // If either chroma is zero the hue sum is kept as it is; otherwise the mean is taken along the
    // shorter arc. For example, h1 = 350 and h2 = 10 differ by 340 and sum to 360, so hbar = (360
    // - 360) / 2 = 0.
    double hbar = h1 + h2;
    if (c1 * c2 != 0) {
        if (std::abs(h1 - h2) <= 180)
            hbar = (h1 + h2) / 2;
        else
            hbar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos(radians(hbar - 30)) + 0.24 * std::cos(radians(2 * hbar)) +
                     0.32 * std::cos(radians(3 * hbar + 6)) - 0.20 * std::cos(radians(4 * hbar - 63));
    const double dTheta = 30 * std::exp(-std::pow((hbar - 275) / 25, 2));
    const double cbar7 = std::pow(cbar, 7);
    const double Rc = 2 * std::sqrt(cbar7 / (cbar7 + std::pow(25.0, 7)));
    const double l50 = (Lbar - 50) * (Lbar - 50);
    const double Sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double Sc = 1 + 0.045 * cbar;
    const double Sh = 1 + 0.015 * cbar * T;
    const double Rt = -std::sin(radians(2 * dTheta)) * Rc;
    const double tl = dL / Sl, tc = dC / Sc, th = dH / Sh;
    return std::sqrt(tl * tl + tc * tc + th * th + Rt * tc * th);
}

} // namespace tg::raster
