/*
 * Keeps the recent-picture list in memory and mirrors it into [Files] Picture1 .. Picture10. load
 * rebuilds the list from the file, dropping dead and repeated keys, and remembers the settings
 * file. openNew and choose reorder the list and then call writeKeys, which writes only the keys
 * whose text differs and saves only when something changed. Before load no key is written.
 */
#include "persistence/PictureHistory.h"

#include "session/SettingsFile.h"

#include <QFileInfo>

namespace tg::persistence {

namespace {

const QString kFiles = QStringLiteral("Files");

QString keyOf(int n)
{
    return QStringLiteral("Picture%1").arg(n);
}

} // namespace

Status PictureHistory::load(SettingsFile &settings)
{
    m_settings = &settings;
    m_entries.clear();
    m_current = 0;
    // Without the section the list stays empty and nothing is saved.
    if (!settings.hasSection(kFiles))
        return Status::ok();
    bool deleted = false;
    // All ten keys are read even past gaps: with Picture1's file gone and Picture2's there,
    // Picture2 becomes entry 1, key Picture1 is deleted, and key Picture2 stays until rewritten.
    for (int j = 1; j <= kMaxEntries; ++j) {
        const QString path = settings.readText(kFiles, keyOf(j));
        // A key left behind by an earlier move to the top can repeat an entry; it is stale.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !m_entries.contains(path)) {
            m_entries.append(path);
        } else if (settings.hasKey(kFiles, keyOf(j))) {
            settings.deleteKey(kFiles, keyOf(j));
            deleted = true;
        }
    }
    if (!m_entries.isEmpty())
        m_current = 1;
    // The file is saved only when a key was deleted.
    return deleted ? settings.save() : Status::ok();
}

QString PictureHistory::path(int n) const
{
    return n >= 1 && n <= count() ? m_entries[n - 1] : QString();
}

int PictureHistory::find(const QString &path) const
{
    const qsizetype i = m_entries.indexOf(path); // exact text: a path differing in case is another picture
    return i < 0 ? 0 : int(i) + 1;
}

Status PictureHistory::openNew(const QString &path)
{
    // A path already listed stays where it is; choose moves it.
    if (path.isEmpty() || find(path) > 0)
        return Status::ok();
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return Status::error(
            QStringLiteral("%1: a name with a line break cannot be kept in the picture history").arg(path));
    m_entries.prepend(path);
    // The current entry moves down with its picture. With ten entries and current 10, it becomes
    // 11, then 0 when the oldest is dropped.
    if (m_current > 0)
        ++m_current;
    if (count() > kMaxEntries) {
        m_entries.removeLast();
        // The picture shown was the oldest one: no item is checked until the new one is loaded.
        if (m_current > kMaxEntries)
            m_current = 0;
    }
    // Every entry shifted by one, so every key up to count may differ.
    return writeKeys(count());
}

Status PictureHistory::choose(int n)
{
    if (n < 1 || n > count())
        return Status::error(QStringLiteral("The picture history has no entry %1.").arg(n));
    if (count() > 1)
        m_entries.move(n - 1, 0);
    m_current = 1;
    return count() > 1 ? writeKeys(n) : Status::ok();
}

QStringList PictureHistory::menuCaptions() const
{
    QStringList captions;
    for (int n = 1; n <= count(); ++n)
        captions.append(QStringLiteral("%1.  %2").arg(n).arg(QFileInfo(m_entries[n - 1]).fileName()));
    return captions;
}

Status PictureHistory::writeKeys(int upTo)
{
    // No settings file is known before load.
    if (!m_settings)
        return Status::ok();
    bool changed = false;
    for (int n = 1; n <= upTo; ++n) {
        const QString key = keyOf(n);
        // Unchanged keys are skipped so that an unchanged list causes no save; upTo must not
        // exceed count().
        if (m_settings->hasKey(kFiles, key) && m_settings->readText(kFiles, key) == m_entries[n - 1])
            continue;
        m_settings->writeText(kFiles, key, m_entries[n - 1]);
        changed = true;
    }
    return changed ? m_settings->save() : Status::ok();
}

} // namespace tg::persistence
