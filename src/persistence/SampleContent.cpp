/*
 * Builds the sample files the program can offer, each as a file name paired with content held in
 * memory: grey masks, black-line patterns, language files and motion scripts. Masks and patterns
 * are pictures of the sample size, made either pixel by pixel from a level function (greyPicture)
 * or by antialiased painting on a Qt image (painted). The language files come from the carried
 * language list, and the scripts are fixed text. Nothing here writes to disk.
 */
#include "persistence/SampleContent.h"

#include "persistence/Languages.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tg::persistence {

namespace {

constexpr int W = kSampleWidth;
constexpr int H = kSampleHeight;
constexpr double kPi = std::numbers::pi;

// A grey picture from a level 0..1 per pixel centre.
template <typename Level> raster::Picture greyPicture(Level level)
{
    raster::Picture p(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The level is sampled at pixel centres, clamped to 0..1 and scaled to 0..255 with
            // rounding, so a level of 0.5 gives 127.5, which rounds to 128.
            const auto v = uint8_t(std::lround(255.0 * std::clamp(level(x + 0.5, y + 0.5), 0.0, 1.0)));
            p.setPixel(x, y, raster::Rgb{v, v, v});
        }
    return p;
}

// Paints with antialiasing on a canvas of the sample size and returns the picture.
template <typename Paint> raster::Picture painted(Qt::GlobalColor background, Paint paint)
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    return raster::Picture::fromImage(image);
}

double smoothstep(double edge0, double edge1, double x)
{
    // The Hermite easing gives a smooth ramp: t = 0.5 gives 0.5, and t = 0.25 gives 0.0625 × 2.5 =
    // 0.15625.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

QPen linePen()
{
    return QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

std::vector<SampleFile> sampleMasks()
{
    std::vector<SampleFile> masks;
    // The distance is divided by the half-diagonal, so brightness falls linearly from white at the
    // centre to black exactly at the corners.
    masks.push_back({QStringLiteral("Radial gradient.png"), greyPicture([](double x, double y) {
                         return 1.0 - std::hypot(x - W / 2.0, y - H / 2.0) / std::hypot(W / 2.0, H / 2.0);
                     })});
    masks.push_back({QStringLiteral("Vignette.png"), greyPicture([](double x, double y) {
                         // Each axis is normalised separately, so r = 1 is the ellipse touching
                         // the four edges. The mask is full white inside r = 0.55 and black from r
                         // = 1 outward, which makes the corners black.
                         const double r = std::hypot((x - W / 2.0) / (W / 2.0), (y - H / 2.0) / (H / 2.0));
                         return 1.0 - smoothstep(0.55, 1.0, r);
                     })});
    // Four cubic curves run from the bottom tip (200,270) up the left lobe to the notch at
    // (200,90) and back down the right lobe. These are absolute pixel coordinates, not scaled by W
    // and H.
    masks.push_back({QStringLiteral("Heart.png"), painted(Qt::black, [](QPainter &p) {
                         QPainterPath heart;
                         heart.moveTo(200, 270);
                         heart.cubicTo(60, 180, 60, 40, 140, 40);
                         heart.cubicTo(175, 40, 195, 65, 200, 90);
                         heart.cubicTo(205, 65, 225, 40, 260, 40);
                         heart.cubicTo(340, 40, 340, 180, 200, 270);
                         p.fillPath(heart, Qt::white);
                     })});
    masks.push_back({QStringLiteral("Star.png"), painted(Qt::black, [](QPainter &p) {
                         QPolygonF star;
                         // Ten vertices alternate between radius 135 and radius 55, every 36
                         // degrees starting straight up, giving a five-pointed star centred 10
                         // pixels below the middle.
                         for (int k = 0; k < 10; ++k) {
                             const double r = k % 2 == 0 ? 135.0 : 55.0;
                             const double a = -kPi / 2 + k * kPi / 5;
                             star << QPointF(W / 2.0 + r * std::cos(a), H / 2.0 + 10 + r * std::sin(a));
                         }
                         p.setPen(Qt::NoPen);
                         p.setBrush(Qt::white);
                         p.drawPolygon(star);
                     })});
    return masks;
}

std::vector<SampleFile> samplePatterns()
{
    std::vector<SampleFile> patterns;
    patterns.push_back({QStringLiteral("Spiral.jpg"), painted(Qt::white, [](QPainter &p) {
                            QPainterPath spiral(QPointF(W / 2.0, H / 2.0));
                            // Five turns, 27 pixels apart, ending just inside the short side.
                            for (double t = 0; t <= 10 * kPi; t += 0.05) {
                                const double r = 27.0 * t / (2 * kPi);
                                spiral.lineTo(W / 2.0 + r * std::cos(t), H / 2.0 + r * std::sin(t));
                            }
                            p.setPen(linePen());
                            p.drawPath(spiral);
                        })});
    patterns.push_back({QStringLiteral("Waves.jpg"), painted(Qt::white, [](QPainter &p) {
                            p.setPen(linePen());
                            // Six sine rows sit 48 pixels apart from y = 30, each with amplitude
                            // 14 and wavelength 100, traced every 2 pixels across the full width.
                            for (int row = 0; row < 6; ++row) {
                                QPainterPath wave(QPointF(0, 30 + row * 48));
                                for (int x = 0; x <= W; x += 2)
                                    wave.lineTo(x, 30 + row * 48 + 14 * std::sin(x * 2 * kPi / 100));
                                p.drawPath(wave);
                            }
                        })});
    patterns.push_back({QStringLiteral("Circles.jpg"), painted(Qt::white, [](QPainter &p) {
                            p.setPen(linePen());
                            // This draws a grid of 4 rows by 5 columns of circles of radius 32,
                            // spaced 80 across and 75 down, with the first centre at (40,37.5).
                            for (int row = 0; row < 4; ++row)
                                for (int col = 0; col < 5; ++col)
                                    p.drawEllipse(QPointF(40 + col * 80, 37.5 + row * 75), 32, 32);
                        })});
    return patterns;
}

std::vector<SampleText> sampleLanguages()
{
    std::vector<SampleText> files;
    // Each carried language gives one file, named after it with ".lan", holding that language's
    // text.
    for (const QString &name : carriedLanguages())
        files.push_back({name + QStringLiteral(".lan"), carriedLanguageFile(name)});
    return files;
}

// Each text gives a Pattern, Datasets=3, and three named lines of seven comma-separated numbers
// whose first values run 0, 50, 99.
std::vector<SampleText> sampleScripts()
{
    // Four seconds each at 25 frames per second; every script returns to where it started, so it loops.
    return {
        {QStringLiteral("Pinch and blow.txt"),
         "Pattern=1\nDatasets=3\nStart=0,-50,0,0,0,0,0\nBlown=50,100,0,0,0,0,0\nEnd=99,-50,0,0,0,0,0\n"},
        {QStringLiteral("Circular rings.txt"),
         "Pattern=2\nDatasets=3\nStart=0,20,0,0,0,0,0\nTurned=50,60,100,0,0,50,0\nEnd=99,20,0,0,0,0,0\n"},
        {QStringLiteral("Twirling spiral.txt"),
         "Pattern=3\nDatasets=3\nStart=0,-100,25,0,0,20,0\nStraight=50,0,40,0,0,20,0\nEnd=99,100,25,0,0,20,0\n"},
        {QStringLiteral("Hexagons.txt"),
         "Pattern=4\nDatasets=3\nStart=0,10,80,10,0,0,0\nLarge=50,100,0,10,0,0,0\nEnd=99,10,80,10,0,0,0\n"},
    };
}

} // namespace tg::persistence
