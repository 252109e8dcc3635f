// Makes the pictures the program carries in data/: the default source
// picture as a JPEG, and the bubbled-glass texture used by the glass overlay.
// Run by hand when they need to change: make_data <samples folder> <data folder>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <cmath>
#include <cstdio>
#include <random>

static QImage makeGlassTexture(int size)
{
    // Bubbles of different sizes over a soft blue-grey ground: each bubble is
    // a dark rim, a lighter body and a small highlight, like pressed glass.
    std::vector<float> light(size_t(size) * size, 0.0f);
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<float> pos(0.0f, float(size));
    std::uniform_real_distribution<float> rad(size * 0.03f, size * 0.12f);
    for (int n = 0; n < 90; ++n) {
        const float cx = pos(rng), cy = pos(rng), r = rad(rng);
        for (int y = int(cy - r - 2); y <= int(cy + r + 2); ++y)
            for (int x = int(cx - r - 2); x <= int(cx + r + 2); ++x) {
                const int wx = (x % size + size) % size, wy = (y % size + size) % size;
                const float d = std::hypot(x - cx, y - cy) / r;
                if (d > 1.05f)
                    continue;
                float v = 0.25f * (1.0f - d * d);                         // body
                v -= 0.55f * std::exp(-std::pow((d - 0.97f) / 0.06f, 2)); // rim
                const float hx = x - (cx - 0.35f * r), hy = y - (cy - 0.35f * r);
                v += 0.8f * std::exp(-(hx * hx + hy * hy) / (0.02f * r * r)); // highlight
                light[size_t(wy) * size + wx] += v;
            }
    }
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float ripple = 0.06f * std::sin(x * 0.11f + 2.0f * std::sin(y * 0.05f));
            const float v = std::clamp(0.62f + ripple + light[size_t(y) * size + x], 0.0f, 1.0f);
            img.setPixel(x, y, qRgb(int(200 * v + 20), int(215 * v + 20), int(235 * v + 20)));
        }
    return img;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_data <samples folder> <data folder>\n");
        return 2;
    }
    const QString samples = QString::fromLocal8Bit(argv[1]);
    const QString data = QString::fromLocal8Bit(argv[2]);
    QImage coffee(samples + "/coffee.png");
    if (coffee.isNull()) {
        std::fprintf(stderr, "cannot read coffee.png\n");
        return 1;
    }
    QImageWriter jpeg(data + "/Picture0.jpg", "jpeg");
    jpeg.setQuality(92);
    if (!jpeg.write(coffee.convertToFormat(QImage::Format_RGB32)))
        return 1;
    QImageWriter png(data + "/GlassTexture.png", "png");
    if (!png.write(makeGlassTexture(256)))
        return 1;
    return 0;
}
