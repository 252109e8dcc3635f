#include "session/SaveFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::session {
namespace {

// A save dialog may start in a folder the user does not have yet (the pictures folder of a fresh account):
// it is made for the dialog and stays only when something was saved into it.
TEST(SaveFolderTest, AFolderMadeForADialogStaysOnlyWithSomethingInIt)
{
    struct Case
    {
        const char *folder;
        const char *saved;   // a file written while the dialog's folder is there, or nullptr
        const char *remains; // the deepest folder left afterwards
    };
    const Case cases[] = {
        {"home/Pictures", nullptr, "home"},     // cancelled: the folder goes again
        {"home/a/b/Pictures", nullptr, "home"}, // every level it made goes
        {"home/Pictures", "home/Pictures/Mosaic.jpg", "home/Pictures"},
        {"home/a/Pictures", "home/a/other.jpg", "home/a"}, // saved beside it: the parent stays
        {"home", nullptr, "home"},                         // was there, empty: untouched
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        const QString folder = dir.filePath(QString::fromLatin1(c.folder));
        {
            const SaveFolder shown(folder);
            EXPECT_TRUE(QFileInfo(folder).isDir());
            if (c.saved) {
                QFile f(dir.filePath(QString::fromLatin1(c.saved)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        const QString remains = dir.filePath(QString::fromLatin1(c.remains));
        EXPECT_TRUE(QFileInfo(remains).isDir());
        EXPECT_EQ(QFileInfo::exists(folder), QLatin1String(c.remains) == QLatin1String(c.folder));
        EXPECT_EQ(QDir(remains).isEmpty(), c.saved == nullptr);
    }
}

TEST(SaveFolderTest, AWriterWithoutADialogMakesTheFolderOfItsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("home/Pictures/Result.jpg"));
    makeFolderOf(file);
    EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
} // namespace tg::session
