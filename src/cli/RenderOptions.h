#pragma once

#include "raster/Status.h"
#include "session/Controls.h"

#include <QList>
#include <QPoint>
#include <vector>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace tg::core {
struct CoreSession;
}

namespace tg::cli {

/// What `trevoglyn-cli render` was asked for, checked for form but not yet run.
struct RenderOptions
{
    QString picture; ///< empty: the built-in default picture
    int geometry = 0;
    std::optional<int> paper;
    std::optional<double> gridSize;
    QList<QPair<QString, QString>> sets; ///< --set NAME=VALUE in order, the geometry taken out
    /// A project's controls, applied before --paper, --grid-size and --set; values out of range are limited.
    QList<QPair<QString, QString>> projectSets;
    QString textFont;                   ///< a project's text font (QFont::toString), when it has one
    std::optional<uint32_t> textColour; ///< a project's text colour, $RRGGBB
    /// Codes 9, 10, 11 from a project: the strokes to draw (our own section), or the kaleidoscope stroke.
    std::optional<std::vector<std::vector<QPoint>>> projectStrokes;
    std::vector<QPoint> projectKaleidoscope;
    QString mask;
    QString glass;
    QString strokes;      ///< codes 9, 10, 11: strokes in board pixels
    QString drawing;      ///< code 10: a saved drawing instead
    QString geometryFile; ///< code 14: the generator's settings
    std::optional<QString> text;
    QString font;
    QString out;    ///< may be empty when vector or cells is given
    QString vector; ///< the mosaic as shapes: .svg or .pdf
    QString cells;  ///< the cell table, CSV
    QString tileChart;        ///< the tile chart, PDF
    int tileColours = 16;     ///< the cells' colours reduced to this many tiles, unless tilePaletteFile is set
    QString tilePaletteFile;  ///< a list of tile colours, "name,#rrggbb" per line
    double tileMm = 10;       ///< the side of a tile in millimetres
    QString chartPaper = QStringLiteral("A4");
    bool info = false;
    bool acceptDamaged = false;
    std::optional<quint32> seed;
    int quality = 100;
};

/**
 * Parses the arguments after the word "render". Numbers must be numbers
 * through and through ("nan", "inf", "", "12abc" and " 12" are refused);
 * --set PatternBox=N selects the geometry as --geometry N does. The error
 * is a usage error of one line naming the option. --help is not handled here. With pictureOut false,
 * --out may name any file (the caller checks its type).
 */
Result<RenderOptions> parseRenderArguments(const QStringList &arguments, bool pictureOut = true);

/**
 * Gives the session the chosen geometry (its slider ranges and defaults) and
 * checks every --set against the session's controls: unknown names, controls
 * that cannot be set and values out of range are usage errors.
 */
Status applyGeometryAndCheckSets(const RenderOptions &options, core::CoreSession &session);

/// Whether --set may set a control of this kind (sliders, boxes, buttons, edits; not labels).
bool isSettable(session::ControlKind kind);

/// The value --set gives a control: a number, or for colours also #RRGGBB; nullopt when it is neither.
std::optional<double> parseControlValue(const session::Control &control, const QString &text);

/// Why --set cannot give this value to the control (not a number, out of range, not a colour); nothing
/// when it can.
std::optional<QString> setValueProblem(const session::ControlModel &model, const session::Control &control,
                                       const QString &value);

/// A usage error of one line, thrown while a command's arguments are read.
struct UsageError
{
    QString message;
};

/// The value after the option at arguments[i], moving i on to it; a UsageError naming the option when there
/// is none.
QString optionValue(const QStringList &arguments, int &i);

/// A decimal number, finite, with nothing before or after it; nullopt otherwise.
std::optional<double> parseNumber(const QString &text);

/// A whole decimal number with an optional sign and nothing before or after it.
std::optional<qint64> parseWholeNumber(const QString &text);

} // namespace tg::cli
