// The building instructions of a brick mosaic as a PDF document: a cover with the finished mosaic, its
// size and the parts list, an overview of the sections, then one page per section of 16 x 16 cells with
// the symbol of every cell's colour, the outlines of the bricks as laid and the colours of that page.

#include "bricks/Bricks.h"
#include "raster/AtomicFile.h"
#include "session/Session.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace tg::bricks {

using session::Session;

namespace {

// A section page shows at most 16 × 16 cells, and the mosaic is cut into sections from its
// top-left corner. For example, 50 columns give 4 sections across, and the last of them holds only
// 2 columns.
constexpr int kSection = 16;   // cells along each side of a section page
// At 1200 units per inch, one millimetre is 1200 / 25.4 ≈ 47.24 device units, which is the factor
// Pages::mm applies.
constexpr int kDpi = 1200;     // device units of the writer
constexpr double kPageW = 210; // A4, millimetres
constexpr double kPageH = 297;
constexpr double kMargin = 12;
// kBottom is 297 − 12 − 6 = 279 mm. The parts tables, the overview picture and the legend end
// here, and the footer text lies between 281 and 285 mm.
constexpr double kBottom = kPageH - kMargin - 6; // the footer lies below this line
// A picture whose longer side exceeds 2400 px is scaled down to it, while a smaller one keeps its
// size.
constexpr int kPictureLongSide = 2400;           // pixels of the mosaic picture put into the document

// Parts table: two columns of rows on every page that holds it.
constexpr double kRowH = 4.2;
constexpr double kTableColumnW = 90;
// With two 90 mm table columns in the 186 mm between the margins, this leaves a 6 mm gap between
// them.
constexpr double kTableGap = kPageW - 2 * kMargin - 2 * kTableColumnW;
constexpr double kPartsFont = 7.5;

// Section page.
constexpr double kCell = 10;
// (210 − 160) / 2 = 25 mm, so a full 16-cell grid is centred across the page. A short section
// keeps the same left edge and is simply narrower.
constexpr double kGridX = (kPageW - kSection * kCell) / 2;
constexpr double kGridY = 40;
constexpr double kGap = 0.5;      // white between two bricks, each side of the outline
constexpr double kOutline = 0.3;  // the outline of a brick
constexpr double kCellLine = 0.1; // the lines between the cells of one brick
// 40 + 160 + 7 = 207 mm. The legend starts here even when the section has fewer rows, because the
// grid height is not used.
constexpr double kLegendY = kGridY + kSection * kCell + 7;

// Differs from kUncovered and from every owner index (which is ≥ 0), so a cell on the mosaic's
// border always compares as bordering another brick and gets a gap and an outline there.
constexpr int kOutside = -2; // owner of a place off the mosaic
// Every uncovered cell shares this one owner value, so neighbouring uncovered cells count as one
// piece and get fine lines, not outlines, between them.
constexpr int kUncovered = -1;

QColor toColor(raster::Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

// Linear blend from a (t = 0) to b (t = 1), per channel and rounded. For example, red 200 mixed
// towards 0 with t = 0.35 gives 130.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// One symbol per colour: the letters, then the digits that do not look like letters, then pairs.
QString symbolFor(int i)
{
    // 34 single symbols: 26 letters, then the digits 2 to 9, leaving out 0 and 1. Index 34 gives
    // "AA", 35 gives "AB" and 60 gives "BA".
    static const QString singles = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789");
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (i < singles.size())
        return QString(singles[i]);
    const int j = i - int(singles.size());
    return QString(letters[(j / 26) % 26]) + letters[j % 26];
}

QString range(int first, int last)
{
    // Gives "5" when both ends are equal and "1–16" otherwise.
    return first == last ? QString::number(first) : QStringLiteral("%1–%2").arg(first).arg(last);
}

// Which brick covers each cell: the index of the cell the brick is recorded in, and its colour.
struct Coverage
{
    // W and H copy the mosaic's columns and rows, and both vectors are row-major with W × H
    // entries.
    int W = 0, H = 0;
    std::vector<int> owner;  // y * W + x of the brick's record, kUncovered where no brick lies
    std::vector<int> colour; // dataset colour index, -1 where no brick lies

    // Returns kOutside for any place off the grid, so callers can probe the neighbours of border
    // cells without their own bounds checks.
    int ownerAt(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= W || y >= H)
            return kOutside;
        return owner[size_t(y) * size_t(W) + size_t(x)];
    }
    // Has no bounds check, so it must only be called for cells inside the mosaic.
    int colourAt(int x, int y) const { return colour[size_t(y) * size_t(W) + size_t(x)]; }
};

// Stamps every cell with the index of the record that owns it. A rectangle record claims columns ×
// rows cells from its own position to the right and down, clipped at the mosaic edge. L-shape
// cells point at their corner cell. Cells that no record claims stay kUncovered with colour −1.
Coverage coverage(const BrickState &st)
{
    Coverage c;
    c.W = st.BrickColumns;
    c.H = st.BrickRows;
    const size_t n = size_t(c.W) * size_t(c.H);
    c.owner.assign(n, kUncovered);
    c.colour.assign(n, -1);
    const int colours = int(st.dataset.colours.size());
    const auto at = [&c](int x, int y) { return size_t(y) * size_t(c.W) + size_t(x); };
    // A corner cell is an L-shape record (columns == −2) whose rows value 1 to 4 gives the
    // orientation. The arms use 5 to 8 to point at it, so a place off the mosaic is never a
    // corner.
    const auto isCorner = [&st, &c](int x, int y) {
        if (x < 0 || y < 0 || x >= c.W || y >= c.H)
            return false;
        const CellRecord &r = st.record(x, y);
        return r.columns == -2 && r.rows >= 1 && r.rows <= 4;
    };
    for (int x = 0; x < c.W; ++x)
        for (int y = 0; y < c.H; ++y) {
            const CellRecord &r = st.record(x, y);
            // A colour index outside the dataset becomes −1. The cell is then drawn in the
            // uncovered grey and gets no symbol, but it keeps its owner, so the brick outline
            // stays.
            const int colour = r.colourIndex >= 0 && r.colourIndex < colours ? r.colourIndex : -1;
            if (r.columns == -2) {
                // An L-shape: the corner holds its orientation, each arm says where the corner is.
                int cx = x, cy = y;
                switch (r.rows) {
                case 5:
                    ++cy;
                    break; // above the corner
                case 6:
                    --cy;
                    break; // below
                case 7:
                    ++cx;
                    break; // left of it
                case 8:
                    --cx;
                    break; // right of it
                default:
                    break;
                }
                // If the named neighbour is not a corner record, the arm owns itself and is drawn
                // as a one-cell brick.
                if (!isCorner(cx, cy))
                    cx = x, cy = y;
                c.owner[at(x, y)] = int(at(cx, cy));
                c.colour[at(x, y)] = colour;
            } else if (r.columns >= 1 && r.rows >= 1) {
                // The min() bounds keep a brick that reaches past the mosaic's edge from writing
                // outside the vectors.
                for (int j = y; j < std::min(c.H, y + r.rows); ++j)
                    for (int i = x; i < std::min(c.W, x + r.columns); ++i) {
                        c.owner[at(i, j)] = int(at(x, y));
                        c.colour[at(i, j)] = colour;
                    }
            }
        }
    return c;
}

struct PartRow
{
    // The swatch stays a default QColor when the part's colour is not in the dataset. The total
    // and note rows never use it.
    QColor swatch;
    QString number, name, stone, size, count;
    bool total = false;
    bool note = false; ///< the line under the table that explains the mark of unlisted stones
};

// The painter on the writer, with everything measured in millimetres from the page's top-left corner.
class Pages
{
public:
    // Keeps references only: the writer and the painter must outlive this object, and the painter
    // must already be begun on the writer.
    Pages(QPdfWriter &writer, QPainter &painter) : m_writer(writer), m_p(painter) {}

    // For example, 10 mm gives 10 × 1200 / 25.4 ≈ 472.4 device units.
    static double mm(double v) { return v * kDpi / 25.4; }
    static QRectF box(double x, double y, double w, double h) { return {mm(x), mm(y), mm(w), mm(h)}; }
    static QPointF at(double x, double y) { return {mm(x), mm(y)}; }

    QPainter &painter() { return m_p; }

    QFont font(double points, bool bold = false) const
    {
        // The family list lets the first installed font be used, and the style hint covers the
        // case where none of the three is present.
        QFont f;
        f.setFamilies(
            {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    /// Width of the text in millimetres.
    double width(const QString &text, double points, bool bold = false) const
    {
        // The metrics are taken on the writer, so the advance comes in 1200 dpi device units.
        // Multiplying by 25.4 / 1200 turns 1200 units back into 25.4 mm.
        return QFontMetricsF(font(points, bold), &m_writer).horizontalAdvance(text) * 25.4 / kDpi;
    }

    void text(const QRectF &mmBox, int flags, const QString &text, double points, bool bold = false,
              const QColor &colour = Qt::black)
    {
        // Font and pen are set on every call, so the result does not depend on what the previous
        // drawing left in the painter.
        m_p.setFont(font(points, bold));
        m_p.setPen(colour);
        const QRectF r = box(mmBox.x(), mmBox.y(), mmBox.width(), mmBox.height());
        // A text too long for its box is shortened with an ellipsis rather than overflowing the next.
        const QString shown =
            (flags & Qt::TextWordWrap)
                ? text
                : QFontMetricsF(m_p.font(), &m_writer).elidedText(text, Qt::ElideRight, r.width());
        m_p.drawText(r, flags, shown);
    }

    void fill(const QRectF &mmBox, const QColor &colour)
    {
        m_p.fillRect(box(mmBox.x(), mmBox.y(), mmBox.width(), mmBox.height()), colour);
    }

    void frame(const QRectF &mmBox, const QColor &colour, double lineMm)
    {
        // The stroke is centred on the rectangle's edge, so half the line width lies outside the
        // box.
        m_p.setPen(QPen(colour, mm(lineMm), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(box(mmBox.x(), mmBox.y(), mmBox.width(), mmBox.height()));
    }

    void line(double x1, double y1, double x2, double y2, const QColor &colour, double lineMm,
              Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::SquareCap)
    {
        // SquareCap extends each end by half the line width. Callers pass FlatCap where a line
        // must stop exactly at a trimmed end.
        m_p.setPen(QPen(colour, mm(lineMm), style, cap, Qt::MiterJoin));
        m_p.drawLine(at(x1, y1), at(x2, y2));
    }

    void footer(int page, int pages)
    {
        // The footer box runs from 281 to 285 mm, below kBottom, so it never meets the page's
        // content.
        text(QRectF(kMargin, kPageH - kMargin - 4, kPageW - 2 * kMargin, 4), Qt::AlignCenter,
             QStringLiteral("Page %1 of %2").arg(page).arg(pages), 8, false, QColor(90, 90, 90));
    }

    // False means the writer could not start another page. writeInstructions then stops drawing
    // and reports an error.
    bool newPage() { return m_writer.newPage(); }

private:
    QPdfWriter &m_writer;
    QPainter &m_p;
};

// --- The parts table ---------------------------------------------------------------------------------

std::vector<PartRow> partRows(const Session &session)
{
    // Builds one row per entry of partsList, in that order, then a Total row. A note row follows
    // only if some entry is unlisted. For example, counts of 120 and 35 give a total of 155.
    const BrickState &st = state(session);
    std::vector<PartRow> rows;
    qint64 total = 0;
    bool unlisted = false;
    for (const PartCount &p : partsList(session)) {
        PartRow r;
        // A colour outside the dataset leaves the swatch, number and name empty, but the stone,
        // size and count are still shown.
        if (p.colour >= 0 && p.colour < int(st.dataset.colours.size())) {
            const DatasetColour &c = st.dataset.colours[size_t(p.colour)];
            r.swatch = toColor(c.rgb());
            r.number = QString::number(c.number);
            r.name = c.name;
        }
        // The asterisk matches the "* " that starts the note row added below.
        r.stone = p.listed ? p.stone : p.stone + QLatin1Char('*');
        unlisted = unlisted || !p.listed;
        r.size = QStringLiteral("%1 × %2").arg(p.columns).arg(p.rows);
        r.count = QString::number(p.count);
        total += p.count;
        rows.push_back(r);
    }
    PartRow t;
    t.total = true;
    t.name = QStringLiteral("Total");
    t.count = QString::number(total);
    rows.push_back(t);
    if (unlisted) {
        PartRow n;
        n.note = true;
        n.name = QStringLiteral("* ") + notListedNote();
        rows.push_back(n);
    }
    return rows;
}

// Columns of one table column, as offsets and widths in millimetres.
struct TableColumn
{
    double x, w;
    int align;
};
// Offsets are measured within one 90 mm table column, and the count column ends at 77 + 13 = 90.
// The swatch is drawn as a filled square, so its align value is not used.
const TableColumn kSwatchCol{0, 3.2, 0};
const TableColumn kNumberCol{4.5, 11, Qt::AlignLeft};
const TableColumn kNameCol{16, 33, Qt::AlignLeft};
const TableColumn kStoneCol{50, 15, Qt::AlignLeft};
const TableColumn kSizeCol{65.5, 11, Qt::AlignLeft};
const TableColumn kCountCol{77, 13, Qt::AlignRight};

void tableCell(Pages &pages, double left, double y, const TableColumn &c, const QString &text, bool bold)
{
    // Each cell is one row high and vertically centred, so all rows line up on the same 4.2 mm
    // pitch.
    pages.text(QRectF(left + c.x, y, c.w, kRowH), c.align | Qt::AlignVCenter, text, kPartsFont, bold);
}

// Draws rows [first, last) in two columns of `perColumn` rows from `top` down, each column under a header.
void drawParts(Pages &pages, const std::vector<PartRow> &rows, size_t first, size_t last, double top,
               int perColumn)
{
    for (size_t i = first; i < last; ++i) {
        // k counts from first, so every page starts again in its left column. For example, with
        // perColumn = 50, k = 53 lies in column 1 at 12 + 96 = 108 mm, four rows below the header
        // (top + 4.2 × 4).
        const int k = int(i - first);
        const double left = kMargin + (k / perColumn) * (kTableColumnW + kTableGap);
        const double y = top + kRowH * (1 + k % perColumn);
        // A header, with a rule under it, is drawn only when a column receives its first row. An
        // unused second column therefore stays blank.
        if (k % perColumn == 0) {
            tableCell(pages, left, top, kNumberCol, QStringLiteral("No."), true);
            tableCell(pages, left, top, kNameCol, QStringLiteral("Colour"), true);
            tableCell(pages, left, top, kStoneCol, QStringLiteral("Stone"), true);
            tableCell(pages, left, top, kSizeCol, QStringLiteral("Size"), true);
            tableCell(pages, left, top, kCountCol, QStringLiteral("Count"), true);
            pages.line(left, top + kRowH, left + kTableColumnW, top + kRowH, Qt::black, 0.2);
        }
        const PartRow &r = rows[i];
        // The note spans from the number column to the column's end, with no swatch, so the
        // explanation has room.
        if (r.note) {
            pages.text(QRectF(left + kNumberCol.x, y, kTableColumnW - kNumberCol.x, kRowH),
                       Qt::AlignLeft | Qt::AlignVCenter, r.name, kPartsFont);
            continue;
        }
        if (r.total) {
            // A rule at the top of the total row separates it from the parts above.
            pages.line(left, y, left + kTableColumnW, y, Qt::black, 0.2);
            tableCell(pages, left, y, kNameCol, r.name, true);
            tableCell(pages, left, y, kCountCol, r.count, true);
            continue;
        }
        // The 3.2 mm swatch is centred in the 4.2 mm row, 0.5 mm from its top.
        const QRectF swatch(left + kSwatchCol.x, y + (kRowH - kSwatchCol.w) / 2, kSwatchCol.w, kSwatchCol.w);
        pages.fill(swatch, r.swatch);
        pages.frame(swatch, QColor(90, 90, 90), 0.1);
        tableCell(pages, left, y, kNumberCol, r.number, false);
        tableCell(pages, left, y, kNameCol, r.name, false);
        tableCell(pages, left, y, kStoneCol, r.stone, false);
        tableCell(pages, left, y, kSizeCol, r.size, false);
        tableCell(pages, left, y, kCountCol, r.count, false);
    }
}

// --- The layout of the whole document ----------------------------------------------------------------

struct Plan
{
    // Rounded-up section counts, so a partial section at the right or bottom still gets its own
    // page.
    int sectionsAcross = 0, sectionsDown = 0;
    double pictureH = 0; // height of the picture box on the cover
    double coverTableTop = 0;
    int coverPerColumn = 0;     // rows of the parts table in each column of the cover
    int continuedPerColumn = 0; // the same on the pages that continue it
    int continuedPages = 0;
    int overviewPage = 0;
    int firstSectionPage = 0;
    // Page numbers count from 1: the cover is page 1, and pages is the number of the last section
    // page.
    int pages = 0;
};

// The picture starts below the title (12–22 mm) and the size line (23–29 mm).
constexpr double kCoverPictureTop = 40;
constexpr double kContinuedTableTop = kMargin + 10;

Plan plan(const BrickState &st, size_t rows)
{
    Plan p;
    p.sectionsAcross = (st.BrickColumns + kSection - 1) / kSection;
    p.sectionsDown = (st.BrickRows + kSection - 1) / kSection;

    // The picture takes what the parts list leaves of the cover, between 60 and 110 mm of height.
    const double natural = (kPageW - 2 * kMargin) * st.BrickRows / std::max(1, st.BrickColumns);
    const double tableHead = 6 + 8 + kRowH; // gap, heading, header row
    // needed is the height of the rows split over two columns, rounded up.
    const double needed = std::ceil(double(rows) / 2) * kRowH;
    const double room = kBottom - kCoverPictureTop - tableHead - needed;
    // The height never exceeds the natural height or 110 mm. When room falls below 60 mm, 60 is
    // used anyway and the surplus rows move to continued pages. With 20 rows: room = 279 − 40 −
    // 18.2 − 42 = 178.8, so a 100 × 150 mosaic gets 110 mm.
    p.pictureH = std::min({natural, 110.0, std::max(60.0, room)});
    // Adds a 6 mm gap and the 8 mm heading. For example, 40 + 110 + 14 = 164 mm.
    p.coverTableTop = kCoverPictureTop + p.pictureH + 6 + 8;
    // (279 − 164 − 4.2) / 4.2 = 26.4, which gives 26 rows per column, or 52 on the cover. max(1,
    // …) keeps at least one row when little space is left.
    p.coverPerColumn = std::max(1, int((kBottom - p.coverTableTop - kRowH) / kRowH));
    // The table starts at 22 mm on continued pages: (279 − 22 − 4.2) / 4.2 = 60.2, which gives 60
    // rows per column and 120 per page.
    p.continuedPerColumn = std::max(1, int((kBottom - kContinuedTableTop - kRowH) / kRowH));
    const size_t onCover = size_t(2 * p.coverPerColumn);
    const size_t rest = rows > onCover ? rows - onCover : 0;
    const size_t perPage = size_t(2 * p.continuedPerColumn);
    // Ceiling division. For example, 200 rows with 52 on the cover leave 148, which need 2
    // continued pages.
    p.continuedPages = int((rest + perPage - 1) / perPage);
    // The cover is page 1, the continued pages follow as 2 and onwards, then the overview, then
    // one page per section in row order.
    p.overviewPage = 2 + p.continuedPages;
    p.firstSectionPage = p.overviewPage + 1;
    p.pages = p.overviewPage + p.sectionsAcross * p.sectionsDown;
    return p;
}

QString kindName(Kind kind)
{
    // Any kind other than Ministeck is named LEGO.
    return kind == Kind::Ministeck ? QStringLiteral("Ministeck") : QStringLiteral("LEGO");
}

QString centimetres(int cells, Kind kind)
{
    // 0.4 cm per Ministeck cell and 0.8 cm otherwise. For example, 50 LEGO cells give "40.0".
    const double perCell = kind == Kind::Ministeck ? 0.4 : 0.8;
    return QString::number(cells * perCell, 'f', 1);
}

// The picture scaled into the box, centred, keeping its shape; returns where it went.
QRectF placePicture(Pages &pages, const QImage &picture, const QRectF &mmBox)
{
    // The scale fits both sides of the box. For example, a 200 × 300 px picture in a 186 × 110 mm
    // box uses min(0.93, 0.367). That gives 73.3 × 110 mm, centred horizontally and placed at the
    // box's top.
    const double scale = std::min(mmBox.width() / picture.width(), mmBox.height() / picture.height());
    const double w = picture.width() * scale, h = picture.height() * scale;
    const QRectF r(mmBox.x() + (mmBox.width() - w) / 2, mmBox.y(), w, h);
    pages.painter().drawImage(Pages::box(r.x(), r.y(), r.width(), r.height()), picture);
    pages.frame(r, QColor(60, 60, 60), 0.15);
    return r;
}

void drawCover(Pages &pages, const Session &session, const Plan &p, const QImage &picture,
               const std::vector<PartRow> &rows)
{
    const BrickState &st = state(session);
    // The title and the size line span the whole width between the margins.
    const double w = kPageW - 2 * kMargin;
    pages.text(QRectF(kMargin, kMargin, w, 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Building instructions"), 20, true);
    pages.text(
        QRectF(kMargin, kMargin + 11, w, 6), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("%1 mosaic · %2 × %3 cells · %4 × %5 cm")
            .arg(kindName(st.datasetKind))
            .arg(st.BrickColumns)
            .arg(st.BrickRows)
            .arg(centimetres(st.BrickColumns, st.datasetKind), centimetres(st.BrickRows, st.datasetKind)),
        11);
    placePicture(pages, picture, QRectF(kMargin, kCoverPictureTop, w, p.pictureH));

    // The heading sits in the 8 mm that plan reserved above coverTableTop.
    pages.text(QRectF(kMargin, p.coverTableTop - 8, w, 7), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Parts list"), 12, true);
    // min() stops at the end of a short list. Otherwise the cover takes its two full columns and
    // the rest continue on later pages.
    const size_t onCover = std::min(rows.size(), size_t(2 * p.coverPerColumn));
    drawParts(pages, rows, 0, onCover, p.coverTableTop, p.coverPerColumn);
}

void drawContinuedParts(Pages &pages, const Plan &p, const std::vector<PartRow> &rows, int page)
{
    const size_t perPage = size_t(2 * p.continuedPerColumn);
    // page is zero-based among the continued pages. For example, with 26 rows per cover column and
    // 60 per continued column, page 1 starts at row 52 + 120 = 172.
    const size_t first = size_t(2 * p.coverPerColumn) + size_t(page) * perPage;
    const size_t last = std::min(rows.size(), first + perPage);
    pages.text(QRectF(kMargin, kMargin, kPageW - 2 * kMargin, 7), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Parts list (continued)"), 12, true);
    drawParts(pages, rows, first, last, kContinuedTableTop, p.continuedPerColumn);
}

// --- The overview ------------------------------------------------------------------------------------

void drawOverview(Pages &pages, const BrickState &st, const Plan &p, const QImage &picture)
{
    const double w = kPageW - 2 * kMargin;
    pages.text(QRectF(kMargin, kMargin, w, 9), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Overview of the sections"), 16, true);
    pages.text(QRectF(kMargin, kMargin + 9, w, 6), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Each frame is one section of %1 × %1 cells; the number in it is its page.")
                   .arg(kSection),
               9);

    // Room on the left and at the top for the numbers of each section's first row and column.
    const double left = kMargin + 8, top = kMargin + 24;
    // The box runs from 20 mm at the left and 36 mm at the top, leaving room for the edge numbers.
    // It is 178 mm wide and 279 − 36 − 4 = 239 mm high.
    const QRectF r =
        placePicture(pages, picture, QRectF(left, top, kPageW - kMargin - left, kBottom - top - 4));
    // One mosaic cell in millimetres, taken from the placed width. It is used for both axes, so
    // the picture is taken to have the grid's shape.
    const double cell = r.width() / st.BrickColumns;

    // Clips the last section in each direction to the mosaic, the same way drawSection does.
    const auto sectionBox = [&](int sx, int sy) {
        const int x0 = sx * kSection, y0 = sy * kSection;
        const int x1 = std::min(st.BrickColumns, x0 + kSection), y1 = std::min(st.BrickRows, y0 + kSection);
        return QRectF(r.x() + x0 * cell, r.y() + y0 * cell, (x1 - x0) * cell, (y1 - y0) * cell);
    };
    // All white 0.9 mm frames are drawn first, then all black 0.3 mm frames. Each black line
    // therefore gets a white halo, and no neighbour's white frame covers it.
    for (int pass = 0; pass < 2; ++pass)
        for (int sy = 0; sy < p.sectionsDown; ++sy)
            for (int sx = 0; sx < p.sectionsAcross; ++sx) {
                const QRectF b = sectionBox(sx, sy);
                pages.frame(b, pass == 0 ? Qt::white : Qt::black, pass == 0 ? 0.9 : 0.3);
            }

    // The page numbers, as large as a full section lets every one of them be.
    const QString widest = QString::number(p.pages);
    // full is the width in millimetres of a whole 16-cell section, even where the last one is
    // shorter.
    const double full = kSection * cell;
    // This starts at 40% of the section width, converted from mm to points (× 72 / 25.4) and
    // capped at 24 pt. Text width grows in proportion to size, so scaling by 70% of the section
    // width over the measured width fits the longest number, the page count. The floor is 4 pt.
    double points = std::min(24.0, full * 0.4 * 72 / 25.4);
    points = std::min(points, points * full * 0.7 / std::max(0.1, pages.width(widest, points, true)));
    points = std::max(points, 4.0);
    for (int sy = 0; sy < p.sectionsDown; ++sy)
        for (int sx = 0; sx < p.sectionsAcross; ++sx) {
            const QRectF b = sectionBox(sx, sy);
            const QString label = QString::number(p.firstSectionPage + sy * p.sectionsAcross + sx);
            // A section cut short by the edge of the mosaic may need a smaller number.
            double size = std::min(points, b.height() * 0.75 * 72 / 25.4);
            size = std::max(
                4.0, std::min(size, size * b.width() * 0.8 / std::max(0.1, pages.width(label, size, true))));
            // The tag is 1.2 mm wider than the text and 1.25 times the font's height in
            // millimetres.
            const double tw = pages.width(label, size, true) + 1.2;
            const double th = size * 25.4 / 72 * 1.25;
            const QRectF tag(b.center().x() - tw / 2, b.center().y() - th / 2, tw, th);
            // With no pen, the translucent white tag has no border. Pages::text sets its own pen
            // again for the number.
            pages.painter().setPen(Qt::NoPen);
            pages.painter().setBrush(QColor(255, 255, 255, 225));
            pages.painter().drawRoundedRect(Pages::box(tag.x(), tag.y(), tag.width(), tag.height()),
                                            Pages::mm(0.8), Pages::mm(0.8));
            pages.text(tag, Qt::AlignCenter, label, size, true);
        }

    // The first column and row of each section along the edges; crowded numbers are thinned out.
    constexpr double edgePoints = 7;
    // The column count has the most digits of any edge number, so its width plus 1 mm bounds every
    // label. stepX then skips sections: for example, a 6 mm label with 4 mm sections labels every
    // second one.
    const double labelW = pages.width(QString::number(st.BrickColumns), edgePoints) + 1;
    const int stepX = std::max(1, int(std::ceil(labelW / full)));
    for (int sx = 0; sx < p.sectionsAcross; sx += stepX)
        pages.text(QRectF(r.x() + sx * full, r.y() - 5, labelW + 4, 4.5), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(sx * kSection + 1), edgePoints);
    // About 3.2 mm, which is 7 pt in millimetres times 1.3 for line spacing.
    const double labelH = edgePoints * 25.4 / 72 * 1.3;
    const int stepY = std::max(1, int(std::ceil(labelH / full)));
    for (int sy = 0; sy < p.sectionsDown; sy += stepY)
        pages.text(QRectF(kMargin, r.y() + sy * full, left - kMargin - 1, labelH),
                   Qt::AlignRight | Qt::AlignTop, QString::number(sy * kSection + 1), edgePoints);
}

// --- A section page ----------------------------------------------------------------------------------

struct LegendEntry
{
    // colour is a dataset index, and cells is how many cells of that colour lie on the current
    // page.
    int colour;
    int cells;
};

void drawLocator(Pages &pages, const Plan &p, int sx, int sy)
{
    // Each square of the small map is at most 4 mm and shrinks so that the whole map fits in 46 ×
    // 20 mm. For example, 20 sections across give 2.3 mm. The map sits in the top-right corner.
    const double maxW = 46, maxH = 20;
    const double side = std::min({4.0, maxW / p.sectionsAcross, maxH / p.sectionsDown});
    const double x0 = kPageW - kMargin - side * p.sectionsAcross, y0 = kMargin + 1;
    for (int j = 0; j < p.sectionsDown; ++j)
        for (int i = 0; i < p.sectionsAcross; ++i) {
            const QRectF b(x0 + i * side, y0 + j * side, side, side);
            // Only the current section is filled dark; every square gets a thin grey frame.
            if (i == sx && j == sy)
                pages.fill(b, QColor(40, 40, 40));
            pages.frame(b, QColor(120, 120, 120), 0.1);
        }
}

void drawSection(Pages &pages, const Session &session, const Coverage &cov,
                 const std::vector<QString> &symbols, const Plan &p, int sx, int sy)
{
    const BrickState &st = state(session);
    const auto &colours = st.dataset.colours;
    // x1 and y1 are exclusive and clipped, so the last section of a row or column can be smaller
    // than 16 × 16.
    const int x0 = sx * kSection, y0 = sy * kSection;
    const int x1 = std::min(st.BrickColumns, x0 + kSection), y1 = std::min(st.BrickRows, y0 + kSection);
    // The 1-based number, in row order, is the same order the overview uses to label page
    // firstSectionPage + number − 1.
    const int number = sy * p.sectionsAcross + sx + 1, sections = p.sectionsAcross * p.sectionsDown;

    pages.text(QRectF(kMargin, kMargin, 130, 9), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Section %1 of %2").arg(number).arg(sections), 16, true);
    pages.text(QRectF(kMargin, kMargin + 9, 130, 6), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Columns %1, rows %2").arg(range(x0 + 1, x1), range(y0 + 1, y1)), 10);
    drawLocator(pages, p, sx, sy);

    // The section origin is passed in, and x may equal x1, so these also give the grid points on
    // the far edge.
    const auto cellX = [](int x, int x0_) { return kGridX + (x - x0_) * kCell; };
    const auto cellY = [](int y, int y0_) { return kGridY + (y - y0_) * kCell; };
    const QColor uncovered(236, 236, 236);
    const auto fillOf = [&](int x, int y) {
        const int c = cov.colourAt(x, y);
        return c < 0 ? uncovered : toColor(colours[size_t(c)].rgb());
    };
    // Symbols and fine lines use swatchTextColour of the fill, so they stand out on it. Uncovered
    // cells use a mid grey.
    const auto inkOf = [&](int x, int y) {
        const int c = cov.colourAt(x, y);
        return c < 0 ? QColor(150, 150, 150) : toColor(swatchTextColour(colours[size_t(c)].rgb()));
    };

    // The cells, pulled back from every side that borders another brick so that bricks stand apart.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // A neighbour outside the section but inside the mosaic is compared by its real owner,
            // so a brick continuing onto the next page is not pulled back at the page's edge. For
            // example, a left neighbour from another brick starts the fill 0.5 mm in.
            const int o = cov.ownerAt(x, y);
            const bool left = cov.ownerAt(x - 1, y) != o, right = cov.ownerAt(x + 1, y) != o;
            const bool up = cov.ownerAt(x, y - 1) != o, down = cov.ownerAt(x, y + 1) != o;
            const double cx = cellX(x, x0), cy = cellY(y, y0);
            const double l = cx + (left ? kGap : 0), t = cy + (up ? kGap : 0);
            const double r = cx + kCell - (right ? kGap : 0), b = cy + kCell - (down ? kGap : 0);
            pages.fill(QRectF(l, t, r - l, b - t), fillOf(x, y));
            // The inner corner of an L: its two neighbours belong to the brick, the diagonal does not.
            constexpr int corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            // The two straight neighbours are pulled back towards the diagonal cell, but this cell
            // is not. Without this white square, a 0.5 mm corner of colour would stick into the
            // gap around the inner corner of an L.
            for (const auto &[dx, dy] : corners)
                if (cov.ownerAt(x + dx, y) == o && cov.ownerAt(x, y + dy) == o &&
                    cov.ownerAt(x + dx, y + dy) != o)
                    pages.fill(
                        QRectF(dx < 0 ? cx : cx + kCell - kGap, dy < 0 ? cy : cy + kCell - kGap, kGap, kGap),
                        Qt::white);
        }

    // Whether any cell around the grid point (vx, vy) belongs to another brick than o.
    const auto onOutline = [&](int vx, int vy, int o) {
        // Grid point (vx, vy) is the top-left corner of cell (vx, vy). Any differing owner among
        // the four cells around it, including kOutside off the mosaic, puts the point on an
        // outline.
        return cov.ownerAt(vx - 1, vy - 1) != o || cov.ownerAt(vx, vy - 1) != o ||
               cov.ownerAt(vx - 1, vy) != o || cov.ownerAt(vx, vy) != o;
    };
    // Only cells of this section count as on the page.
    const auto inside = [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    // One edge of the grid between cell a and cell b (b right of or below a), from grid point (ax, ay) to
    // (bx, by): an outline between two bricks, a fine line inside one, dashes where a brick goes on past
    // the page.
    std::vector<std::pair<QPointF, QPointF>> outlines;
    const auto edge = [&](int ax, int ay, int bx, int by, int vx1, int vy1, int vx2, int vy2) {
        // An edge is drawn when at least one of its two cells is on this page, which includes the
        // edges along all four sides of the grid.
        const bool inA = inside(ax, ay), inB = inside(bx, by);
        if (!inA && !inB)
            return;
        const int oa = cov.ownerAt(ax, ay), ob = cov.ownerAt(bx, by);
        const double px1 = cellX(vx1, x0), py1 = cellY(vy1, y0), px2 = cellX(vx2, x0), py2 = cellY(vy2, y0);
        // Edges between different owners are only collected here. They are stroked after all the
        // fine lines so the black outlines lie on top.
        if (oa != ob) {
            outlines.emplace_back(QPointF(px1, py1), QPointF(px2, py2));
            return;
        }
        const int cx = inA ? ax : bx, cy = inA ? ay : by;
        // The fine line is 35% of the way from the cell's fill to its ink colour, so it stays
        // light.
        const QColor ink = mix(fillOf(cx, cy), inkOf(cx, cy), 0.35);
        // The brick goes on past the page, so a dashed line marks the page edge instead of an
        // outline.
        if (!(inA && inB)) {
            pages.line(px1, py1, px2, py2, ink, kCellLine * 1.5, Qt::DashLine, Qt::FlatCap);
            return;
        }
        const bool vertical = vx1 == vx2;
        // A fine line stops kGap short of a grid point that touches an outline, so it ends at the
        // white gap instead of crossing it.
        const double trim1 = onOutline(vx1, vy1, oa) ? kGap : 0, trim2 = onOutline(vx2, vy2, oa) ? kGap : 0;
        if (vertical)
            pages.line(px1, py1 + trim1, px2, py2 - trim2, ink, kCellLine, Qt::SolidLine, Qt::FlatCap);
        else
            pages.line(px1 + trim1, py1, px2 - trim2, py2, ink, kCellLine, Qt::SolidLine, Qt::FlatCap);
    };
    // x runs up to x1 inclusive, so the left and right page edges are included. A 16-column
    // section has 17 vertical edges per row.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x <= x1; ++x)
            edge(x - 1, y, x, y, x, y, x, y + 1);
    // Likewise y runs up to y1, giving the edges along the top and bottom of the page.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x < x1; ++x)
            edge(x, y - 1, x, y, x, y, x + 1, y);
    // SquareCap lets the short outline segments overlap at the corners, so the outlines join
    // without notches.
    pages.painter().setPen(QPen(Qt::black, Pages::mm(kOutline), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (const auto &[a, b] : outlines)
        pages.painter().drawLine(Pages::at(a.x(), a.y()), Pages::at(b.x(), b.y()));

    // The symbols, and the colours this page uses.
    std::vector<int> cells(colours.size(), 0);
    // 10 × 0.5 × 72 / 25.4 ≈ 14.2 pt for one-character symbols and ≈ 10.2 pt for pairs, so both
    // fit the 10 mm cell.
    const double pt1 = kCell * 0.5 * 72 / 25.4, pt2 = kCell * 0.36 * 72 / 25.4;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int c = cov.colourAt(x, y);
            // Uncovered cells, and cells whose colour is not in the dataset, get no symbol and are
            // not counted in the legend.
            if (c < 0)
                continue;
            ++cells[size_t(c)];
            // writeInstructions gives a symbol to every colour found in the coverage, so each
            // counted colour here has one.
            const QString &s = symbols[size_t(c)];
            pages.text(QRectF(cellX(x, x0), cellY(y, y0), kCell, kCell), Qt::AlignCenter, s,
                       s.size() > 1 ? pt2 : pt1, false, inkOf(x, y));
        }

    // Row and column numbers of the whole mosaic on all four sides.
    constexpr double numberPoints = 7;
    const QColor grey(70, 70, 70);
    // The numbers are the mosaic's own 1-based columns, not positions within the section, and each
    // is repeated above and below the grid.
    for (int x = x0; x < x1; ++x) {
        const QString n = QString::number(x + 1);
        pages.text(QRectF(cellX(x, x0), kGridY - 5, kCell, 4.5), Qt::AlignHCenter | Qt::AlignBottom, n,
                   numberPoints, false, grey);
        // cellY(y1, y0) is the bottom edge of the possibly shorter grid.
        pages.text(QRectF(cellX(x, x0), cellY(y1, y0) + 0.5, kCell, 4.5), Qt::AlignHCenter | Qt::AlignTop, n,
                   numberPoints, false, grey);
    }
    for (int y = y0; y < y1; ++y) {
        const QString n = QString::number(y + 1);
        // Each side has a 12 mm box, kGridX − kMargin − 1: the left numbers end 1 mm before the
        // grid, and the right numbers start 1 mm after it.
        pages.text(QRectF(kMargin, cellY(y, y0), kGridX - kMargin - 1, kCell),
                   Qt::AlignRight | Qt::AlignVCenter, n, numberPoints, false, grey);
        pages.text(QRectF(cellX(x1, x0) + 1, cellY(y, y0), kGridX - kMargin - 1, kCell),
                   Qt::AlignLeft | Qt::AlignVCenter, n, numberPoints, false, grey);
    }

    // The legend: symbol, colour number and name, and how many cells of it this page has.
    std::vector<LegendEntry> legend;
    // Entries follow the dataset's colour order and include only colours this page uses.
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c] > 0)
            legend.push_back({int(c), cells[c]});
    const double w = kPageW - 2 * kMargin;
    pages.text(QRectF(kMargin, kLegendY, w, 6), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Colours on this page, with the cells of each"), 10, true);
    // top is 214 mm, which leaves 279 − 214 = 65 mm of height.
    const double top = kLegendY + 7, height = kBottom - top;
    const int n = int(legend.size());
    int columns = 2;
    // lineFor(k) is the line height when n entries share k columns, capped at 6 mm. For example,
    // with n = 30, 2 columns give 65 / 15 = 4.3 mm (< 4.5), so 3 columns are used with 65 / 10
    // capped at 6 mm. With n = 0 the divisor is held at 1.
    const auto lineFor = [&](int k) { return std::min(6.0, height / std::max(1, (n + k - 1) / k)); };
    while (columns < 6 && lineFor(columns) < 4.5)
        ++columns;
    const double lineH = lineFor(columns), columnW = w / columns;
    const int perColumn = std::max(1, (n + columns - 1) / columns);
    // The font tracks the line height: a 6 mm line gives 9.6, which is capped to 9 pt.
    const double points = std::min(9.0, lineH * 1.6);
    for (int i = 0; i < n; ++i) {
        const LegendEntry &e = legend[size_t(i)];
        const DatasetColour &c = colours[size_t(e.colour)];
        // Entries fill the columns top to bottom, one column after the other.
        const double ex = kMargin + (i / perColumn) * columnW, ey = top + (i % perColumn) * lineH;
        const double side = lineH * 0.85;
        // The swatch is 1.3 times wider than tall and shows the same symbol in the same contrast
        // colour as the grid.
        const QRectF swatch(ex, ey + (lineH - side) / 2, side * 1.3, side);
        pages.fill(swatch, toColor(c.rgb()));
        pages.frame(swatch, QColor(90, 90, 90), 0.1);
        pages.text(swatch, Qt::AlignCenter, symbols[size_t(e.colour)], points, true,
                   toColor(swatchTextColour(c.rgb())));
        const double textX = ex + side * 1.3 + 1.5, countW = 12;
        // The name gets what remains between the swatch and the 12 mm count with 3 mm padding.
        // Longer names are shortened by Pages::text.
        pages.text(QRectF(textX, ey, columnW - (textX - ex) - countW - 3, lineH),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1  %2").arg(c.number).arg(c.name),
                   points);
        pages.text(QRectF(ex + columnW - countW - 3, ey, countW, lineH), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(e.cells), points);
    }
}

} // namespace

Status writeInstructions(const Session &session, const QString &path)
{
    const BrickState &st = state(session);
    // Requires positive dimensions, exactly one record per cell and a non-empty picture. Otherwise
    // an error is returned and nothing is written to path.
    if (st.BrickColumns <= 0 || st.BrickRows <= 0 ||
        st.CellRecords.size() != size_t(st.BrickColumns) * size_t(st.BrickRows) || st.BrickPicture.isEmpty())
        return Status::error(
            QStringLiteral("there is no brick mosaic to write instructions for; make one first"));

    const Coverage cov = coverage(st);
    // Symbols for the colours the mosaic uses, in the dataset's order: the same on every page.
    std::vector<QString> symbols(st.dataset.colours.size());
    {
        // Symbols are handed out only to colours that occur, in dataset order, so the symbols stay
        // dense. For example, if colours 3, 7 and 9 are used, they get A, B and C.
        std::vector<bool> used(st.dataset.colours.size(), false);
        for (int c : cov.colour)
            if (c >= 0)
                used[size_t(c)] = true;
        int next = 0;
        for (size_t c = 0; c < used.size(); ++c)
            if (used[c])
                symbols[c] = symbolFor(next++);
    }
    // The rows come first because plan sizes the cover picture by how many rows the table has.
    const std::vector<PartRow> rows = partRows(session);
    const Plan p = plan(st, rows.size());

    // The picture once, at a size that prints sharply; the cover and the overview share it.
    const raster::Picture &bp = st.BrickPicture;
    // This QImage uses bp's buffer in place. Both branches below make a separate image, so picture
    // no longer depends on that buffer.
    QImage picture(bp.row(0), bp.width(), bp.height(), qsizetype(bp.rowBytes()), QImage::Format_BGR888);
    if (std::max(bp.width(), bp.height()) > kPictureLongSide)
        picture =
            picture.scaled(kPictureLongSide, kPictureLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        picture = picture.copy();
    // Converting once here means the cover and the overview both draw the same RGB32 image.
    picture = picture.convertToFormat(QImage::Format_RGB32);

    // The PDF is built in memory and only written out at the end, so any failure before that
    // leaves the file at path untouched.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Building instructions"));
        writer.setCreator(QStringLiteral("Trevoglyn"));
        QPainter painter;
        if (!painter.begin(&writer))
            return Status::error(QStringLiteral("the PDF document could not be started"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        Pages pages(writer, painter);

        int page = 1;
        // next writes the footer of the current page before starting a new one. The last page gets
        // its footer after the loops.
        const auto next = [&]() {
            pages.footer(page, p.pages);
            ++page;
            return pages.newPage();
        };
        bool ok = true;
        // Pages are drawn in the order plan numbered them: cover, continued parts, overview, then
        // sections row by row. The overview's labels and the footers depend on that order.
        drawCover(pages, session, p, picture, rows);
        for (int k = 0; k < p.continuedPages && ok; ++k) {
            ok = next();
            if (ok)
                drawContinuedParts(pages, p, rows, k);
        }
        // Once any new page fails, ok stays false and no further page is started.
        ok = ok && next();
        if (ok)
            drawOverview(pages, st, p, picture);
        for (int sy = 0; sy < p.sectionsDown && ok; ++sy)
            for (int sx = 0; sx < p.sectionsAcross && ok; ++sx) {
                ok = next();
                if (ok)
                    drawSection(pages, session, cov, symbols, p, sx, sy);
            }
        pages.footer(page, p.pages);
        // painter.end() finishes the PDF into the buffer and is called even when ok is already
        // false.
        if (!painter.end() || !ok)
            return Status::error(QStringLiteral("the PDF document could not be drawn"));
    }
    // The result of the atomic write is returned as the status of the whole call.
    return writeFileAtomically(path, bytes);
}

} // namespace tg::bricks
