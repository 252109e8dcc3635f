#pragma once

#include <QString>
#include <QStringList>

namespace tg::session {

/**
 * The folder a save dialog starts in, made for the dialog when it is missing (the pictures folder of a
 * fresh account) and taken away again when this object goes and nothing was saved into it: a folder of
 * the user's appears only with something in it. Keep the object until the file is written.
 */
class SaveFolder
{
public:
    explicit SaveFolder(const QString &folder);
    ~SaveFolder();
    SaveFolder(const SaveFolder &) = delete;
    SaveFolder &operator=(const SaveFolder &) = delete;

private:
    QStringList m_made; ///< the folders made here, the deepest first
};

/// Makes the folder of `file` when it is missing, for a writer that saves there without a dialog.
void makeFolderOf(const QString &file);

} // namespace tg::session
