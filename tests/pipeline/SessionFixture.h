#pragma once

#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "session/Session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::test {

/// How many pixels of the picture have exactly this colour.
inline int countColour(const raster::Picture &picture, raster::Rgb colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, y) == colour;
    return n;
}

/// Expects every cell seed that lies on the result picture to have the colour; returns how many did.
inline int expectSeedsHaveColour(const session::Session &session, raster::Rgb colour, const std::string &what)
{
    const raster::Picture &result = session.ResultBitmap;
    const auto &cells = session.grid.cells;
    int checked = 0;
    for (int k = 1; k <= cells.Top; ++k) {
        const int x = cells.X[size_t(k)], y = cells.Y[size_t(k)];
        if (!result.contains(x, y))
            continue; // cut off by the crop to the picture's proportions
        ++checked;
        EXPECT_EQ(result.pixel(x, y), colour) << what << " " << k << " at " << x << "," << y;
    }
    return checked;
}

/// A session with its folders in a temporary directory, ready to load pictures made in code.
class SessionTest : public ::testing::Test
{
protected:
    SessionTest()
    {
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        session.folders.temporary = dir.filePath(QStringLiteral("temp"));
        session.folders.masks = dir.path();
        session.folders.sources = dir.path();
        QDir().mkpath(session.folders.pictures);
    }

    /// Writes the picture as a PNG and loads it as the source; the window counts as ready.
    void loadSource(const raster::Picture &picture)
    {
        const QString path = dir.filePath(QStringLiteral("source%1.png").arg(++m_files));
        ASSERT_TRUE(raster::writePictureFile(path, picture).isOk());
        session.PicturePath = path;
        ASSERT_TRUE(pipeline::LoadPicture(session).isOk());
        session.FormReady = true;
    }

    void set(const char *name, double value)
    {
        session.controls.setValueSilently(QString::fromLatin1(name), value);
    }

    /// Size, grid phase and colour matching, as a change of the output size does.
    void render() { pipeline::SetBasicSize(session); }

    QTemporaryDir dir;
    core::CoreSession session;

private:
    int m_files = 0;
};

} // namespace tg::test
