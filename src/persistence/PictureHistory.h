#pragma once

#include "raster/Status.h"

#include <QString>
#include <QStringList>

namespace tg::session {
class SettingsFile;
}

namespace tg::persistence {

using session::SettingsFile;

/**
 * The last source pictures opened, most recent first, kept in the settings
 * file as [Files] Picture1 .. Picture10. Entries are numbered from 1, as the
 * menu shows them. Every change is written to the settings file at once
 * (only the keys that change) and the file is saved.
 *
 * Loading the picture itself is the caller's: openNew and choose only keep
 * the list. A start-up goes
 *
 *     history.load(settings);
 *     if (history.isEmpty()) LoadDefaultPicture(session, "Picture0");
 *     else session.PicturePath = history.path(1);
 *
 * and opening a picture, or choosing entry n of the menu,
 *
 *     history.openNew(path);          // only for "New source picture"
 *     n = history.find(path);
 *     session.PicturePath = history.path(n);
 *     if (LoadPicture(session)) history.choose(n);
 */
class PictureHistory
{
public:
    static constexpr int kMaxEntries = 10;

    /**
     * Reads Picture1 .. Picture10 when the file has a [Files] section. A
     * picture that still exists becomes the next entry; the key of one that
     * does not is deleted, so the surviving entries are numbered without gaps
     * while the other keys keep their numbers until they are written again.
     * The settings file must outlive this object: later changes go to it.
     * Fails only when a deleted key could not be saved.
     */
    Status load(SettingsFile &settings);

    const QStringList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    /// The entry whose picture was chosen last (its menu item is checked); 0 when there is none.
    int current() const { return m_current; }
    /// The path of entry n (1-based); empty outside 1..count().
    QString path(int n) const;
    /// The entry whose path is exactly this text (same letter case); 0 when there is none.
    int find(const QString &path) const;

    /**
     * "New source picture": a path that is already an entry changes nothing.
     * Otherwise it becomes entry 1 and the others move one down; with
     * kMaxEntries entries already, the oldest is dropped. The entry's keys
     * are written and saved. An empty path changes nothing; a path with a
     * line break cannot be kept in the file and is refused.
     */
    Status openNew(const QString &path);

    /**
     * The bookkeeping of choosing entry n, after its picture was loaded:
     * n becomes current and, when there is more than one entry, moves to the
     * top (entries 1..n-1 move one down, the entries after n stay). The keys
     * Picture1 .. Picture<n> that changed are written and saved.
     */
    Status choose(int n);

    /// The menu captions, "1.  photo.jpg": the entry number, a dot, two blanks, the file name.
    QStringList menuCaptions() const;

private:
    Status writeKeys(int upTo);

    SettingsFile *m_settings = nullptr;
    QStringList m_entries;
    int m_current = 0;
};

} // namespace tg::persistence
