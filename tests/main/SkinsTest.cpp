/*
 * Tests the skin module. The built-in skins must have readable contrast and unique names and
 * button colours. A skin must survive a write and read back, compressed for .skn names in either
 * case and as INI text otherwise. Missing colours are derived from Window and Button, and broken,
 * oversized or inflating files are refused with messages naming the file and the cause. A folder
 * counts as having skins only when it holds a .skn file.
 */
#include "main/Skins.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::Skin;

// Returns an empty array if the file cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT returns only from this helper; the caller goes on to read whatever was written.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(Skins, BuiltInSkinsAreCompleteAndDistinct)
{
    const auto &skins = ui::builtInSkins();
    // There must be more skins than kDefaultSkin so that the default index is a valid one.
    ASSERT_GT(int(skins.size()), ui::kDefaultSkin);
    QSet<QString> names;
    QSet<QRgb> faces;
    for (const Skin &skin : skins) {
        names.insert(skin.name);
        faces.insert(skin.button.rgb());
        const QPalette p = skin.palette();
        EXPECT_EQ(p.color(QPalette::Button), skin.button) << skin.name.toStdString();
        EXPECT_EQ(p.color(QPalette::Window), skin.window) << skin.name.toStdString();
        // Text must be readable on its background.
        EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 100)
            << skin.name.toStdString();
        EXPECT_GT(std::abs(p.color(QPalette::ButtonText).lightness() - skin.button.lightness()), 100)
            << skin.name.toStdString();
    }
    // The sets drop duplicates, so sizes equal to the skin count mean every name and every button
    // colour is unique.
    EXPECT_EQ(names.size(), qsizetype(skins.size()));
    EXPECT_EQ(faces.size(), qsizetype(skins.size())); // the viewer background tells them apart
}

TEST(Skins, FilesRoundTripCompressedAndNot)
{
    QTemporaryDir dir;
    const Skin &original = ui::builtInSkins()[1];
    // The upper-case name checks that isCompressedSkinPath and the reader agree on the format
    // whatever the case of the extension.
    for (const char *name : {"dark.ini", "dark.skn", "DARK.SKN"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(ui::writeSkinFile(path, original).isOk()) << name;
        const QByteArray bytes = readAll(path);
        // The compressed file is not readable text; the INI file is.
        EXPECT_EQ(bytes.contains("Button="), !ui::isCompressedSkinPath(path)) << name;
        Result<Skin> back = ui::readSkinFile(path);
        ASSERT_TRUE(back.isOk()) << name << " " << back.message().toStdString();
        EXPECT_EQ(back->name, original.name);
        EXPECT_EQ(back->style, original.style);
        EXPECT_EQ(back->palette().color(QPalette::Button), original.button);
        EXPECT_EQ(back->palette().color(QPalette::Text), original.text);
        EXPECT_EQ(back->palette().color(QPalette::Highlight), original.highlight);
    }
}

TEST(Skins, MissingColoursAreDerivedFromWindowAndButton)
{
    // Only Window and Button are given, so the style falls back to Fusion and the other colours
    // are derived.
    Result<Skin> skin = ui::parseSkin("[Colours]\nWindow=#202020\nButton=#303030\n");
    ASSERT_TRUE(skin.isOk()) << skin.message().toStdString();
    EXPECT_EQ(skin->button, QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(skin->style, QStringLiteral("Fusion"));
    // Dark backgrounds get light text.
    EXPECT_GT(skin->windowText.lightness(), 200);
    EXPECT_GT(skin->buttonText.lightness(), 200);
    EXPECT_TRUE(skin->highlight.isValid());
}

TEST(Skins, BrokenFilesAreRefusedWithTheirName)
{
    QTemporaryDir dir;
    const QByteArray good = ui::skinText(ui::builtInSkins()[0]);
    // 200 KB of one repeated byte compresses to a small file that passes the size limit on disk
    // yet inflates too far, hence "too large".
    const QByteArray bomb = qCompress(QByteArray(200 * 1024, 'x'));
    QByteArray hugeClaim = qCompress(good);
    // qCompress puts the expected length in the first 4 bytes, big-endian, so byte 0 is the most
    // significant.
    hugeClaim[0] = char(0x7f); // claims nearly 2 GB
    QByteArray smallClaim = bomb;
    smallClaim[0] = smallClaim[1] = smallClaim[2] = 0; // claims 200 bytes, expands to 200 KB
    smallClaim[3] = char(200);
    const struct
    {
        const char *file;
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {"garbage.skn", "this is not compressed data", "broken"},
        {"short.skn", "ab", "broken"},
        {"plain.skn", good, "broken"}, // an INI text with the compressed name
        {"bomb.skn", bomb, "too large"},
        {"hugeclaim.skn", hugeClaim, "broken"},
        {"smallclaim.skn", smallClaim, "expands"},
        {"huge.ini", QByteArray(ui::kMaxSkinBytes + 1, ' '), "too large"},
        {"nocolours.ini", "[Skin]\nName=Empty\n", "Window and Button"},
        {"nobutton.skn", qCompress("[Colours]\nWindow=#ffffff\n"), "Window and Button"},
        {"badcolour.ini", "[Colours]\nWindow=#ffffff\nButton=#ffffff\nText=mauvish\n", "mauvish"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        writeBytes(path, c.bytes);
        const Result<Skin> skin = ui::readSkinFile(path);
        ASSERT_FALSE(skin.isOk()) << c.file;
        EXPECT_TRUE(skin.message().contains(QString::fromLatin1(c.file))) << skin.message().toStdString();
        EXPECT_TRUE(skin.message().contains(QString::fromLatin1(c.why))) << skin.message().toStdString();
    }
    EXPECT_FALSE(ui::readSkinFile(dir.filePath(QStringLiteral("missing.skn"))).isOk());
}

TEST(Skins, OnlyCompressedFilesCountAsSkinsOfTheFolder)
{
    QTemporaryDir dir;
    const QString skins = dir.filePath(QStringLiteral("Skins"));
    EXPECT_FALSE(ui::folderHasCompressedSkins(skins)); // missing
    // A directory named folder.skn and an INI file do not count; the one-byte moss.skn does, so
    // the contents are not checked, and an empty path gives false.
    ASSERT_TRUE(QDir().mkpath(skins + QStringLiteral("/folder.skn")));
    writeBytes(skins + QStringLiteral("/plain.ini"), "[Colours]\n");
    EXPECT_FALSE(ui::folderHasCompressedSkins(skins));
    writeBytes(skins + QStringLiteral("/moss.skn"), "x");
    EXPECT_TRUE(ui::folderHasCompressedSkins(skins));
    EXPECT_FALSE(ui::folderHasCompressedSkins(QString()));
}

} // namespace
} // namespace tg::test
