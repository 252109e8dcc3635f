/*
 * Turns skins to and from INI text and files, and builds their palettes. kColours pairs each
 * colour key with its Skin member, so makeSkin, parseSkin and skinText walk the same keys in the
 * same order. readSkinFile bounds the size and uncompresses ".skn" data, then parseSkin reads the
 * colours given, requires Window and Button and fills the rest through deriveMissing.
 * writeSkinFile goes the other way through skinText.
 */
#include "main/Skins.h"

#include "session/SettingsFile.h"
#include "raster/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace tg::ui {

namespace {

const QString kSkinSection = QStringLiteral("Skin");
const QString kColourSection = QStringLiteral("Colours");

// The colours of a skin file, by key, in the order they are written.
constexpr std::pair<const char *, QColor Skin::*> kColours[] = {
    {"Window", &Skin::window},
    {"WindowText", &Skin::windowText},
    {"Base", &Skin::base},
    {"AlternateBase", &Skin::alternateBase},
    {"Text", &Skin::text},
    {"Button", &Skin::button},
    {"ButtonText", &Skin::buttonText},
    {"Highlight", &Skin::highlight},
    {"HighlightedText", &Skin::highlightedText},
    {"ToolTipBase", &Skin::toolTipBase},
    {"ToolTipText", &Skin::toolTipText},
    {"Link", &Skin::link},
};

QColor mix(const QColor &a, const QColor &b)
{
    // Averages each channel and always gives an opaque colour; white and black, for example, give
    // (127,127,127).
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Black or white, whichever reads better on the background.
QColor contrasting(const QColor &background)
{
    // A window of lightness 53 gets white text, one of 239 gets black.
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Colours are taken by position: each list must hold one colour string per kColours entry, in that
// order.
Skin makeSkin(const char *name, const char *style, std::initializer_list<const char *> colours)
{
    Skin skin;
    skin.name = QString::fromLatin1(name);
    skin.style = QString::fromLatin1(style);
    auto c = colours.begin();
    for (const auto &[key, member] : kColours)
        skin.*member = QColor(QString::fromLatin1(*c++));
    return skin;
}

// Fills the colours a skin file may leave out from the two it must give.
void deriveMissing(Skin &skin)
{
    // Only invalid colours are filled, so colours the file gave are kept.
    auto fill = [](QColor &colour, const QColor &from) {
        if (!colour.isValid())
            colour = from;
    };
    // Order matters: base is filled before alternateBase and text, text before toolTipText, and
    // highlight before highlightedText and link. Window and button must already be valid, as
    // parseSkin ensures.
    fill(skin.windowText, contrasting(skin.window));
    fill(skin.base, skin.window.lightness() < 128 ? skin.window.darker(130) : QColor(Qt::white));
    fill(skin.alternateBase, mix(skin.base, skin.window));
    fill(skin.text, contrasting(skin.base));
    fill(skin.buttonText, contrasting(skin.button));
    fill(skin.highlight, QColor(0x30, 0x72, 0xc8));
    fill(skin.highlightedText, contrasting(skin.highlight));
    fill(skin.toolTipBase, skin.base);
    fill(skin.toolTipText, skin.text);
    fill(skin.link, skin.highlight);
}

} // namespace

QPalette Skin::palette() const
{
    // The two-colour constructor derives every role from button and window; the lines below then
    // set each skin colour over those.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternateBase);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlightedText);
    p.setColor(QPalette::ToolTipBase, toolTipBase);
    p.setColor(QPalette::ToolTipText, toolTipText);
    p.setColor(QPalette::Link, link);
    // Placeholder and disabled texts lie halfway between their text and their background.
    p.setColor(QPalette::PlaceholderText, mix(text, base));
    p.setColor(QPalette::Disabled, QPalette::WindowText, mix(windowText, window));
    p.setColor(QPalette::Disabled, QPalette::Text, mix(text, base));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mix(buttonText, button));
    return p;
}

const std::vector<Skin> &builtInSkins()
{
    // Window, WindowText, Base, AlternateBase, Text, Button, ButtonText, Highlight, HighlightedText,
    // ToolTipBase, ToolTipText, Link.
    static const std::vector<Skin> skins = {
        makeSkin("Light", "Fusion",
                 {"#efefef", "#000000", "#ffffff", "#f5f5f5", "#000000", "#e6e6e6", "#000000", "#3072c8",
                  "#ffffff", "#ffffdc", "#000000", "#0b57c2"}),
        makeSkin("Dark", "Fusion",
                 {"#353535", "#e8e8e8", "#262626", "#303030", "#e8e8e8", "#424242", "#e8e8e8", "#2a82da",
                  "#ffffff", "#202020", "#e8e8e8", "#6cb4ff"}),
        makeSkin("Blue steel", "Fusion",
                 {"#dfe6ee", "#1c2733", "#ffffff", "#eef2f7", "#1c2733", "#c5d2e0", "#1c2733", "#4a6f96",
                  "#ffffff", "#f4f7fb", "#1c2733", "#2d5b8c"}),
        makeSkin("Classic", "Windows",
                 {"#d4d0c8", "#000000", "#ffffff", "#eeece8", "#000000", "#d4d0c8", "#000000", "#0a246a",
                  "#ffffff", "#ffffe1", "#000000", "#0000ff"}),
        makeSkin("Sand", "Fusion",
                 {"#ece4d4", "#2e2618", "#fffdf8", "#f5efe3", "#2e2618", "#dccfb6", "#2e2618", "#a0672a",
                  "#ffffff", "#fff8e8", "#2e2618", "#8a4f12"}),
    };
    return skins;
}

bool isCompressedSkinPath(const QString &path)
{
    return path.endsWith(QStringLiteral(".skn"), Qt::CaseInsensitive);
}

Result<Skin> parseSkin(const QByteArray &iniText)
{
    session::SettingsFile ini;
    ini.loadData(iniText);
    Skin skin;
    // Cut to 100 characters; readSkinFile fills an empty name from the file name.
    skin.name = ini.readText(kSkinSection, QStringLiteral("Name")).left(100);
    const QString style = ini.readText(kSkinSection, QStringLiteral("Style")).trimmed();
    // An empty Style keeps the default "Fusion".
    if (!style.isEmpty())
        skin.style = style;
    for (const auto &[key, member] : kColours) {
        const QString name = QString::fromLatin1(key);
        // Absent keys are left to deriveMissing; a present key that does not parse refuses the
        // whole skin, quoting at most 40 characters of its text.
        if (!ini.hasKey(kColourSection, name))
            continue;
        const QString text = ini.readText(kColourSection, name).trimmed();
        const QColor colour = QColor::fromString(text);
        if (!colour.isValid())
            return Status::error(
                QStringLiteral("the colour %1 \"%2\" is not a colour").arg(name, text.left(40)));
        skin.*member = colour;
    }
    if (!skin.window.isValid() || !skin.button.isValid())
        return Status::error(QStringLiteral("it holds no [Colours] Window and Button"));
    deriveMissing(skin);
    return skin;
}

QByteArray skinText(const Skin &skin)
{
    session::SettingsFile ini;
    ini.writeText(kSkinSection, QStringLiteral("Name"), skin.name);
    ini.writeText(kSkinSection, QStringLiteral("Style"), skin.style);
    for (const auto &[key, member] : kColours)
        ini.writeText(kColourSection, QString::fromLatin1(key), (skin.*member).name(QColor::HexRgb));
    return ini.toData();
}

Result<Skin> readSkinFile(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    auto refuse = [&](const QString &why) {
        return Status::error(QStringLiteral("The skin file %1 cannot be used: %2.").arg(fileName, why));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Checked before reading; read then takes at most one byte over the limit, so a file that grew
    // after the size check is still refused without reading it all.
    if (file.size() > kMaxSkinBytes)
        return refuse(QStringLiteral("it is too large for a skin"));
    QByteArray bytes = file.read(kMaxSkinBytes + 1);
    if (bytes.size() > kMaxSkinBytes)
        return refuse(QStringLiteral("it is too large for a skin"));

    if (isCompressedSkinPath(path)) {
        // qCompress puts the expanded size in front; refuse a large claim before anything is allocated.
        if (bytes.size() < 5)
            return refuse(QStringLiteral("the compressed data is broken"));
        // The header is big-endian: bytes 00 01 00 01 claim 65537, one over kMaxSkinBytes, and are
        // refused.
        const quint32 claimed = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                                (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
        if (claimed > kMaxSkinBytes)
            return refuse(QStringLiteral("the compressed data is broken or too large"));
        bytes = qUncompress(bytes);
        // A failed uncompression gives an empty result; an empty text is refused the same way.
        if (bytes.isEmpty())
            return refuse(QStringLiteral("the compressed data is broken"));
        if (bytes.size() > kMaxSkinBytes)
            return refuse(QStringLiteral("it expands beyond the size of a skin"));
    }
    Result<Skin> skin = parseSkin(bytes);
    if (!skin)
        return refuse(skin.message());
    // "Moss.skn" with no Name, for example, becomes "Moss"; completeBaseName drops only the last
    // suffix.
    if (skin->name.isEmpty())
        skin->name = QFileInfo(path).completeBaseName();
    return skin;
}

Status writeSkinFile(const QString &path, const Skin &skin)
{
    QByteArray bytes = skinText(skin);
    if (isCompressedSkinPath(path))
        bytes = qCompress(bytes, 9);
    // A failure message is given the path in front.
    if (const Status written = writeFileAtomically(path, bytes); !written)
        return Status::error(QStringLiteral("%1: %2").arg(path, written.message()));
    return Status::ok();
}

bool folderHasCompressedSkins(const QString &folder)
{
    // Checked first because a QDir of an empty path stands for the current folder.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    // Only readable files count; the list is left unsorted because only its emptiness matters.
    return dir.exists() &&
           !dir.entryList({QStringLiteral("*.skn")}, QDir::Files | QDir::Readable, QDir::NoSort).isEmpty();
}

} // namespace tg::ui
