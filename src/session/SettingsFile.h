#pragma once

#include "raster/Status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace tg::session {

/**
 * The settings file (Trevoglyn.ini) and every other INI-style file of the
 * program: sections in brackets and `key=value` lines. Sections and keys are
 * matched without regard to letter case (ASCII), CR LF line ends are read
 * like LF, text is UTF-8. Keys and sections the program does not know are
 * kept as they are and written back in their order.
 *
 * The readers never fail: a missing key or a value that does not parse as
 * the asked type gives the fallback. Changes stay in memory until save(),
 * which replaces the file atomically.
 */
class SettingsFile
{
public:
    /// Largest file read; a bigger one is treated as unreadable.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    SettingsFile();
    ~SettingsFile();
    SettingsFile(SettingsFile &&) noexcept;
    SettingsFile &operator=(SettingsFile &&) noexcept;

    /**
     * Reads the file at path and remembers the path for save(). A missing
     * file reads as empty and is not an error. A file that cannot be read or
     * is too large also reads as empty, with a message naming the file.
     */
    Status load(const QString &path);
    /// Replaces the content with INI text (for files the program carries and for tests).
    void loadData(const QByteArray &data);
    const QString &path() const { return m_path; }

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    /// The keys of a section in the order of the file.
    QStringList keys(const QString &section) const;

    /// The value as it stands (an empty value is a value); fallback when the key is missing.
    QString readText(const QString &section, const QString &key, const QString &fallback = QString()) const;
    /// A decimal integer with an optional sign; anything else gives fallback.
    int readInt(const QString &section, const QString &key, int fallback) const;
    /// An integer: 0 is false, every other integer true; anything else gives fallback.
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    /// A finite decimal number with '.' as the decimal point; anything else gives fallback.
    double readFloat(const QString &section, const QString &key, double fallback) const;

    /**
     * Sets a value, adding the section and key when missing. What cannot be
     * kept in a line of the file is refused and false is returned, the file
     * unchanged: a line break or a NUL character anywhere, a ']' in the
     * section, an empty key, a key with '=' or starting with '[', ';' or '#'.
     * Blanks (spaces, tabs) at either end of a value are not kept.
     */
    bool writeText(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    /// "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);
    /// The shortest decimal text that reads back as the same value; an integral value has no point.
    void writeFloat(const QString &section, const QString &key, double value);
    /// Removes the key; the section stays, even when empty.
    void deleteKey(const QString &section, const QString &key);

    /// The file's text as save() writes it.
    QByteArray toData() const;
    /**
     * Writes the file at path() atomically: the old file stays whole unless
     * every byte of the new one was written. The folder is not created.
     */
    Status save() const;

private:
    const char *raw(const QString &section, const QString &key) const;

    struct Ini;
    std::unique_ptr<Ini> m_ini;
    QString m_path;
};

/// The shortest decimal text of value that reads back as the same double ("3", "2.5", "0.1").
QString shortestDecimal(double value);

} // namespace tg::session
