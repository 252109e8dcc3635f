#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tg::session {
class ControlModel;
}

namespace tg::session {
class SettingsFile;
}

namespace tg::persistence {

using session::SettingsFile;

/// The language list holds at most this many entries.
inline constexpr int kMaxLanguages = 10;

/**
 * The settings the window applies at start-up and writes back at exit, each
 * with the default a missing or unreadable key gives.
 */
struct StoredSettings
{
    QString glassFxFile;                            ///< [Directories] GlassFX File: the glass texture picture
    int codec = 0;                                  ///< [Settings] Codec: item of the compressor box
    int updateInterval = 0;                         ///< [Settings] UpdateInterval: 0 off, 1 weekly, 2 monthly
    int penWidth = 1;                               ///< [Settings] Pen width: grid line width
    QString updated = QStringLiteral("01-01-2014"); ///< [Settings] Updated: last update check, dd-mm-yyyy
    int skin = 2;                   ///< [Settings] Skin: built-in skin; negative: the file SkinFile
    QString skinFile;               ///< [Settings] SkinFile
    bool loadPictureAtStart = true; ///< [Settings] LoadPictureAtStart: "Load picture at start"
    bool showDir = true;            ///< [Project] ShowDir: " Open folder after save"
    /// [Languages] 1 .. Number of languages; a name that could leave the languages folder reads as empty.
    QStringList languages{QStringLiteral("English")};
    int currentLanguage = 1; ///< [Languages] Current language, 1-based

    /// Days between update checks: 0, 7 or 30.
    int updateIntervalDays() const;
    /// The Updated date (always valid: an unreadable text reads as the default).
    QDate updatedDate() const;
};

/**
 * Reads the settings; the file is not changed. A missing key or a value that
 * does not parse gives the default of StoredSettings; so does an
 * UpdateInterval outside 0..2 and a negative Codec. An Updated text that is
 * not a date reads as the default date, which makes the automatic update due.
 *
 * Languages: without a readable, non-negative Number of languages the list
 * is English alone; a larger number than kMaxLanguages reads as
 * kMaxLanguages. A current language outside the list reads as 1.
 */
StoredSettings readStoredSettings(const SettingsFile &file);

/**
 * The one key a start writes: [Settings] Updated with the default date, only
 * when the key is missing (a text that is there stays, readable or not).
 * Returns true when it wrote.
 */
bool addMissingUpdateDate(SettingsFile &file);

/// True when a language name stays inside the languages folder: no separator, no "..".
bool isSafeLanguageName(const QString &name);
/// languages + "/" + name + ".lan"; empty for an empty or unsafe name.
QString languageFilePath(const QString &languagesFolder, const QString &name);

/// One of the six slots of the geometry generator: shape item, length and intensity positions.
struct GeometrySlot
{
    int shape = 0;
    int length = 0;
    int intensity = 0;
};

/// What the window writes to [Geometry] at exit.
struct GeometryChoice
{
    std::array<GeometrySlot, 6> values{}; ///< Value1 .. Value6
    int fill = 0;                         ///< item of GeomBox
    int density = 0;                      ///< position of DensBar
};

/// The three numbers of a slot, each with at least two digits: shape 3, length 10, intensity 7 give "031007".
QString geometryValueText(const GeometrySlot &slot);

/// Writes [Geometry] Value1 .. Value6, Fill and Density. Active1 .. Active6 are left as they are.
void writeGeometryChoice(SettingsFile &file, const GeometryChoice &choice);

/**
 * The geometry generator's choice as its controls hold it (PatBox1..6,
 * LenBar1..6, IntBar1..6, GeomBox, DensBar); nullopt while the model has not
 * got them all, so [Geometry] is then left as the file has it.
 */
std::optional<GeometryChoice> geometryChoiceOf(const session::ControlModel &controls);

/// What the program writes when it closes, each from the state in use then.
struct ShutdownSettings
{
    bool loadPictureAtStart = true; ///< CBAutoLoad
    bool showDir = true;            ///< CBFolder
    int currentLanguage = 1;        ///< the active language, 1-based
    int codec = 0;                  ///< the compressor in use
    int skin = 2;                   ///< the skin in use; -1 for a skin file
    int penWidth = 1;               ///< LineSpin
    std::optional<GeometryChoice> geometry;
};

/**
 * Writes the keys a close writes and no other: [Settings] LoadPictureAtStart,
 * Codec, Skin and Pen width (as a floating-point value), [Project] ShowDir,
 * [Languages] Current language and, when given, [Geometry]. The language
 * list, the update keys, SkinFile and GlassFX File are never written here.
 * Does not save.
 */
void writeShutdownSettings(SettingsFile &file, const ShutdownSettings &settings);

} // namespace tg::persistence
