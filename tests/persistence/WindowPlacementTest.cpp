/*
 * Checks that a saved window rectangle is moved and shrunk into the screen it overlaps most, or
 * dropped when it overlaps none. Also checks that window placement is written to and read from the
 * Window section of a settings file. Reading keeps position, size and control window position each
 * only when all its keys are in-range whole numbers. Writing a maximized state leaves the stored
 * normal position and size alone.
 */
#include "persistence/WindowPlacement.h"

#include "session/SettingsFile.h"

#include <gtest/gtest.h>

namespace tg::persistence {
namespace {

// Two screens side by side, the second smaller and to the right.
const QList<QRect> kScreens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 800)};

// Formats an optional rectangle as x,y WxH so that a failure shows readable values.
std::string text(const std::optional<QRect> &r)
{
    if (!r)
        return "off every screen";
    return std::to_string(r->x()) + "," + std::to_string(r->y()) + " " + std::to_string(r->width()) + "x" +
           std::to_string(r->height());
}

TEST(WindowPlacementTest, WindowsAreMovedAndShrunkIntoTheScreenTheyOverlapMost)
{
    const struct
    {
        QRect window;
        std::optional<QRect> kept;
    } cases[] = {
        {QRect(100, 100, 916, 650), QRect(100, 100, 916, 650)},   // inside: unchanged
        {QRect(1700, 200, 400, 300), QRect(1700, 200, 400, 300)}, // inside the second screen
        {QRect(2700, 100, 400, 300), QRect(2480, 100, 400, 300)}, // out at the right
        {QRect(100, -50, 400, 300), QRect(100, 0, 400, 300)},     // title bar above the screen
        {QRect(1300, 500, 400, 300), QRect(1200, 500, 400, 300)}, // mostly on the first screen
        {QRect(1500, 50, 500, 300), QRect(1600, 50, 500, 300)},   // mostly on the second screen
        {QRect(1700, 0, 2000, 2000), QRect(1600, 0, 1280, 800)},  // larger than its screen
        {QRect(5000, 5000, 400, 300), std::nullopt},
        {QRect(-900, 100, 400, 300), std::nullopt},
        {QRect(2880, 0, 400, 300), std::nullopt}, // touches the right edge, overlaps nothing
        {QRect(100, 900, 400, 300), QRect(100, 700, 400, 300)},
    };
    // For example, 2700,100 400x300 overlaps only the second screen, which ends at 2880, so it
    // moves left to 2480. A window at y 900 and 300 high moves up to 700 to fit the first screen's
    // height of 1000.
    for (const auto &c : cases)
        EXPECT_EQ(text(keepOnScreens(c.window, kScreens)), text(c.kept)) << text(c.window);

    // Without screens there is nothing to keep it on.
    EXPECT_EQ(keepOnScreens(QRect(5000, 5000, 400, 300), {}), QRect(5000, 5000, 400, 300));
}

TEST(WindowPlacementTest, PlacementReadsBackAndLeavesOutWhatIsNotSane)
{
    WindowPlacement p;
    p.position = QPoint(-1680, 24);
    p.clientSize = QSize(1000, 700);
    p.controlWindowPosition = QPoint(1200, 300);
    SettingsFile file;
    // A placement left unmaximized is written as Maximized=0, and negative coordinates, as on a
    // screen left of the first, are kept.
    writeWindowPlacement(file, p);
    EXPECT_EQ(file.toData(), QByteArray("[Window]\nLeft=-1680\nTop=24\nWidth=1000\nHeight=700\nMaximized=0\n"
                                        "ControlLeft=1200\nControlTop=300\n"));
    const WindowPlacement read = readWindowPlacement(file);
    EXPECT_EQ(read.position, p.position);
    EXPECT_EQ(read.clientSize, p.clientSize);
    EXPECT_FALSE(read.maximized);
    EXPECT_EQ(read.controlWindowPosition, p.controlWindowPosition);

    // Each row gives a Window section and whether position, size and control position are read.
    // Position needs integer Left and Top, size needs positive Width and Height, and the control
    // position needs integer ControlLeft and ControlTop. Left=2000000 and Width=99999999 are
    // rejected, while ±1000000 is accepted.
    const struct
    {
        const char *section;
        bool position, size, control;
    } cases[] = {
        {"Left=10\nTop=20\nWidth=900\nHeight=600\nControlLeft=1\nControlTop=2\n", true, true, true},
        {"Left=abc\nTop=20\nWidth=0\nHeight=600\nControlLeft=5\n", false, false, false},
        {"Top=20\nWidth=-900\nHeight=600\nControlLeft=1\nControlTop=2.5\n", false, false, false},
        {"Left=2000000\nTop=0\nWidth=99999999\nHeight=600\n", false, false, false},
        {"Left=-1000000\nTop=1000000\nWidth=1000000\nHeight=1\n", true, true, false},
    };
    for (const auto &c : cases) {
        SettingsFile f;
        f.loadData(QByteArray("[Window]\n") + c.section);
        const WindowPlacement r = readWindowPlacement(f);
        EXPECT_EQ(r.position.has_value(), c.position) << c.section;
        EXPECT_EQ(r.clientSize.has_value(), c.size) << c.section;
        EXPECT_EQ(r.controlWindowPosition.has_value(), c.control) << c.section;
    }
}

TEST(WindowPlacementTest, MaximizedKeepsTheNormalPlaceTheFileHas)
{
    SettingsFile file;
    file.loadData("[Window]\nLeft=10\nTop=20\nWidth=900\nHeight=600\nMaximized=0\n");
    WindowPlacement maximized;
    maximized.maximized = true;
    // The default placement has no position or size, so only Maximized changes and the earlier
    // normal rectangle stays.
    writeWindowPlacement(file, maximized);
    const WindowPlacement read = readWindowPlacement(file);
    EXPECT_TRUE(read.maximized);
    EXPECT_EQ(read.position, QPoint(10, 20));
    EXPECT_EQ(read.clientSize, QSize(900, 600));
}

} // namespace
} // namespace tg::persistence
