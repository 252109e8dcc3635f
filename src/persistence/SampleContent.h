#pragma once

#include "raster/Picture.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tg::persistence {

/// A picture the program puts into a new data folder, with its file name.
struct SampleFile
{
    QString name;
    raster::Picture picture;
};

/// Size of the sample pictures.
inline constexpr int kSampleWidth = 400;
inline constexpr int kSampleHeight = 300;

/// A text file the program puts into a new data folder.
struct SampleText
{
    QString name;
    QByteArray text;
};

/// The language files the program carries (English, German, Dutch).
std::vector<SampleText> sampleLanguages();

/// Animation scripts, one for each of a few geometries.
std::vector<SampleText> sampleScripts();

/// Masks: white where the mosaic shows, black where it fades to white, grey between.
std::vector<SampleFile> sampleMasks();
/// Patterns: black line drawings on white, as the drawing board saves them.
std::vector<SampleFile> samplePatterns();

} // namespace tg::persistence
