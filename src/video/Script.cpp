#include "video/Script.h"

#include "raster/BoundedRead.h"
#include "raster/PrintableText.h"
#include "session/Session.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tg::video {

using session::MessageType;
using session::Session;

namespace {

// A script is a few lines; anything larger is not one.
constexpr qint64 kMaxScriptBytes = 1024 * 1024;

// A parsed integer and whether the text held nothing else. The value stays usable even when whole
// is false.
struct Number
{
    int32_t value = 0;
    bool whole = false; ///< the whole text was a number
};

// An integer as scripts write it: blanks around it, an optional sign, decimal digits, or hexadecimal digits
// after "$", "x" or "0x". When the text is not such a number, the value of its leading digits (0 when
// there are none).
Number parseValue(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // The sign comes before the prefix: "-$1F" reads as -31. "$-1F" has no digit after its prefix,
    // so it reads as 0 and is not whole.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    int base = 10;
    // "0x" is tested before the single-character prefixes. Otherwise "0x10" would read its "0" as
    // a decimal digit and stop at "x", giving 0 and not whole instead of 16.
    if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    } else if (i < t.size() && (t[i] == QLatin1Char('$') || t[i].toLower() == QLatin1Char('x'))) {
        base = 16;
        ++i;
    }
    const qsizetype first = i;
    int64_t v = 0;
    bool overflow = false;
    for (; i < t.size(); ++i) {
        // QChar::isDigit accepts any Unicode decimal digit, and its digitValue is used. The
        // letters a to f, in either case, count only in base 16; any other character ends the
        // number.
        const int d = t[i].isDigit() ? t[i].digitValue()
                      : base == 16 && t[i].toLower() >= QLatin1Char('a') && t[i].toLower() <= QLatin1Char('f')
                          ? t[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0 || d >= base)
            break;
        v = v * base + d;
        // The magnitude is capped at 2^31, one above INT32_MAX, which also keeps v from
        // overflowing on long digit strings. "-2147483648" therefore fits exactly and is whole
        // with value INT32_MIN. "2147483648" lies above the range, so it clamps to INT32_MAX and
        // is not whole.
        if (v > int64_t(INT32_MAX) + 1) {
            overflow = true;
            v = int64_t(INT32_MAX) + 1;
        }
    }
    Number n;
    const int64_t signedValue = negative ? -v : v;
    n.value = int32_t(std::clamp<int64_t>(signedValue, INT32_MIN, INT32_MAX));
    // Whole needs at least one digit, nothing after the digits (the text was trimmed), no capped
    // magnitude and a value within int32. "12abc" gives 12 and is not whole.
    n.whole = i > first && i == t.size() && !overflow && signedValue >= INT32_MIN && signedValue <= INT32_MAX;
    return n;
}

// The value part of a record: what follows the first "=", or nothing when the line has none.
std::optional<QString> valuePart(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line that starts with "=" is treated like one without any, so "=5" gives no value.
    if (eq <= 0)
        return std::nullopt;
    return line.mid(eq + 1);
}

// "line N ("text")": where a warning points, the line quoted printably and shortened.
QString lineNamed(int number, const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("line %1").arg(number);
    constexpr qsizetype kShown = 60;
    // Texts over 60 characters are cut to 60 and end in "...". printableText makes the quoted
    // bytes showable.
    const QString shown = text->size() > kShown ? text->left(kShown) + QStringLiteral("...") : *text;
    return QStringLiteral("line %1 (\"%2\")").arg(number).arg(printableText(shown.toUtf8()));
}

} // namespace

ScriptState &scriptState(Session &session)
{
    return session.state<ScriptState>();
}

QString invalidDataWarning()
{
    return QStringLiteral("Warning: script data not valid. Please check data.");
}

QString frameZeroWarning()
{
    return QStringLiteral("Warning: FX data not valid. The first dataset must start with Frame 0.");
}

Result<ScriptReading> ReadScript(Session &session, const QString &path)
{
    Result<QByteArray> bytes = readRegularFile(path, kMaxScriptBytes);
    if (!bytes)
        return Status::error(QStringLiteral("%1: the script cannot be read: %2")
                                 .arg(QFileInfo(path).fileName(), bytes.message()));
    QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    // A file ending in a newline would otherwise give an empty last line. With that line removed,
    // "a\nb\n" has two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    // Lines of a file with CRLF endings lose their "\r", so neither values nor quoted text carry
    // it.
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Lookups are 0-based, and one past the end gives nullopt, which the callers turn into "the
    // file ends before" faults.
    const auto line = [&lines](int i) { return i < lines.size() ? std::optional<QString>(lines[i]) : std::nullopt; };

    // ScriptLoading stays true for the whole reading. The Clear guard's destructor resets it on
    // every return path, the early refusal included.
    session.ScriptLoading = true;
    struct Clear
    {
        Session &s;
        ~Clear() { s.ScriptLoading = false; }
    } clear{session};

    ScriptReading reading;
    const auto first = line(0);
    const auto patternPart = first ? valuePart(*first) : std::nullopt;
    // A pattern number that is not a whole number reads as 0, like any other that names no pattern.
    const Number pattern = patternPart ? parseValue(*patternPart) : Number{};
    const int n = pattern.whole ? pattern.value : 0;
    // A missing first line, a first line without "=", a non-number, or a number outside 1..8 all
    // refuse the file before any state or control changes. The script in use stays as it was.
    if (n < 1 || n > 8) {
        reading.refusal = QStringLiteral("%1 names no pattern from 1 to 8")
                              .arg(first ? lineNamed(1, first) : QStringLiteral("the file is empty: line 1"));
        return reading;
    }
    reading.read = true;

    ScriptState &st = scriptState(session);
    session::ControlModel &ui = session.controls;
    // PatternBox takes the 0-based index, so pattern 3 becomes entry 2, and Label2 is given that
    // entry's name.
    ui.setValueSilently(QStringLiteral("PatternBox"), n - 1);
    if (session::Control *label = ui.find(QStringLiteral("Label2")))
        label->caption = session.texts.message(27) + QStringLiteral(": ") +
                         ui.at(QStringLiteral("PatternBox")).items.value(n - 1);
    st.ScriptPattern = uint8_t(n - 1);
    st.path = path;
    st.read = true;

    bool invalid = false;
    QString firstFault; // the first line with invalid data and what is wrong with it
    // Every fault marks the reading invalid, but only the first fault's line and reason are kept
    // for the message.
    const auto fault = [&](int number, const QString &reason) {
        if (!invalid)
            firstFault = QStringLiteral("%1: %2.").arg(lineNamed(number, line(number - 1)), reason);
        invalid = true;
    };
    const auto countLine = line(1);
    const auto countPart = countLine ? valuePart(*countLine) : std::nullopt;
    int count = 0;
    if (!countLine) {
        fault(2, QStringLiteral("the file ends before the number of datasets"));
    } else if (!countPart) {
        fault(2, QStringLiteral("there is no \"=\" before the number of datasets"));
    } else {
        // A count that is not a whole number reads as 0: no datasets.
        const Number c = parseValue(*countPart);
        count = c.whole ? c.value : 0;
        if (!c.whole)
            fault(2, QStringLiteral("\"%1\" is not a whole number, so no datasets are read")
                         .arg(printableText(countPart->trimmed().toUtf8())));
    }
    // A whole but negative count such as "-3" is a fault and reads no datasets.
    if (count < 0) {
        fault(2, QStringLiteral("a number of datasets below 0"));
        count = 0;
    } else if (count > kMaxDatasets) {
        fault(2, QStringLiteral("%1 datasets are more than %2; the first %2 are read")
                     .arg(count)
                     .arg(kMaxDatasets));
        count = kMaxDatasets;
    }

    // The old datasets are cleared only after the pattern was accepted, so a refused file keeps
    // them. Every column is zeroed, so no value of a longer earlier script lingers.
    st.list.clear();
    for (auto &column : st.Keyframes)
        column.fill(0);
    int read = 0;
    for (int j = 0; j < count; ++j) {
        const int number = 3 + j;
        const auto text = line(number - 1);
        if (!text) {
            // Fewer datasets than announced: those there are count.
            fault(number, QStringLiteral("the file ends before dataset %1 of %2").arg(j + 1).arg(count));
            break;
        }
        const auto value = valuePart(*text);
        if (!value)
            fault(number, QStringLiteral("there is no \"=\" before the values"));
        // Six fields end at the next comma, the seventh is the rest of the line.
        QStringList fields;
        QString rest = value.value_or(QString());
        // Missing commas leave the remaining fields empty, and they parse to 0. Only a line with
        // "=" reports this, since a line without one was already faulted. For example, "a,b" gives
        // the fields "a", "b" and five empty ones.
        for (int f = 0; f < 6; ++f) {
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0) {
                if (value)
                    fault(number, QStringLiteral("fewer than seven values"));
                fields << rest;
                rest.clear();
                continue;
            }
            fields << rest.left(comma);
            rest = rest.mid(comma + 1);
        }
        fields << rest;
        for (int column = 0; column < 7; ++column) {
            const Number v = parseValue(fields[column]);
            if (!v.whole && value)
                fault(number, QStringLiteral("\"%1\" is not a whole number")
                                  .arg(printableText(fields[column].trimmed().toUtf8())));
            // A value that is not whole is still stored as its leading digits, so "12abc" is
            // stored as 12.
            st.Keyframes[size_t(column)][size_t(j)] = v.value;
        }
        int32_t &frame = st.Keyframes[0][size_t(j)];
        if (frame < 0 || frame > kMaxFrame) {
            fault(number, QStringLiteral("frame %1 is outside 0 to %2").arg(frame).arg(kMaxFrame));
            // Clamped in place through the reference, so -5 becomes 0 and 95000 becomes kMaxFrame
            // before the next check and the list row use it.
            frame = std::clamp(frame, 0, kMaxFrame);
        }
        // A pair whose frames do not rise is kept in Keyframes and the list, but the interpolation
        // below skips it.
        if (j > 0 && frame <= st.Keyframes[0][size_t(j - 1)])
            fault(number, QStringLiteral("frame %1 does not come after frame %2 of the dataset before")
                              .arg(frame)
                              .arg(st.Keyframes[0][size_t(j - 1)])); // such a pair is not interpolated
        ScriptListItem item;
        item.frame = QString::number(frame);
        // A row shows its six values only while no fault has been met. From the first fault on,
        // each row shows its frame alone.
        if (!invalid)
            for (int p = 1; p <= 6; ++p)
                item.values << QString::number(st.Keyframes[size_t(p)][size_t(j)]);
        st.list.push_back(item);
        read = j + 1;
    }
    // Counts only the datasets actually present, so a file that ends early gives fewer than
    // announced.
    st.DatasetCount = read;

    reading.invalidData = invalid;
    // With no datasets, Keyframes[0][0] was zeroed above, so no frame-0 warning follows.
    reading.notFromFrameZero = st.Keyframes[0][0] != 0;
    if (reading.invalidData)
        session.host->showMessage(MessageType::Warning, invalidDataWarning() + QLatin1Char(' ') + firstFault);
    if (reading.notFromFrameZero)
        session.host->showMessage(
            MessageType::Warning,
            frameZeroWarning() +
                QStringLiteral(" %1 starts at frame %2.").arg(lineNamed(3, line(2))).arg(st.Keyframes[0][0]));

    // The frame of the last dataset read, not the largest frame. Frames that did not rise may lie
    // beyond it.
    st.LastFrame = read > 0 ? st.Keyframes[0][size_t(read - 1)] : 0;
    // One slot per frame 0..LastFrame, all zero first; at most kMaxFrame + 1 slots. Frames before
    // the first key frame and frames within skipped pairs keep 0.
    for (auto &values : st.FrameValues)
        values.assign(size_t(st.LastFrame) + 1, 0);
    for (int j = 0; j + 1 < read; ++j) {
        const int f0 = st.Keyframes[0][size_t(j)], f1 = st.Keyframes[0][size_t(j + 1)];
        // Skipping pairs that do not rise means f0 - f1 below is never 0.
        if (f1 <= f0)
            continue;
        // Capped at LastFrame, so a pair reaching beyond the last dataset's frame writes only
        // inside the vectors.
        for (int k = f0; k <= std::min(f1, st.LastFrame); ++k)
            for (int p = 1; p <= 6; ++p) {
                const double a = st.Keyframes[size_t(p)][size_t(j)], b = st.Keyframes[size_t(p)][size_t(j + 1)];
                // Linear from a at f0 to b at f1, truncated toward zero. With f0 = 0, f1 = 10, a =
                // 0 and b = 100, frame 5 gets 50 and frame 10 gets exactly 100. A frame shared by
                // two pairs is written by both with the same value.
                st.FrameValues[size_t(p - 1)][size_t(k)] = int32_t(std::trunc((k - f0) * (a - b) / (f0 - f1) + a));
            }
    }
    return reading;
}

} // namespace tg::video
