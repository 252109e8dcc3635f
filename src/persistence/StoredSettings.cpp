/*
 * Maps the settings file's keys to StoredSettings and back, checking ranges and applying defaults
 * on reading, and writing only the keys a close needs. readStoredSettings starts from a default
 * StoredSettings and replaces each field whose key reads and passes its check. The write functions
 * change keys in the SettingsFile in memory and leave saving to the caller. geometryChoiceOf
 * gathers the geometry from the generator's controls, and it is written as one text per slot plus
 * Fill and Density.
 */
#include "persistence/StoredSettings.h"

#include "session/SettingsFile.h"
#include "session/Controls.h"

#include <algorithm>

namespace tg::persistence {

namespace {

const QString kDirectories = QStringLiteral("Directories");
const QString kSettings = QStringLiteral("Settings");
const QString kProject = QStringLiteral("Project");
const QString kLanguages = QStringLiteral("Languages");
const QString kGeometry = QStringLiteral("Geometry");
const QString kLanguageCount = QStringLiteral("Number of languages");
const QString kCurrentLanguage = QStringLiteral("Current language");
// Day, month and four-digit year with dashes: the form of the Updated key, used both to check it
// on reading and to parse it.
const QString kDateFormat = QStringLiteral("dd-MM-yyyy");

} // namespace

// UpdateInterval 0, 1 and 2 give 0, 7 and 30 days; any other value gives 0.
int StoredSettings::updateIntervalDays() const
{
    static constexpr int kDays[] = {0, 7, 30};
    return updateInterval >= 0 && updateInterval <= 2 ? kDays[updateInterval] : 0;
}

// The fallback is the same day as the default Updated text, so an unreadable text and a missing
// one act alike.
QDate StoredSettings::updatedDate() const
{
    const QDate date = QDate::fromString(updated, kDateFormat);
    return date.isValid() ? date : QDate(2014, 1, 1);
}

// Refuses only "/", "\\" and "..": "Deutsch" passes, while "../x" and "a/b" do not.
bool isSafeLanguageName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String(".."));
}

QString languageFilePath(const QString &languagesFolder, const QString &name)
{
    // An empty path tells the caller there is no file to open.
    if (name.isEmpty() || !isSafeLanguageName(name))
        return QString();
    return languagesFolder + QLatin1Char('/') + name + QStringLiteral(".lan");
}

StoredSettings readStoredSettings(const SettingsFile &file)
{
    StoredSettings s;
    s.glassFxFile = file.readText(kDirectories, QStringLiteral("GlassFX File"));

    // Only negative codec values are replaced; there is no upper bound here.
    s.codec = file.readInt(kSettings, QStringLiteral("Codec"), 0);
    if (s.codec < 0)
        s.codec = 0;
    s.updateInterval = file.readInt(kSettings, QStringLiteral("UpdateInterval"), 0);
    if (s.updateInterval < 0 || s.updateInterval > 2)
        s.updateInterval = 0;
    s.penWidth = file.readInt(kSettings, QStringLiteral("Pen width"), 1);

    // An invalid date leaves the default text in place, so updatedDate and the stored text agree.
    const QString updated = file.readText(kSettings, QStringLiteral("Updated"));
    if (QDate::fromString(updated, kDateFormat).isValid())
        s.updated = updated;

    s.skin = file.readInt(kSettings, QStringLiteral("Skin"), 2);
    s.skinFile = file.readText(kSettings, QStringLiteral("SkinFile"));
    s.loadPictureAtStart = file.readBool(kSettings, QStringLiteral("LoadPictureAtStart"), true);
    s.showDir = file.readBool(kProject, QStringLiteral("ShowDir"), true);

    // A count of -1 marks a missing or unreadable key, and the default list is then kept. A count
    // of 0 empties the list.
    const int count = file.readInt(kLanguages, kLanguageCount, -1);
    if (count >= 0) {
        s.languages.clear();
        // Key k holds the k-th name, so with Number of languages 15 only keys 1 to 10 are read. A
        // missing key or an unsafe name keeps its place as an empty entry, so the 1-based indices
        // still match.
        for (int k = 1; k <= std::min(count, kMaxLanguages); ++k) {
            const QString name = file.readText(kLanguages, QString::number(k));
            s.languages.append(isSafeLanguageName(name) ? name : QString());
        }
    }
    // Checked after the list is built, because the bound is the list's size: with three languages,
    // 4 reads as 1.
    s.currentLanguage = file.readInt(kLanguages, kCurrentLanguage, 1);
    if (s.currentLanguage < 1 || s.currentLanguage > s.languages.size())
        s.currentLanguage = 1;
    return s;
}

bool addMissingUpdateDate(SettingsFile &file)
{
    // An existing text is kept even when it is not a date.
    if (file.hasKey(kSettings, QStringLiteral("Updated")))
        return false;
    file.writeText(kSettings, QStringLiteral("Updated"), StoredSettings().updated);
    return true;
}

QString geometryValueText(const GeometrySlot &slot)
{
    // Width 2 and precision 2 pad each number with zeros to two digits but let larger numbers
    // widen: shape 12, length 0 and intensity 105 give "1200105".
    return QString::asprintf("%2.2d%2.2d%2.2d", slot.shape, slot.length, slot.intensity);
}

void writeGeometryChoice(SettingsFile &file, const GeometryChoice &choice)
{
    // Keys are 1-based: values[0] goes to Value1.
    for (int k = 0; k < int(choice.values.size()); ++k)
        file.writeText(kGeometry, QStringLiteral("Value%1").arg(k + 1), geometryValueText(choice.values[k]));
    file.writeInt(kGeometry, QStringLiteral("Fill"), choice.fill);
    file.writeInt(kGeometry, QStringLiteral("Density"), choice.density);
}

std::optional<GeometryChoice> geometryChoiceOf(const session::ControlModel &controls)
{
    // Looks a control up by name and yields its integer value, or nullopt when the model has no
    // such control.
    const auto value = [&controls](const QString &name) -> std::optional<int> {
        const session::Control *control = controls.find(name);
        return control ? std::optional<int>(control->intValue()) : std::nullopt;
    };
    GeometryChoice choice;
    for (int k = 0; k < int(choice.values.size()); ++k) {
        const QString n = QString::number(k + 1);
        const std::optional<int> shape = value(QStringLiteral("PatBox") + n);
        const std::optional<int> length = value(QStringLiteral("LenBar") + n);
        const std::optional<int> intensity = value(QStringLiteral("IntBar") + n);
        // One missing control ends the gathering, so a partial choice is never written.
        if (!shape || !length || !intensity)
            return std::nullopt;
        choice.values[k] = {*shape, *length, *intensity};
    }
    const std::optional<int> fill = value(QStringLiteral("GeomBox"));
    const std::optional<int> density = value(QStringLiteral("DensBar"));
    if (!fill || !density)
        return std::nullopt;
    choice.fill = *fill;
    choice.density = *density;
    return choice;
}

void writeShutdownSettings(SettingsFile &file, const ShutdownSettings &s)
{
    file.writeBool(kSettings, QStringLiteral("LoadPictureAtStart"), s.loadPictureAtStart);
    file.writeBool(kProject, QStringLiteral("ShowDir"), s.showDir);
    file.writeInt(kLanguages, kCurrentLanguage, s.currentLanguage);
    file.writeInt(kSettings, QStringLiteral("Codec"), s.codec);
    file.writeInt(kSettings, QStringLiteral("Skin"), s.skin);
    // Without a geometry choice, the [Geometry] section keeps what it has.
    if (s.geometry)
        writeGeometryChoice(file, *s.geometry);
    // The grid line width has always been stored as a floating-point value.
    file.writeFloat(kSettings, QStringLiteral("Pen width"), s.penWidth);
}

} // namespace tg::persistence
