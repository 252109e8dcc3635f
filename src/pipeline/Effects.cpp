/*
 * Image effects on RGB pictures of three bytes per pixel, plus two checkbox handlers that run or
 * reshape the pipeline. TubeShading darkens rows or columns by a profile built from the P1..P3
 * sliders. BlendBackground builds a faded, blurred copy of the source picture by calling Fade and
 * then GaussianBlur, and pastes it into the pure white pixels of the mosaic. AntiAlias and
 * ApplyMaskTo change a picture in place, and only over the area that their bounds or the mask
 * overlap. Where a function reports progress, it updates the session's gauge and status only when
 * no video is being rendered, and it processes events as it works.
 */
#include "pipeline/Effects.h"

#include "pipeline/MosaicRun.h"
#include "pipeline/PictureOps.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/Resample.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>

namespace tg::pipeline {

using session::Control;
using session::ControlModel;
using session::RunSender;
using session::Session;

using raster::Picture;
using raster::Rgb;

void TubeShading(Session &session, Picture &picture)
{
    const ControlModel &ui = session.controls;
    if (!session.VideoRendering) {
        session.showStatus(3);
        session.processEvents();
        session.setGaugeMaximum(picture.height());
        session.setGauge(0);
    }
    const Control &p1 = ui.at(QStringLiteral("TrackBarP1"));
    // P1 is scaled by its slider's range and shifted, so the profile changes branch at a = 0.5.
    const float a = float(p1.intValue()) / float(p1.maximum - p1.minimum) + 0.5f;
    const float b = float(ui.intValue(QStringLiteral("TrackBarP2"))) / 100.0f;
    const float d = float(ui.intValue(QStringLiteral("TrackBarP3"))) / 100.0f;
    // Geometry 5 shades along x (per column); every other code shades along y (per row).
    const bool vertical = session.grid.GeometryType == 5;
    const int W = picture.width();
    const int H = picture.height();

    // When a >= 0.5, A is 0 at the centre line and grows towards the edges; otherwise it is 0 at
    // the edges and grows towards the centre. The factor runs from 1 - d, where A = 0, up towards
    // 1. For example, a = 1 and b = 1 give A = 1 - e^-5 (about 0.993) at s = 0 and 0 at s = L/2.
    auto factor = [&](int s, int L) -> float {
        float A;
        if (a >= 0.5f) {
            A = 1.0f - std::exp(-10.0f * a * b * std::fabs(float(s) - float(L) / 2) / float(L));
        } else {
            const float e = float(s) <= float(L) / 2 ? float(s) : float(L - s);
            A = 1.0f - std::exp(-5.0f * (1.0f - a) * b * e / float(L));
        }
        return d * A + (1.0f - d);
    };
    // The factor depends on one coordinate only; work it out once per column or row.
    std::vector<float> columnFactor;
    if (vertical) {
        columnFactor.resize(size_t(W));
        for (int x = 0; x < W; ++x)
            columnFactor[size_t(x)] = factor(x, W);
    }
    for (int y = 0; y < H; ++y) {
        uint8_t *p = picture.row(y);
        // In vertical mode the per-row factor is unused, so it gets a placeholder.
        const float rowFactor = vertical ? 0.0f : factor(y, H);
        for (int x = 0; x < W; ++x) {
            const float f = vertical ? columnFactor[size_t(x)] : rowFactor;
            for (int ch = 0; ch < 3; ++ch) {
                uint8_t &c = p[size_t(x) * 3 + ch];
                // The clamp keeps the byte in range even if d or the factor falls outside [0, 1].
                c = uint8_t(std::clamp(roundEven(f * float(c)), 0, 255));
            }
        }
        if (!session.VideoRendering)
            session.setGauge(y);
        // This runs on every row, so events are also processed while a video renders.
        session.processEvents();
    }
    if (!session.VideoRendering) {
        session.setGauge(0);
        session.showStatus(10);
    }
}

void Fade(Picture &picture, int amount)
{
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t *p = picture.row(y);
        for (size_t k = 0; k < picture.rowBytes(); ++k)
            p[k] = uint8_t(std::min(255, p[k] + (amount * (255 - p[k])) / 255));
    }
}

void GaussianBlur(Picture &picture, int radius)
{
    if (radius <= 0 || picture.isEmpty())
        return;
    // Kernel of half-width 'radius' with sigma radius / 2; edges repeat their last pixel.
    const double sigma = radius / 2.0;
    std::vector<int> kernel(size_t(2 * radius + 1));
    std::vector<double> raw(kernel.size());
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += raw[size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    int isum = 0;
    for (size_t i = 0; i < raw.size(); ++i)
        isum += kernel[i] = int(std::lround(raw[i] / total * 4096));
    kernel[size_t(radius)] += 4096 - isum;

    const int W = picture.width();
    const int H = picture.height();
    // Horizontal pass into 8 extra bits of precision, so the two passes round
    // only once and the blur stays symmetric.
    const size_t rowLen = picture.rowBytes();
    std::vector<int32_t> tmp(rowLen * size_t(H));
    for (int y = 0; y < H; ++y) {
        const uint8_t *s = picture.row(y);
        int32_t *d = tmp.data() + size_t(y) * rowLen;
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int32_t acc = 0;
                for (int i = -radius; i <= radius; ++i)
                    acc +=
                        kernel[size_t(i + radius)] * s[size_t(std::clamp(x + i, 0, W - 1)) * 3 + size_t(ch)];
                // A shift by 4 of a sum scaled by 2^12 leaves 8 fractional bits. The largest value
                // is 255 * 256, so the vertical pass's sum of weight times value stays below 2^31.
                d[size_t(x) * 3 + size_t(ch)] = (acc + 8) >> 4;
            }
    }
    std::vector<int32_t> acc(rowLen);
    for (int y = 0; y < H; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int i = -radius; i <= radius; ++i) {
            const int32_t w = kernel[size_t(i + radius)];
            const int32_t *src = tmp.data() + size_t(std::clamp(y + i, 0, H - 1)) * rowLen;
            for (size_t k = 0; k < rowLen; ++k)
                acc[k] += w * src[k];
        }
        uint8_t *d = picture.row(y);
        for (size_t k = 0; k < rowLen; ++k)
            d[k] = uint8_t(std::min(255, (acc[k] + (1 << 19)) >> 20));
    }
}

void BlendBackground(Session &session, Picture &picture)
{
    const ControlModel &ui = session.controls;
    if (!session.VideoRendering) {
        session.showStatus(19);
        session.processEvents();
    }
    const int W = picture.width();
    const int H = picture.height();
    // The frame width is a per-mille share of the shorter side. For example, 1000 x 800 with
    // ClipBar 50 gives r = 40. Without Edges there is no frame.
    const int r = ui.checked(QStringLiteral("Edges"))
                      ? roundEven(std::min(W, H) * ui.intValue(QStringLiteral("ClipBar")) / 1000.0)
                      : 0;
    Picture B = session.SourceBitmap;
    ScalePicture(B, W, H);
    // If the source cannot be scaled, the mosaic is left untouched.
    if (B.isEmpty())
        return;
    raster::Canvas canvas(B);
    canvas.setBrush(raster::kWhite);
    canvas.fillRect(0, 0, W, r);
    canvas.fillRect(0, 0, r, H);
    canvas.fillRect(W - r, 0, W, H);
    canvas.fillRect(0, H - r, W, H);
    // BlendBar 100 gives v = 0 (no fade), and BlendBar 0 gives 255 (the copy turns fully white).
    const int v = roundEven(255 - ui.intValue(QStringLiteral("BlendBar")) * 2.55);
    if (v > 0)
        Fade(B, v);
    GaussianBlur(B, 4);
    // The bounds use the smaller of the two pictures and leave out the r-wide frame on every side.
    const int lastRow = std::min(B.height(), H) - r - 1;
    const int lastCol = std::min(B.width(), W) - r - 1;
    for (int y = r; y <= lastRow; ++y) {
        uint8_t *p = picture.row(y);
        const uint8_t *b = B.row(y);
        for (int x = r; x <= lastCol; ++x) {
            uint8_t *pp = p + size_t(x) * 3;
            // Only pixels whose three channels are all 255 take the background, so any tint keeps
            // the mosaic's own colour.
            if ((pp[0] & pp[1] & pp[2]) == 255)
                std::copy_n(b + size_t(x) * 3, 3, pp);
        }
    }
}

void AntiAlias(Picture &picture, int x1, int y1, int x2, int y2)
{
    const int W = picture.width();
    const int H = picture.height();
    // Clamping to 1..W-2 and 1..H-2 guarantees every neighbour exists, and swapped corners are
    // accepted. Because the work is in place, the left neighbour and the row above are read after
    // they have already been averaged.
    const int left = std::max(1, std::min(x1, x2));
    const int right = std::min(W - 2, std::max(x1, x2));
    const int top = std::max(1, std::min(y1, y2));
    const int bottom = std::min(H - 2, std::max(y1, y2));
    for (int y = top; y <= bottom; ++y) {
        const uint8_t *up = picture.row(y - 1);
        const uint8_t *down = picture.row(y + 1);
        uint8_t *p = picture.row(y);
        for (int x = left; x <= right; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const size_t k = size_t(x) * 3 + size_t(ch);
                p[k] = uint8_t((up[k] + down[k] + p[k - 3] + p[k + 3]) >> 2);
            }
    }
}

void ApplyMaskTo(Session &session, Picture &picture)
{
    const Picture &mask = session.MaskBitmap;
    const int width = std::min(mask.width(), picture.width());
    const int height = std::min(mask.height(), picture.height());
    for (int y = 0; y < height; ++y) {
        uint8_t *p = picture.row(y);
        const uint8_t *m = mask.row(y);
        for (size_t k = 0; k < size_t(width) * 3; ++k)
            p[k] = uint8_t((255 * 255 - (255 - p[k]) * m[k]) / 255);
    }
}

void SetGlassFX(Session &session)
{
    ControlModel &ui = session.controls;
    // Without auto-update the box has no immediate effect.
    if (!ui.checked(QStringLiteral("Automatic")))
        return;
    if (!session.PictureLoaded) {
        // With no picture loaded, the pattern colours simply follow the glass box.
        ui.setChecked(QStringLiteral("PatternColors"), ui.checked(QStringLiteral("GlassFX")));
        return;
    }
    ui.setChecked(QStringLiteral("PatternColors"), false);
    CreateMosaic(session, RunSender::Control);
}

void ActivateShade(Session &session)
{
    const int code = session.grid.GeometryType;
    // Only the two tube geometries (4 and 5) have a depth slider to show or hide.
    if (code != 4 && code != 5)
        return;
    const bool on = session.controls.checked(QStringLiteral("ApplyShade"));
    for (const char *name : {"TrackBarP3", "LabelP3", "ValueP3"})
        session.controls.setVisible(QString::fromLatin1(name), on);
}

} // namespace tg::pipeline
