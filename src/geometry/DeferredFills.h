#pragma once

#include "raster/Picture.h"

#include <QRect>
#include <cstdint>
#include <vector>

namespace tg::geometry {

/**
 * Gives the picture that a sequence of steps "draw black lines, then border-fill
 * from a seed until black" leaves, without doing the fills one by one.
 *
 * A generator that fills a cell before all of its sides are drawn floods
 * everything the cell is open to, so filling step by step costs up to the whole
 * picture per cell. Only the last fill that reaches a pixel decides its colour,
 * so the steps are recorded (the pixels each step's lines turned black, the
 * seed and the colour) and resolved backwards in time with a union-find over
 * the pixels: going back, lines disappear and regions only merge, and each fill
 * paints the pixels of its region that no later fill has painted. The cost is
 * proportional to the picture plus the areas the steps' lines span.
 *
 * Between the first beginStep() and finish() the picture may change only by
 * lines drawn between beginStep() and endStep(). A fill of pure black is done
 * at once, after resolving the steps before it, so that it bounds the fills
 * after it as a real fill does.
 */
class DeferredFills
{
public:
    explicit DeferredFills(raster::Picture &picture) : m_picture(picture) {}

    /// Before a step draws its lines: every pixel they can touch lies in area.
    void beginStep(const QRect &area);
    /// After the lines: records the pixels they turned black and a fill from (x, y) with colour.
    void endStep(int x, int y, raster::Rgb colour);
    /// Paints what the fills recorded so far would have painted and forgets them.
    void finish();

private:
    struct Step
    {
        size_t firstNewBlack; ///< into m_newBlack; the step's pixels run up to the next step's
        int32_t seed;         ///< pixel index, -1 when the fill cannot paint anything
        raster::Rgb colour;
    };

    bool isBlack(int x, int y) const;

    raster::Picture &m_picture;
    QRect m_area;
    std::vector<uint8_t> m_wasBlack;
    std::vector<Step> m_steps;
    std::vector<int32_t> m_newBlack;
};

} // namespace tg::geometry
