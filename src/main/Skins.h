#pragma once

#include "raster/Status.h"

#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QString>
#include <vector>

namespace tg::ui {

/**
 * A skin: a widget style and the colours of a palette. The built-in skins
 * and the skin files the user loads are the same thing; a skin file is an
 * INI text
 *
 *     [Skin]
 *     Name=Moss
 *     Style=Fusion
 *     [Colours]
 *     Window=#dde4d8
 *     Button=#c9d4c0
 *     ...
 *
 * stored as it is (".ini") or compressed with qCompress (".skn"). Window and
 * Button are required; the other colours are derived from them when missing.
 */
struct Skin
{
    QString name;
    QString style = QStringLiteral("Fusion"); ///< a QStyleFactory key
    QColor window;
    QColor windowText;
    QColor base;
    QColor alternateBase;
    QColor text;
    QColor button; ///< the button face, also the background of the viewer and the previews
    QColor buttonText;
    QColor highlight;
    QColor highlightedText;
    QColor toolTipBase;
    QColor toolTipText;
    QColor link;

    /// The palette of the skin; disabled texts are drawn halfway between text and background.
    QPalette palette() const;
};

/// The built-in skins in menu order.
const std::vector<Skin> &builtInSkins();
/// The skin a first start uses ([Settings] Skin = 2).
inline constexpr int kDefaultSkin = 2;

/// Largest skin file read, compressed or not, and largest text a compressed file may expand to.
inline constexpr qint64 kMaxSkinBytes = 64 * 1024;

/// True for a path whose file holds a compressed skin (".skn", any letter case).
bool isCompressedSkinPath(const QString &path);

/**
 * Reads a skin from INI text. A missing Window or Button colour, or a colour
 * that is not a colour, is refused with a message that names it.
 */
Result<Skin> parseSkin(const QByteArray &iniText);
/// The INI text of a skin, every colour as "#rrggbb".
QByteArray skinText(const Skin &skin);

/**
 * Reads a skin file; ".skn" is uncompressed first. Files and texts beyond
 * kMaxSkinBytes, broken compressed data and bad colours give a message that
 * names the file; nothing else happens.
 */
Result<Skin> readSkinFile(const QString &path);
/// Writes a skin file atomically, compressed when the path ends in ".skn".
Status writeSkinFile(const QString &path, const Skin &skin);

/// True when the folder holds at least one "*.skn" file; a missing folder holds none.
bool folderHasCompressedSkins(const QString &folder);

} // namespace tg::ui
