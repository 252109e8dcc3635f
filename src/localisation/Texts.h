#pragma once

#include <QString>
#include <array>

namespace tg::localisation {

inline constexpr int kCaptionCount = 261;
inline constexpr int kMessageCount = 100;

/**
 * The two text tables: caption N is entry N of the interface texts, message
 * N entry N of the variable texts. Numbers outside the tables give an empty
 * text.
 */
class TextTables
{
public:
    /// The program's own English texts, decorated as a loaded language file would be.
    static TextTables builtInEnglish();

    const QString &caption(int n) const;
    const QString &message(int n) const;
    void setCaption(int n, const QString &text);
    void setMessage(int n, const QString &text);

    /// Adds the decoration that language files leave out (blanks around group
    /// titles, "..." after texts of running work, a blank before check boxes).
    void applyDecoration();

private:
    std::array<QString, kCaptionCount + 1> m_captions;
    std::array<QString, kMessageCount + 1> m_messages;
};

} // namespace tg::localisation
