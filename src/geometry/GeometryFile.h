#pragma once

#include "raster/Status.h"

#include <QString>

namespace tg::session {
class SettingsFile;
struct Session;
} // namespace tg::session

namespace tg::geometry {

/// The section that holds the generator's slots, in geometry files and in the settings file.
inline constexpr const char *kGeometrySection = "Geometry";

/// The message of a slot value whose fields are not decimal numbers.
QString geometryReadingError();

/**
 * Applies the [Geometry] section to the generator's controls through the control model, so their
 * handlers fire: Value1..6 (shape, length, intensity), then Fill and Density, then Active1..6. A
 * missing key gives its default, so a file without the section resets the generator. A two-digit
 * field that is not a decimal integer stops the reading with geometryReadingError(); the controls set
 * before it keep their new values.
 */
Status readGeometrySection(session::Session &session, const session::SettingsFile &file);

/// Writes Value1..6, Active1..6 (only withActive), Fill and Density into [Geometry]; the file's other
/// sections and keys stay. The settings file is written without Active keys, so the slots start off.
void writeGeometrySection(const session::Session &session, session::SettingsFile &file, bool withActive);

/// The path with its extension replaced by ".geo" (or ".geo" added when it has none).
QString withGeometryExtension(const QString &path);

/**
 * "Save geometry": asks for a file in the geometries folder and writes the generator's section into
 * it (an existing file keeps its other sections). Cancelling writes nothing and is no error.
 */
Status SaveTheGeometry(session::Session &session);

/**
 * "Open geometry": asks for a file in the geometries folder and applies its section. Returns the
 * file's name without folder and extension, or an empty text when the dialog was cancelled.
 */
Result<QString> OpenGeometryFile(session::Session &session);

/**
 * Reads a geometry file and applies its section (what "Open geometry" does after the dialog). A file that
 * cannot be read, is no regular file, is empty or has no [Geometry] section changes nothing and is
 * refused with a message that starts with geometryReadingError() (for the last two) and names the file
 * and what is missing; a bad field stops the reading as readGeometrySection does.
 */
Status readGeometryFile(session::Session &session, const QString &path);

} // namespace tg::geometry
