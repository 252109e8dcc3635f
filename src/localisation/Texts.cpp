/*
 * Holds the two numbered text tables and the program's built-in English texts. builtInEnglish
 * fills a fresh TextTables from the two arrays of pairs and then decorates it once; languageTables
 * starts from that result and overwrites it with a file's entries. The getters and setters accept
 * any int: they answer or ignore numbers outside 1..count, so callers never index past the arrays.
 */
#include "localisation/Texts.h"

#include <initializer_list>
#include <utility>

namespace tg::localisation {

namespace {

// A shared empty text that caption and message can return by reference for numbers outside the
// tables; being static, it outlives every caller.
const QString kEmpty;

// English interface texts as a language file holds them (undecorated).
const std::pair<int, const char *> kEnglishCaptions[] = {
    {1, "Font"},
    {2, "Load mask"},
    {3, "  Rendered result  "},
    {4, "Update mosaic"},
    {5, "Load glass FX"},
    {6, "Submit"},
    {8, "  Drawboard  "},
    {9, "Erase"},
    {10, "Apply mask"},
    {11, "Tube shade"},
    {12, "Auto anti-alias"},
    {13, "Auto-update pattern"},
    {14, "Automatic save"},
    {15, "Blending"},
    {16, "Show picture area"},
    {17, "Use pattern colors"},
    {19, "Clip blend edges"},
    {20, "Glass FX"},
    {21, "Show grid"},
    {22, "Keep shape"},
    {23, "Wire frame only"},
    {25, "White rim"},
    {26, "Show preview"},
    {28, "Use text pattern"},
    {29, "White grid"},
    {30, "Grid size"},
    {31, "Language"},
    {32, "Preset"},
    {33, "Wire frame settings"},
    {36, "Deform control"},
    {37, "Pattern options"},
    {38, "Multiplier"},
    {39, "Load FX files"},
    {40, "Text source"},
    {41, "Automation parameters"},
    {42, "Kaleidoscope"},
    {43, "Script data"},
    {44, "Frame"},
    {45, "Video controls"},
    {46, "Video output size:"},
    {47, "Line"},
    {48, "Color"},
    {49, "Deformation"},
    {50, "About"},
    {51, "Circular"},
    {52, "Tools"},
    {53, "Load Glass FX"},
    {54, "Help"},
    {55, "Hexagons"},
    {56, "Kaleidoscope"},
    {57, "File"},
    {58, "Load Mask"},
    {59, "Monthly"},
    {60, "Off"},
    {62, "Pinch and blow"},
    {63, "Save Bitmap"},
    {64, "Load Script"},
    {65, "Load source picture"},
    {66, "Spheres"},
    {67, "Spirograph"},
    {68, "Tube (horizontal)"},
    {69, "Tube (vertical)"},
    {70, "Twirling spiral"},
    {71, "Automatic Update"},
    {72, "Update Now !"},
    {73, "Weekly"},
    {74, "Pinch and blow"},
    {75, "Colored"},
    {76, "Pattern"},
    {77, "Free drawing"},
    {78, "Free drawing"},
    {79, "New source picture"},
    {80, "Reload script"},
    {81, "Load script file"},
    {95, "Smart grid"},
    {96, "Original size"},
    {106, "No video codec is selected: choose one in the list of codecs first."},
    {108, "Simple spheres"},
    {109, "Broken glass"},
    {117, "Load picture at start"},
    {134, "Amount"},
    {151, "Geometry generator"},
    {154, "Open folder after save"},
    {155, "Other settings"},
    {163, "Skip centre area"},
    {169, "Controls"},
    {177, "Harmonograph"},
    {178, "Make big graph"},
    {195, "Settings"},
    {202, "Text source"},
    {203, "Use pattern colors"},
    {206, "Video"},
    {217, "Pantograph"},
};

// English variable texts (status texts, slider captions, words of labels).
const std::pair<int, const char *> kEnglishMessages[] = {
    {1, "Building the grid"},
    {2, "Matching colours"},
    {3, "Shading the tube"},
    {4, "Rendering video"},
    {5, "Abort"},
    {7, "The picture's own size needs a source picture."},
    {8, "Load a picture first, or choose one of the fixed sizes."},
    {9, "Size"},
    {10, "Ready"},
    {11, "Pinching and blowing"},
    {12, "Drawing circles"},
    {13, "Twirling the spiral"},
    {14, "Drawing hexagons"},
    {15, "Bending the tube"},
    {16, "Bending the tube"},
    {17, "Placing spheres"},
    {18, "Drawing the spirograph"},
    {19, "Blending the background"},
    {20, "Cropping the result"},
    {21, "Version"},
    {26, "Create video"},
    {27, "Script"},
    {28, "none"},
    {30, "Deformation"},
    {31, "Ring turn"},
    {32, "Centre X"},
    {33, "Centre Y"},
    {34, "Growth"},
    {35, "Arms"},
    {36, "Steps"},
    {37, "Irregularity"},
    {38, "Row height"},
    {39, "Compression"},
    {40, "Shade depth"},
    {41, "Overlap"},
    {42, "Spread"},
    {43, "Test points"},
    {44, "Fixed radius"},
    {45, "Rolling radius"},
    {46, "Pen distance"},
    {47, "Turns"},
    {48, "Smoothness"},
};

} // namespace

TextTables TextTables::builtInEnglish()
{
    TextTables t;
    // Numbers the English tables leave out, such as caption 7 or message 6, stay empty strings.
    for (const auto &[n, text] : kEnglishCaptions)
        t.setCaption(n, QString::fromUtf8(text));
    for (const auto &[n, text] : kEnglishMessages)
        t.setMessage(n, QString::fromUtf8(text));
    t.applyDecoration();
    return t;
}

const QString &TextTables::caption(int n) const
{
    // Entry n lives at index n and slot 0 is never used, which is why each array has count + 1
    // elements. Zero, negative numbers and numbers past count give kEmpty.
    return n >= 1 && n <= kCaptionCount ? m_captions[size_t(n)] : kEmpty;
}

const QString &TextTables::message(int n) const
{
    return n >= 1 && n <= kMessageCount ? m_messages[size_t(n)] : kEmpty;
}

void TextTables::setCaption(int n, const QString &text)
{
    // Out-of-range numbers are dropped without notice, so languageTables can pass any number
    // through.
    if (n >= 1 && n <= kCaptionCount)
        m_captions[size_t(n)] = text;
}

void TextTables::setMessage(int n, const QString &text)
{
    if (n >= 1 && n <= kMessageCount)
        m_messages[size_t(n)] = text;
}

// Each call adds the decoration again, so it must run once on undecorated texts. Caption 33 "Wire
// frame settings" becomes " Wire frame settings ", caption 12 becomes " Auto anti-alias", and
// message 1 becomes "Building the grid...". The numbers match isGroupCaption, isCheckBoxCaption
// and isWorkMessage, which decorate a file's texts the same way.
void TextTables::applyDecoration()
{
    for (int n : {33, 35, 36, 37, 39, 40, 41, 42, 43, 45})
        m_captions[size_t(n)] = QLatin1Char(' ') + m_captions[size_t(n)] + QLatin1Char(' ');
    for (int n : {1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        m_messages[size_t(n)] += QStringLiteral("...");
    // The list is not in numeric order; its 24 numbers are the same set that isCheckBoxCaption
    // names besides 10..29.
    std::initializer_list<int> checkBoxes = {117, 128, 129, 130, 131, 154, 176, 162, 163, 164, 171, 179,
                                             193, 199, 200, 204, 210, 222, 243, 244, 245, 246, 75,  76};
    for (int n : checkBoxes)
        m_captions[size_t(n)] = QLatin1Char(' ') + m_captions[size_t(n)];
    // None of 10..29 is in the list above, so no check box caption gets two blanks.
    for (int n = 10; n <= 29; ++n)
        m_captions[size_t(n)] = QLatin1Char(' ') + m_captions[size_t(n)];
}

} // namespace tg::localisation
