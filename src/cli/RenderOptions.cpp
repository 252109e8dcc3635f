/*
 * Turns the words after "render" into RenderOptions and checks them against a session. The unnamed
 * parse walks the arguments once and throws UsageError at the first bad one; after the loop it
 * checks the options that depend on each other. parseRenderArguments turns that throw into an
 * error Status. The number helpers refuse anything but plain decimal text.
 * applyGeometryAndCheckSets must run after parsing and before any --set value is used, because it
 * first puts the chosen geometry into the session, and that geometry's controls and ranges decide
 * which --set names and values pass.
 */
#include "cli/RenderOptions.h"

#include "core/CoreSession.h"
#include "geometry/GeometrySetup.h"
#include "session/ControlKinds.h"
#include "pendulum/Pendulum.h"
#include "pipeline/MosaicRun.h"
#include "raster/PictureFile.h"
#include "session/ControlRegistry.h"
#include "vector/TileChart.h"

#include <QRegularExpression>
#include <cmath>
#include <iterator>

namespace tg::cli {

using session::ControlKind;

bool isSettable(ControlKind kind)
{
    // Delegates to the session's rule for which kinds hold a user value, so --set and the session
    // agree on what can be set.
    return session::holdsUserValue(kind);
}

std::optional<QString> setValueProblem(const session::ControlModel &model, const session::Control &control,
                                       const QString &value)
{
    // A value passes only when it parses and the model accepts it for this control's name;
    // otherwise the control's kind picks the message.
    const auto number = parseControlValue(control, value);
    if (number && model.accepts(control.name, *number))
        return std::nullopt;
    if (control.kind == ControlKind::ColourShape || control.kind == ControlKind::ColourPicker)
        return QStringLiteral("--set %1=%2: not a colour written as #RRGGBB").arg(control.name, value);
    // The range is printed without decimals, so a control from 1 to 50 gives "not a number in the
    // range 1..50".
    return QStringLiteral("--set %1=%2: not a number in the range %3..%4")
        .arg(control.name, value)
        .arg(control.minimum, 0, 'f', 0)
        .arg(control.maximum, 0, 'f', 0);
}

std::optional<double> parseControlValue(const session::Control &control, const QString &text)
{
    // On a colour control, a seven-character text starting with '#' is read only as hex and never
    // falls back to parseNumber, so "#12345G" is refused; any other text, on any kind of control,
    // goes to parseNumber, which is how a colour can also be a plain number.
    if (control.kind == ControlKind::ColourShape || control.kind == ControlKind::ColourPicker) {
        // Colours as #RRGGBB (or a plain number).
        if (text.size() == 7 && text.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint value = text.mid(1).toUInt(&ok, 16);
            // toUInt would accept a sign, so a text such as "#+FFFFF" is refused here; "#FF8000"
            // gives 16744448.
            if (ok && !text.mid(1).contains(QLatin1Char('+')) && !text.mid(1).contains(QLatin1Char('-')))
                return double(value);
            return std::nullopt;
        }
    }
    return parseNumber(text);
}

namespace {

// The control whose value is the geometry code; --set with this name is handled like --geometry
// and is not kept in sets.
const QString kGeometryControl = QStringLiteral("PatternBox");

std::optional<int> geometryCode(qint64 code)
{
    // Codes are indexes into the built-in names, so with N names only 0 to N-1 pass; a negative or
    // larger code gives nullopt.
    const qsizetype count = session::builtInGeometryNames().size();
    return code >= 0 && code < count ? std::optional<int>(int(code)) : std::nullopt;
}

std::optional<int> parseGeometry(const QString &value)
{
    // A whole number is read only as a code, never as a name; otherwise the first name equal to
    // the text, ignoring case, gives its index.
    if (const auto code = parseWholeNumber(value))
        return geometryCode(*code);
    const QStringList names = session::builtInGeometryNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

QString geometryRange()
{
    // The highest code is one less than the count of names; it is used only in error messages.
    return QStringLiteral("0..%1").arg(session::builtInGeometryNames().size() - 1);
}

RenderOptions parse(const QStringList &args, bool pictureOut)
{
    // An option given again overwrites its earlier value, except --set, which appends.
    RenderOptions o;
    // Moves i onto the value, so the loop's ++i lands on the next option; a missing value throws a
    // UsageError.
    const auto next = [&args](int &i) { return optionValue(args, i); };
    // --tile-chart adds an empty entry and the other tile options their own name, so the check
    // after the loop refuses only the named ones when no chart was asked for.
    QStringList tileOptions; // the tile chart's options given, which need --tile-chart
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--picture")) {
            o.picture = next(i);
            if (o.picture.isEmpty())
                throw UsageError{QStringLiteral("--picture needs a file name")};
        } else if (a == QLatin1String("--geometry")) {
            const QString v = next(i);
            const auto code = parseGeometry(v);
            if (!code)
                throw UsageError{
                    QStringLiteral("--geometry: unknown geometry \"%1\" (use a code %2 or a name)")
                        .arg(v, geometryRange())};
            o.geometry = *code;
        } else if (a == QLatin1String("--paper")) {
            const QString v = next(i);
            std::optional<int> paper;
            // Names are compared ignoring case, so "a4" and "A4" pick the same entry; o.paper
            // holds the table index.
            for (int p = 0; p < int(std::size(pipeline::kPaperSizes)); ++p)
                if (v.compare(QLatin1String(pipeline::kPaperSizes[p].name), Qt::CaseInsensitive) == 0)
                    paper = p;
            if (!paper)
                throw UsageError{
                    QStringLiteral("--paper: unknown paper size \"%1\" (A5, A4, A3, A2, A1 or A0)").arg(v)};
            o.paper = paper;
        } else if (a == QLatin1String("--grid-size")) {
            const QString v = next(i);
            const auto size = parseNumber(v);
            // A decimal such as "12.5" is allowed, and 5 and 100 are both inside the range.
            if (!size || *size < 5 || *size > 100)
                throw UsageError{QStringLiteral("--grid-size: \"%1\" is not a number from 5 to 100").arg(v)};
            o.gridSize = *size;
        } else if (a == QLatin1String("--set")) {
            const QString v = next(i);
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            // -1 (no '=') and 0 (an empty name) are refused; the value may be empty and may itself
            // contain '=', since only the first '=' splits.
            if (eq <= 0)
                throw UsageError{QStringLiteral("--set needs NAME=VALUE, not \"%1\"").arg(v)};
            const QString name = v.left(eq), value = v.mid(eq + 1);
            if (name == kGeometryControl) {
                // The geometry box is more than a value: it brings the geometry's sliders.
                const auto number = parseWholeNumber(value);
                const auto code = number ? geometryCode(*number) : std::nullopt;
                if (!code)
                    throw UsageError{
                        QStringLiteral("--set %1=%2: out of range (%3)").arg(name, value, geometryRange())};
                o.geometry = *code;
            } else {
                // Other names are not looked up yet; applyGeometryAndCheckSets checks them once
                // the session has the geometry.
                o.sets.append({name, value});
            }
        } else if (a == QLatin1String("--mask")) {
            o.mask = next(i);
        } else if (a == QLatin1String("--glass")) {
            o.glass = next(i);
        } else if (a == QLatin1String("--strokes")) {
            o.strokes = next(i);
        } else if (a == QLatin1String("--drawing")) {
            o.drawing = next(i);
        } else if (a == QLatin1String("--geometry-file")) {
            o.geometryFile = next(i);
        } else if (a == QLatin1String("--text")) {
            o.text = next(i);
        } else if (a == QLatin1String("--font")) {
            o.font = next(i);
        } else if (a == QLatin1String("--out")) {
            o.out = next(i);
        } else if (a == QLatin1String("--vector")) {
            o.vector = next(i);
        } else if (a == QLatin1String("--cells")) {
            o.cells = next(i);
        } else if (a == QLatin1String("--tile-chart")) {
            o.tileChart = next(i);
            tileOptions << QString();
        } else if (a == QLatin1String("--tile-palette")) {
            const QString v = next(i);
            // A number is the count of colours; anything else names a list of tile colours.
            if (const auto count = parseWholeNumber(v)) {
                if (*count < vector::kMinReducedColours || *count > vector::kMaxReducedColours)
                    throw UsageError{QStringLiteral("--tile-palette: %1 colours are not from %2 to %3")
                                         .arg(v)
                                         .arg(vector::kMinReducedColours)
                                         .arg(vector::kMaxReducedColours)};
                o.tileColours = int(*count);
                o.tilePaletteFile.clear();
            } else {
                o.tilePaletteFile = v;
            }
            tileOptions << a;
        } else if (a == QLatin1String("--tile-size")) {
            const QString v = next(i);
            const auto mm = parseNumber(v);
            if (!mm || *mm < 1 || *mm > 100)
                throw UsageError{QStringLiteral("--tile-size: \"%1\" is not a number of millimetres from 1 to 100").arg(v)};
            o.tileMm = *mm;
            tileOptions << a;
        } else if (a == QLatin1String("--chart-paper")) {
            const QString v = next(i);
            if (!vector::chartPaper(v))
                throw UsageError{QStringLiteral("--chart-paper: unknown paper \"%1\" (A5, A4, A3, A2, A1, A0, Letter or Legal)").arg(v)};
            o.chartPaper = v;
            tileOptions << a;
        } else if (a == QLatin1String("--seed")) {
            const QString v = next(i);
            const auto seed = parseWholeNumber(v);
            // The range is that of quint32, so the cast below keeps the value; a leading '+' is
            // refused here even though parseWholeNumber accepts it.
            if (!seed || *seed < 0 || *seed > 4294967295LL || v.startsWith(QLatin1Char('+')))
                throw UsageError{
                    QStringLiteral("--seed: \"%1\" is not a whole number from 0 to 4294967295").arg(v)};
            o.seed = quint32(*seed);
        } else if (a == QLatin1String("--quality")) {
            const QString v = next(i);
            const auto quality = parseWholeNumber(v);
            if (!quality || *quality < 1 || *quality > 100)
                throw UsageError{
                    QStringLiteral("--quality: \"%1\" is not a whole number from 1 to 100").arg(v)};
            o.quality = int(*quality);
        } else if (a == QLatin1String("--info")) {
            o.info = true;
        } else if (a == QLatin1String("--accept-damaged")) {
            o.acceptDamaged = true;
        } else {
            throw UsageError{QStringLiteral("unknown option \"%1\"").arg(a)};
        }
    }
    // Any one of the four outputs is enough; --out is required only when none is given.
    if (o.out.isEmpty() && o.vector.isEmpty() && o.cells.isEmpty() && o.tileChart.isEmpty())
        throw UsageError{QStringLiteral("--out FILE is required")};
    if (!o.tileChart.isEmpty() && !o.tileChart.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("%1: the tile chart must end in .pdf").arg(o.tileChart)};
    // These checks run after the loop, so options may come in any order, such as --strokes before
    // --geometry 10.
    for (const QString &option : tileOptions)
        if (!option.isEmpty() && o.tileChart.isEmpty())
            throw UsageError{QStringLiteral("%1 goes with --tile-chart").arg(option)};
    if (!o.vector.isEmpty() && !o.vector.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) &&
        !o.vector.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        throw UsageError{QStringLiteral("%1: the vector output must end in .svg or .pdf").arg(o.vector)};
    // With pictureOut false the caller checks the type of --out itself, as the video command does
    // for .avi, .mp4 and .gif.
    if (pictureOut && !o.out.isEmpty() && !raster::formatForPath(o.out))
        throw UsageError{QStringLiteral("%1: the output must end in .jpg, .jpeg, .bmp or .png").arg(o.out)};
    if (!o.font.isEmpty() && !o.text)
        throw UsageError{QStringLiteral("--font goes with --text")};
    if (!o.strokes.isEmpty() && (o.geometry < 9 || o.geometry > 11))
        throw UsageError{QStringLiteral("--strokes goes with --geometry 9, 10 or 11")};
    if (!o.drawing.isEmpty() && o.geometry != 10)
        throw UsageError{QStringLiteral("--drawing goes with --geometry 10")};
    // With code 10 both --drawing and --strokes are allowed on their own, but not together.
    if (!o.drawing.isEmpty() && !o.strokes.isEmpty())
        throw UsageError{QStringLiteral("--drawing and --strokes cannot be used together")};
    if (!o.geometryFile.isEmpty() && o.geometry != 14)
        throw UsageError{QStringLiteral("--geometry-file goes with --geometry 14")};
    // text is optional so that "given but empty", refused here, differs from "not given".
    if (o.text && o.text->isEmpty())
        throw UsageError{QStringLiteral("--text needs a text that is not empty")};
    return o;
}

} // namespace

QString optionValue(const QStringList &arguments, int &i)
{
    // At the last argument there is no value; the error names the option, as in "--out needs a
    // value".
    if (i + 1 >= arguments.size())
        throw UsageError{QStringLiteral("%1 needs a value").arg(arguments[i])};
    return arguments[++i];
}

std::optional<double> parseNumber(const QString &text)
{
    // What a person types for a number; QString::toDouble also takes "nan", "inf" and blanks.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // The pattern takes "12", "-3.5", ".5", "5." and "1e3" but not " 12", "12abc", "nan" or "";
    // texts over 64 characters are refused before matching.
    if (text.size() > 64 || !decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseWholeNumber(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    // "99999999999999999999" passes the length cap and the pattern but overflows qint64, so
    // toLongLong's ok is false and nullopt comes back.
    if (text.size() > 24 || !whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

Result<RenderOptions> parseRenderArguments(const QStringList &arguments, bool pictureOut)
{
    // Only UsageError is caught here; its message becomes the error Status.
    try {
        return parse(arguments, pictureOut);
    } catch (const UsageError &e) {
        return Status::error(e.message);
    }
}

Status applyGeometryAndCheckSets(const RenderOptions &o, core::CoreSession &session)
{
    // The geometry's slider ranges decide which values --set may give.
    if (geometry::sliderSetup(o.geometry)) {
        geometry::applyGeometrySetup(session, o.geometry);
    } else {
        session.controls.setValueSilently(kGeometryControl, o.geometry);
        session.grid.GeometryType = uint8_t(o.geometry);
    }
    // Sets are checked in order and the first problem ends the check; nothing is applied here.
    for (const auto &[name, value] : o.sets) {
        const session::Control *c = session.controls.find(name);
        // The pendulum's controls are refused by name, except MultSpin, even when their kind could
        // be set.
        if (!c || !isSettable(c->kind) ||
            (pendulum::isPendulumControl(session, name) && name != QLatin1String("MultSpin")))
            return Status::error(
                QStringLiteral("--set: unknown control \"%1\" (see --help for the names)").arg(name));
        // Edit controls take any text, so their value is not checked as a number.
        if (c->kind == ControlKind::Edit)
            continue;
        if (const auto problem = setValueProblem(session.controls, *c, value))
            return Status::error(*problem);
    }
    return Status::ok();
}

} // namespace tg::cli
