// The pendulum settings block (settings and project files) and the colour presets file.

#include "pendulum/Pendulum.h"
#include "raster/Numbers.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QFileInfo>

namespace tg::pendulum {

using session::ControlModel;
using session::Session;
using session::SettingsFile;

namespace {

// How a block entry is stored in the file and pushed into its control. FloatAsInt is written
// through writeFloat but read back with readInt, so that control is restored through an integer
// read. Float uses float calls both ways. Int, Bool and Colour use integer or boolean calls both
// ways.
enum class Kind {
    FloatAsInt, ///< written as a floating-point text, read as an integer
    Float,      ///< written and read as a floating-point value
    Int,
    Bool,
    // Worked example: HSVBox1's 0x29CE3E has red 0x29, green 0xCE and blue 0x3E. It is stored as
    // 41 + 256 × 206 + 65536 × 62 = 4116009, the FirstColor fallback below.
    Colour, ///< an integer colour red + 256 green + 65536 blue
};

// One key of the block: its file section and key, its kind, the value used when the key is
// missing, and the name of the control it reads from and writes to. For integer kinds the fallback
// is truncated to int; for Bool it counts as true when non-zero.
struct Entry
{
    const char *section;
    const char *key;
    Kind kind;
    double fallback;
    const char *control;
};

// In the order the block is written and read.
// clang-format off
const Entry kBlock[] = {
    {"Pendulum1", "Amplitude", Kind::FloatAsInt, 100, "Ampl1"},
    {"Pendulum1", "Frequency", Kind::FloatAsInt, 2,   "Freq1"},
    {"Pendulum1", "Phase",     Kind::FloatAsInt, 0,   "Phas1"},
    {"Pendulum1", "Damping",   Kind::FloatAsInt, 10,  "Damp1"},
    {"Pendulum2", "Amplitude", Kind::FloatAsInt, 100, "Ampl2"},
    {"Pendulum2", "Frequency", Kind::FloatAsInt, 3,   "Freq2"},
    {"Pendulum2", "Phase",     Kind::FloatAsInt, 5,   "Phas2"},
    {"Pendulum2", "Damping",   Kind::FloatAsInt, 20,  "Damp2"},
    {"Pendulum3", "Amplitude", Kind::FloatAsInt, 50,  "Ampl3"},
    {"Pendulum3", "Frequency", Kind::FloatAsInt, 5,   "Freq3"},
    {"Pendulum3", "Phase",     Kind::FloatAsInt, 5,   "Phas3"},
    {"Pendulum3", "Damping",   Kind::FloatAsInt, 2,   "Damp3"},
    {"Pendulum4", "Amplitude", Kind::FloatAsInt, 50,  "Ampl4"},
    {"Pendulum4", "Frequency", Kind::FloatAsInt, 5,   "Freq4"},
    {"Pendulum4", "Phase",     Kind::FloatAsInt, 5,   "Phas4"},
    {"Pendulum4", "Damping",   Kind::FloatAsInt, 2,   "Damp4"},
    {"P-Settings", "AntiAlias",     Kind::Bool,       1,        "CBAlias"},
    {"P-Settings", "Line",          Kind::Bool,       0,        "RB1"},
    {"P-Settings", "Bezier",        Kind::Bool,       1,        "RB2"},
    {"P-Settings", "Multi",         Kind::Bool,       0,        "RB3"},
    {"P-Settings", "StartOffset",   Kind::Float,      0,        "Offset"},
    {"P-Settings", "Amount",        Kind::FloatAsInt, 1000,     "Amount"},
    {"P-Settings", "PenThickness",  Kind::FloatAsInt, 2,        "PenThick"},
    {"P-Settings", "BackColor",     Kind::Colour,     16777215, "ColCanv"},
    {"P-Settings", "LineColor",     Kind::Colour,     4737096,  "ColPen"},
    {"P-Settings", "FirstColor",    Kind::Colour,     4116009,  "HSVBox1"},
    {"P-Settings", "SecondColor",   Kind::Colour,     13510982, "HSVBox2"},
    {"P-Settings", "SyncPendules",  Kind::Bool,       0,        "Sync1"},
    {"P-Settings", "SyncPaper",     Kind::Bool,       0,        "Sync2"},
    {"P-Settings", "ApplyPenduleA", Kind::Bool,       1,        "CB1"},
    {"P-Settings", "ApplyPenduleB", Kind::Bool,       1,        "CB2"},
    {"P-Settings", "ApplyPaperA",   Kind::Bool,       1,        "CB3"},
    {"P-Settings", "ApplyPaperB",   Kind::Bool,       1,        "CB4"},
    {"P-Settings", "Interpolate",   Kind::Bool,       0,        "CBInterPol"},
    {"P-Settings", "FixBoundary",   Kind::Bool,       0,        "CBBound"},
    {"P-Settings", "Density",       Kind::Int,        20,       "HarmDensBar"},
    {"P-Settings", "Accuracy",      Kind::FloatAsInt, 6,        "Enlargement"},
    {"Angles", "PendulesAngle",     Kind::FloatAsInt, 0,        "Angl1"},
    {"Angles", "PaperAngle",        Kind::FloatAsInt, 0,        "Angl2"},
    {"Angles", "PaperRotation",     Kind::FloatAsInt, 0,        "Angl5"},
    {"Panto", "InnerDiskA",         Kind::Bool,       0,        "CBInnerA"},
    {"Panto", "InnerDiskB",         Kind::Bool,       0,        "CBInnerB"},
    {"Panto", "DistDistance",       Kind::FloatAsInt, 50,       "DiskDist"},
    {"Panto", "PintoOffset",        Kind::FloatAsInt, 10,       "OffBar"},
    {"Panto", "PintoLength",        Kind::FloatAsInt, 150,      "PentaLen"},
    {"Panto", "Radius1",            Kind::FloatAsInt, 40,       "Radius1"},
    {"Panto", "Radius2",            Kind::FloatAsInt, 40,       "Radius2"},
    {"Panto", "Radius3",            Kind::FloatAsInt, 100,      "Radius3"},
    {"Panto", "Radius4",            Kind::FloatAsInt, 100,      "Radius4"},
    {"Panto", "Speed1",             Kind::FloatAsInt, 10,       "Speed1"},
    {"Panto", "Speed3",             Kind::FloatAsInt, 0,        "Speed3"},
    {"P-Settings", "MultiColor",    Kind::Int,        0,        "MultiColorBox"},
    {"P-Settings", "PresetColor",   Kind::Int,        0,        "PresetBox"},
};
// clang-format on

constexpr int kColourPresets = 51;
// Section numbers scanned on load: Color_00 to Color_50 and Preset_00 to Preset_20. Sections
// numbered beyond these are never read. defaultPresetsText writes 7 colour sections and all 21
// preset sections.
constexpr int kPintoPresets = 21;

QString s(const char *text)
{
    // Every table literal here is ASCII, and Latin-1 maps each byte to one character, so names
    // pass through unchanged.
    return QString::fromLatin1(text);
}

QString colourSection(int n)
{
    // Pads to at least two digits: 3 gives Color_03 and 50 gives Color_50. The width is a minimum,
    // so a three-digit number would not be cut.
    return QStringLiteral("Color_%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString presetSection(int n)
{
    return QStringLiteral("Preset_%1").arg(n, 2, 10, QLatin1Char('0'));
}

bool presetsFileExists(const PendulumState &st)
{
    // An empty path is refused before the file system is touched. A directory at the path also
    // counts as missing, because isFile is false for it.
    return !st.presetsPath.isEmpty() && QFileInfo(st.presetsPath).isFile();
}

// Reads the presets file; false (with a message when it cannot be read) when there is none to use.
bool readPresets(Session &session, SettingsFile &file)
{
    const PendulumState &st = state(session);
    // Having no presets file is not an error. Callers just keep their current state, and no
    // message is shown.
    if (!presetsFileExists(st))
        return false;
    if (const Status loaded = file.load(st.presetsPath); !loaded) {
        // A file that exists but fails to load is reported with the loader's own message, and the
        // caller then gives up as if there were no file.
        session.host->showMessage(session::MessageType::Error, loaded.message());
        return false;
    }
    return true;
}

} // namespace

void SavePendulumSettings(Session &session, SettingsFile &file)
{
    // Nothing is written until FormReady is set; until then the file keeps whatever values it
    // already had.
    if (!session.FormReady)
        return;
    const ControlModel &ui = session.controls;
    for (const Entry &e : kBlock) {
        const QString section = s(e.section), key = s(e.key), control = s(e.control);
        switch (e.kind) {
        case Kind::FloatAsInt:
        case Kind::Float:
            // Both float kinds write the control's full value; they differ only in how they are
            // read back.
            file.writeFloat(section, key, ui.value(control));
            break;
        case Kind::Int:
            file.writeInt(section, key, ui.intValue(control));
            break;
        case Kind::Bool:
            file.writeBool(section, key, ui.checked(control));
            break;
        case Kind::Colour:
            // Controls hold $RRGGBB, while the file holds red + 256 green + 65536 blue. For
            // example, HSVBox2's 0x4629CE is stored as 13510982.
            file.writeInt(section, key, colourToStored(raster::Rgb::fromHex(uint32_t(ui.intValue(control)))));
            break;
        }
    }
}

void LoadPendulumSettings(Session &session, const SettingsFile &file)
{
    PendulumState &st = state(session);
    // The previous flag is restored at the end rather than cleared, so a caller that had already
    // suppressed redraws stays suppressed.
    const bool before = st.SuppressRedraw;
    st.SuppressRedraw = true;
    ControlModel &ui = session.controls;
    // Both start at 0 but are always overwritten, since kBlock holds one Colour entry for each
    // picker.
    double first = 0, second = 0;
    for (const Entry &e : kBlock) {
        const QString section = s(e.section), key = s(e.key), control = s(e.control);
        switch (e.kind) {
        case Kind::FloatAsInt:
        case Kind::Int:
            ui.setValue(control, file.readInt(section, key, int(e.fallback)));
            break;
        case Kind::Float:
            ui.setValue(control, file.readFloat(section, key, e.fallback));
            break;
        case Kind::Bool:
            // Bool controls take 1 or 0.
            ui.setValue(control, file.readBool(section, key, e.fallback != 0) ? 1 : 0);
            break;
        case Kind::Colour: {
            // Converts back to $RRGGBB: a stored 4116009 gives 0x29CE3E, the same value HSVBox1
            // starts with in the control table.
            const double hex = colourFromStored(file.readInt(section, key, int(e.fallback))).toHex();
            // The colour pickers take their colours after the rest of the block.
            if (control == QLatin1String("HSVBox1"))
                first = hex;
            else if (control == QLatin1String("HSVBox2"))
                second = hex;
            else
                ui.setValueSilently(control, hex);
            break;
        }
        }
    }
    // The pickers are set last and silently, after RB1 to RB3 and MultiColorBox already hold their
    // loaded values.
    ui.setValueSilently(s("HSVBox1"), first);
    ui.setValueSilently(s("HSVBox2"), second);
    // Both label sets are refreshed once, after every value is in place.
    UpdateHarmLabels(session);
    UpdatePintoLabels(session);
    st.SuppressRedraw = before;
}

// Rebuilds the colour preset list and the pintograph presets from the presets file. With no usable
// file, both stay as they were and redraws are never suppressed.
void LoadPendulumPresets(Session &session)
{
    PendulumState &st = state(session);
    SettingsFile file;
    if (!readPresets(session, file))
        return;
    const bool before = st.SuppressRedraw;
    st.SuppressRedraw = true;
    ControlModel &ui = session.controls;
    session::Control &box = ui.at(s("PresetBox"));
    // Items are appended in section order, and missing numbers are skipped. With only Color_00,
    // Color_01 and Color_05 present, the box holds three items at indices 0 to 2. A section
    // without a Name key shows as "-".
    box.items.clear();
    for (int i = 0; i < kColourPresets; ++i)
        if (file.hasSection(colourSection(i)))
            box.items.append(file.readText(colourSection(i), s("Name"), s("-")));
    // An empty list gives the range -1 to -1, which matches the -1 initial value the control table
    // gives PresetBox.
    box.minimum = box.items.isEmpty() ? -1 : 0;
    box.maximum = box.items.size() - 1;
    // All slots are reset first, so a slot whose section is missing holds the default value rather
    // than an older entry.
    st.PintoPresets = {};
    for (int i = 0; i < kPintoPresets; ++i) {
        const QString section = presetSection(i);
        if (!file.hasSection(section))
            continue;
        st.PintoPresets[size_t(i)] = {file.readInt(section, s("Speed"), 0),
                                      file.readInt(section, s("Offset"), 0),
                                      file.readInt(section, s("Rotation"), 0)};
        session::Control &preset = ui.at(s("PantPresetBox"));
        // The spin edit's maximum is only ever raised, to the highest section number found. It
        // starts at 0 in the control table, so with the 21 default presets it ends at 20.
        preset.maximum = std::max(preset.maximum, double(i));
    }
    // The first item is selected while redraws are still suppressed.
    ui.setItemIndex(s("PresetBox"), 0);
    st.SuppressRedraw = before;
}

// Applies the pen and paper colours of the preset chosen in PresetBox, using its item index as the
// section number. Missing keys fall back to 0x484848 on white, the pair of the first default
// preset. The figure is then drawn once.
void SetPresetColor(Session &session)
{
    SettingsFile file;
    if (!readPresets(session, file))
        return;
    const QString section = colourSection(session.controls.intValue(s("PresetBox")));
    ControlModel &ui = session.controls;
    // Both colours are set silently, so the single explicit redraw below is the only one.
    ui.setValueSilently(s("ColPen"), colourFromStored(file.readInt(section, s("Pen"), 4737096)).toHex());
    ui.setValueSilently(s("ColCanv"), colourFromStored(file.readInt(section, s("Canvas"), 16777215)).toHex());
    RedrawPendulumFigure(session);
}

// Stores the current pen and paper colours under a typed name as a new Color_NN section. The name
// is added to PresetBox only after the file has been saved.
void SaveNewPreset(Session &session)
{
    const auto entered = session.host->askText(s("New color name"), s("Name"));
    SettingsFile file;
    // The name is asked for first. Cancelling, or having no presets file, leaves the file and the
    // box unchanged.
    if (!entered || !readPresets(session, file))
        return;
    ControlModel &ui = session.controls;
    session::Control &box = ui.at(s("PresetBox"));
    // The new section is numbered by the current item count: with 7 items it becomes Color_07.
    const QString section = colourSection(int(box.items.size()));
    // A false result from writeText ends the call before Pen and Canvas are written and before
    // anything is saved.
    if (!file.writeText(section, s("Name"), *entered)) {
        session.host->showMessage(session::MessageType::Error,
                                  QStringLiteral("A preset name must fit on one line."));
        return;
    }
    file.writeInt(section, s("Pen"),
                  colourToStored(raster::Rgb::fromHex(uint32_t(ui.intValue(s("ColPen"))))));
    file.writeInt(section, s("Canvas"),
                  colourToStored(raster::Rgb::fromHex(uint32_t(ui.intValue(s("ColCanv"))))));
    // On a failed save the box is not extended, so the list never gains a name that was not saved
    // to the file.
    if (const Status saved = file.save(); !saved) {
        session.host->showMessage(session::MessageType::Error, saved.message());
        return;
    }
    box.items.append(*entered);
    // The list now holds at least one item, so its range starts at 0 instead of -1.
    box.minimum = 0;
    box.maximum = box.items.size() - 1;
}

// Builds the text of a fresh presets file in memory: 7 colour pairs as Color_00 to Color_06 and 21
// pintograph presets as Preset_00 to Preset_20. They use the same keys that the loaders read.
QByteArray defaultPresetsText()
{
    struct Colour
    {
        const char *name;
        uint32_t pen, paper; // $RRGGBB
    };
    // Pen and paper pairs of our own choosing; the first is what a fresh start draws with.
    const Colour colours[] = {
        {"Graphite on white", 0x484848, 0xFFFFFF}, {"Ink on cream", 0x1B2A49, 0xF6F0DC},
        {"Chalk on slate", 0xF2F2F2, 0x2F3A40},    {"Gold on night", 0xE0B040, 0x101828},
        {"Red on paper", 0xB02020, 0xFFFDF5},      {"Green on black", 0x40E070, 0x000000},
        {"Blueprint", 0xFFFFFF, 0x1E4C8C},
    };
    // Disk speed, offset and paper turn of pantograph figures that look well.
    const int presets[][3] = {
        {10, 10, 0}, {10, 10, 20}, {6, 50, 12},  {24, 2, 40},  {3, 25, 0},   {15, 20, 90}, {40, 5, 6},
        {72, 1, 30}, {9, 12, 60},  {36, 50, 10}, {5, 100, 45}, {18, 33, 18}, {60, 3, 120}, {12, 75, 24},
        {90, 10, 8}, {2, 40, 180}, {30, 17, 54}, {45, 8, 100}, {8, 62, 36},  {20, 25, 72}, {125, 4, 15},
    };
    SettingsFile file;
    for (int i = 0; i < int(std::size(colours)); ++i) {
        const QString section = colourSection(i);
        file.writeText(section, s("Name"), s(colours[i].name));
        file.writeInt(section, s("Pen"), colourToStored(raster::Rgb::fromHex(colours[i].pen)));
        // Colours go through the same conversion as the settings block, so 0x484848 is stored as
        // 4737096.
        file.writeInt(section, s("Canvas"), colourToStored(raster::Rgb::fromHex(colours[i].paper)));
    }
    for (int i = 0; i < int(std::size(presets)); ++i) {
        const QString section = presetSection(i);
        // Each row holds speed, offset and rotation in that order, matching the Speed, Offset and
        // Rotation keys LoadPendulumPresets reads.
        file.writeInt(section, s("Speed"), presets[i][0]);
        file.writeInt(section, s("Offset"), presets[i][1]);
        file.writeInt(section, s("Rotation"), presets[i][2]);
    }
    // Only the serialised text is returned; nothing is written to disk here.
    return file.toData();
}

} // namespace tg::pendulum
