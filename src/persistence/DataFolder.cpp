/*
 * Creates the program's folders on first start and fills only newly made subfolders with sample
 * pictures and texts. The settings file and colour presets are written only when missing, so
 * existing user files stay. The temporary folder is made on its own, and subfolders only when the
 * data folder exists or can be made. Failures do not stop the run: each becomes a line of one
 * combined error, and success means no line was recorded.
 */
#include "persistence/DataFolder.h"

#include "persistence/Folders.h"
#include "persistence/Languages.h"
#include "persistence/SampleContent.h"
#include "pendulum/Pendulum.h"
#include "raster/AtomicFile.h"
#include "session/SettingsFile.h"
#include "raster/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <vector>

namespace tg::persistence {

namespace {

// Writes the samples into a folder that was just made; a file already there stays.
void writeSamples(const QString &folder, const std::vector<SampleFile> &samples, QStringList &problems)
{
    for (const SampleFile &sample : samples) {
        const QString path = QDir(folder).filePath(sample.name);
        if (QFileInfo::exists(path))
            continue;
        if (const Status written = raster::writePictureFile(path, sample.picture); !written)
            problems.append(written.message());
    }
}

// Builds settings for a path that does not exist yet, adds the first language list for the locale
// and saves.
Status initialSettings(const QString &path, const QString &languages, const QLocale &locale)
{
    session::SettingsFile settings;
    // The file does not exist: load() only remembers the path.
    if (const Status loaded = settings.load(path); !loaded)
        return loaded;
    writeFirstLanguageList(settings, languages, locale);
    return settings.save();
}

} // namespace

Status prepareDataFolder(const Folders &folders, const QLocale &locale)
{
    QStringList problems;
    const auto makeFolder = [&problems](const QString &path) {
        // Counts as success only when a directory is there afterwards; each failure adds a problem
        // line.
        if (QDir().mkpath(path) && QFileInfo(path).isDir())
            return true;
        problems.append(QStringLiteral("%1: cannot create the folder").arg(path));
        return false;
    };

    if (!QFileInfo(folders.temporary).isDir())
        makeFolder(folders.temporary);
    // The pictures folder is not made here: each writer into it makes it when it saves something there.

    if (QFileInfo(folders.data).isDir() || makeFolder(folders.data)) {
        // Each entry pairs a folder path with optional producers of sample pictures or texts; a
        // null producer writes nothing.
        struct Subfolder
        {
            const QString &path;
            std::vector<SampleFile> (*samples)();
            std::vector<SampleText> (*texts)();
        };
        const Subfolder subfolders[] = {
            {folders.video, nullptr, nullptr},           {folders.masks, sampleMasks, nullptr},
            {folders.sources, nullptr, nullptr},         {folders.projects, nullptr, nullptr},
            {folders.patterns, samplePatterns, nullptr}, {folders.geometries, nullptr, nullptr},
            {folders.scripts, nullptr, sampleScripts},   {folders.pendulums, nullptr, nullptr},
            {folders.skins, nullptr, nullptr},           {folders.languages, nullptr, sampleLanguages},
        };
        for (const Subfolder &sub : subfolders) {
            // An existing subfolder is left untouched, samples included; one that cannot be made
            // is reported and skipped.
            if (QFileInfo(sub.path).isDir() || !makeFolder(sub.path))
                continue;
            if (sub.samples)
                writeSamples(sub.path, sub.samples(), problems);
            if (sub.texts)
                for (const SampleText &text : sub.texts()) {
                    const QString path = QDir(sub.path).filePath(text.name);
                    // Each text is written atomically, and a failure is prefixed with its path.
                    if (const Status written = writeFileAtomically(path, text.text); !written)
                        problems.append(QStringLiteral("%1: %2").arg(path, written.message()));
                }
        }
        const QString ini = settingsPath(folders);
        // Existing settings are never overwritten.
        if (!QFileInfo::exists(ini))
            if (const Status written = initialSettings(ini, folders.languages, locale); !written)
                problems.append(written.message());
        // The pen and paper colours and pantograph settings the pendulum panel offers.
        const QString presets = QDir(folders.data).filePath(QStringLiteral("ColorPresets.dat"));
        if (!QFileInfo::exists(presets))
            if (const Status written = writeFileAtomically(presets, pendulum::defaultPresetsText()); !written)
                problems.append(QStringLiteral("%1: %2").arg(presets, written.message()));
    }

    if (problems.isEmpty())
        return Status::ok();
    return Status::error(problems.join(QLatin1Char('\n')));
}

} // namespace tg::persistence
