#pragma once

// Brick mosaics: LEGO (code 17) and Ministeck (code 18). A run reduces the source picture to a small
// grid of cells in the colours of a dataset, then covers the grid with the dataset's stones and paints
// every stone into the brick picture.

#include "raster/KeySort.h"
#include "raster/Picture.h"
#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tg::session {
class ControlRegistry;
}

namespace tg::bricks {

enum class Kind { Lego = 17, Ministeck = 18 };

struct DatasetColour
{
    int number = 0;
    QString name;
    uint8_t red = 0, green = 0, blue = 0;
    raster::Rgb dark, light; ///< the shade colours of the current run

    uint32_t value() const { return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
    raster::Rgb rgb() const { return {red, green, blue}; }
};

struct Stone
{
    QString id;
    int rows = 0;    ///< the dataset's <width>: extent in grid rows when it lies along the rows
    int columns = 0; ///< the dataset's <height>: extent along the row
};

struct ColourDataset
{
    QString library;
    std::vector<DatasetColour> colours;
    /// One entry per slot of the set, colour elements or not; only colour elements are listed.
    std::vector<bool> listed;
    std::vector<Stone> stones;
    /// availability[stone][colour]: 10 where the dataset lists the stone in that colour, else 0.
    std::vector<std::vector<int>> availability;
    int lShapeStone = -1;
};

struct Recipe
{
    QString name;
    QString ministeckCode;
    QString legoCode;
};

/// What a cell of the grid records about the brick laid there. Rectangular bricks are recorded in their
/// top-left cell only; L-shapes in all three cells with columns -2 and a shape code in rows.
struct CellRecord
{
    int colourIndex = 0;
    int columns = 0;
    int rows = 0;
    int stone = -1; ///< the dataset stone laid here (kept for the parts list); -1 where no brick starts
    bool operator==(const CellRecord &) const = default;
};

/// A W x H grid of 32-bit cells (0xFFRRGGBB), x the column.
struct CellGrid
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> cells;

    void reset(int w, int h, uint32_t fill)
    {
        width = w;
        height = h;
        cells.assign(size_t(w) * size_t(h), fill);
    }
    uint32_t &at(int x, int y) { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    /// Turns the grid a quarter clockwise: (x, y) goes to (height - 1 - y, x).
    void rotateClockwise();
    void rotateCounterClockwise();
};

/// Everything the brick subsystem keeps for the life of a session.
struct BrickState
{
    ColourDataset dataset;
    Kind datasetKind = Kind::Lego;
    bool datasetLoaded = false;
    std::array<Recipe, 18> recipes;
    bool recipesLoaded = false;

    int BrickColumns = 0;
    int BrickRows = 0;
    int BrickCellSize = 0;
    CellGrid ReducedGrid;
    std::vector<int> ColourHistogram;
    /// CellRecords[x][y] as a flat W x H table, x the column.
    std::vector<CellRecord> CellRecords;
    CellGrid OccupancyMap;
    CellGrid CoverageMap;
    raster::Picture BrickPicture;
    /// The grey stud picture, 50 x 50, and the cell size of the stud side files.
    raster::Picture studPicture;
    int studCellSize = 16;
    /// The stud overlay's three side pictures ("cstuds~.bmp", "studs~.bmp", "bstuds~.bmp") go to the
    /// session's private temporary folder, or, with this set, stay in `studFiles`: the batch renderer's
    /// runs would otherwise share one folder under fixed names, and nothing reads the files back.
    bool studFilesInMemory = false;
    std::vector<std::pair<QString, raster::Picture>> studFiles;

    /// Where the run reads its random numbers; --seed (or a test) fixes it, otherwise every call of
    /// the random laying takes a new seed from the clock.
    bool fixedSeed = false;
    uint32_t seed = 0;
    /// After a run: how many cells no brick covers (LEGO after an abort without a 1x1 stone).
    int uncoveredCells = 0;
    /// The viewer's zoom after a run and the zoom bar's range (100 Ministeck, 200 LEGO).
    int zoomPercent = 100;
    int zoomRange = 100;
    /// How many times the random laying has been seeded in this session (with a fixed seed, each call
    /// takes seed + this count, so the calls differ and a run repeats).
    uint32_t seedings = 0;

    CellRecord &record(int x, int y) { return CellRecords[size_t(x) * size_t(BrickRows) + size_t(y)]; }
    const CellRecord &record(int x, int y) const
    {
        return CellRecords[size_t(x) * size_t(BrickRows) + size_t(y)];
    }
};

BrickState &state(session::Session &session);
const BrickState &state(const session::Session &session);

// --- Controls and wiring ---------------------------------------------------------------------------

/// The brick panel (PatPanel5).
void registerControls(session::ControlRegistry &registry);
/// Handlers of the brick controls, the run of codes 17 and 18 and what choosing them does.
void wireBricks(session::Session &session);

// --- Datasets and recipes --------------------------------------------------------------------------

/// The dataset texts the program carries.
QByteArray embeddedDataset(Kind kind);
QByteArray embeddedRecipes();

/**
 * Reads a dataset text into the session's dataset and refills ColorsList with every colour checked.
 * Loading stops at a missing set or bricks element or a colour entry with too few children (message
 * "Error in reading project file. Please try again"), or at a number that is not an integer; what was
 * read so far stays.
 */
Status LoadColourDataset(session::Session &session, const QByteArray &text, Kind kind);
/// Fills the recipe table and RecipeBox from the recipe text, selects item 0, loads the stud picture.
void LoadBrickRecipes(session::Session &session);
/// Applies the recipe chosen in RecipeBox to the checks of ColorsList.
void SelectBrickRecipe(session::Session &session);
/// HSL lightness in 0..1: (max + min) / 2 of the channels.
double lightness(raster::Rgb colour);
/// The text colour of a ColorsList item: black on colours lighter than one half, else white.
raster::Rgb swatchTextColour(raster::Rgb colour);

// --- The run ---------------------------------------------------------------------------------------

/// One brick run of the session's mode (17 or 18).
void CreateBrickPatterns(session::Session &session);
/// The size estimate and the Amount label after a change of HorSize or BrickSize.
void HorSizeChange(session::Session &session);
/// The brick grid's rows for W columns on a mosaic grid of gridCols x gridRows (half to even).
int brickRows(int gridCols, int gridRows, int columns);
/// Fills ReducedGrid from the picture (already the working copy of the source).
void ReduceToDataset(session::Session &session, const raster::Picture &source, int width, int height);
/// The index sort of all brick code: Keys[1..n] ascending, Items moved along (index 0 unused).
using raster::SortByKey;
void DitherToDataset(session::Session &session, raster::Picture &picture);
raster::Rgb NearestCheckedColour(const session::Session &session, int r, int g, int b);
/// Whether ColorsList item i is checked.
bool colourChecked(const session::Session &session, int index);

// --- The painter -----------------------------------------------------------------------------------

void ComputeShades(session::Session &session);
void DrawBrick(session::Session &session, int left, int top, int width, int height, int colour);
void DrawLShape(session::Session &session, int left, int top, int a, int b, int k, int colour);
void OverlayStuds(session::Session &session);
void ShowBrickPicture(session::Session &session, int zoomRange);

// --- The tiling ------------------------------------------------------------------------------------

void TileMinisteck(session::Session &session);
void TileLego(session::Session &session);
void FindLShapes(session::Session &session);
void MergeOnePairs(session::Session &session);

/// Counts of the laid bricks by stone and colour: what the parts list holds.
struct PartCount
{
    int colour = 0;      ///< dataset colour index
    QString stone;       ///< stone ID ("L-shape" for the L-shaped bricks)
    int columns = 0;
    int rows = 0;
    int count = 0;
    /// False where the dataset does not list the stone in this colour: the 1x1 fill and the correction
    /// cover a lone cell with the 1x1 stone whatever its colour (LEGO has none in Dark Purple), and the
    /// parts list, the order list and the instructions mark such a line.
    bool listed = true;
};
std::vector<PartCount> partsList(const session::Session &session);

} // namespace tg::bricks

namespace tg::bricks {

// --- What a finished mosaic is built from -----------------------------------------------------------

/// The parts list as CSV: a header row, one row per colour and stone (colour number, colour name, stone
/// ID, columns, rows, count, note), and a total line. The note of a stone the dataset does not list in
/// that colour says so; it is empty otherwise.
QByteArray partsListCsv(const session::Session &session);
/// The LEGO parts as a wanted list for brick marketplaces (INVENTORY of ITEMs); an item the dataset does
/// not list in its colour carries REMARKS saying so.
QByteArray orderListXml(const session::Session &session);
/// How the parts list, the order list and the instructions mark a stone the dataset does not list in
/// the colour it was laid in.
QString notListedNote();
/// Cells covered by the counted parts: count x columns x rows, 3 for an L-shape.
qint64 cellsOfParts(const std::vector<PartCount> &parts);

} // namespace tg::bricks

namespace tg::bricks {

/// The building instructions as a PDF file, written atomically.
Status writeInstructions(const session::Session &session, const QString &path);

} // namespace tg::bricks
