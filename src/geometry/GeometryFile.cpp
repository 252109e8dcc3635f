#include "geometry/GeometryFile.h"

#include "geometry/MotifGenerator.h"
#include "raster/AtomicFile.h"
#include "raster/BoundedRead.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace tg::geometry {

namespace {

const QString kSection = QString::fromLatin1(kGeometrySection);
const QStringList kSaveFilters{QStringLiteral("Geometry files (*.geo)")};
const QStringList kOpenFilters{QStringLiteral("Geometry files (*.geo)"), QStringLiteral("All files (*)")};

QString slotName(const char *prefix, int k)
{
    return QString::fromLatin1(prefix) + QString::number(k);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A field of a slot value: an optional sign and at least one ASCII digit, nothing else (no blanks).
std::optional<int> decimalField(QStringView field)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-'))) {
        negative = field[i] == QLatin1Char('-');
        ++i;
    }
    if (i == field.size())
        return std::nullopt;
    int value = 0;
    for (; i < field.size(); ++i) {
        const char16_t ch = field[i].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch - u'0');
    }
    return negative ? -value : value;
}

// The file's content, refused when it cannot be read, is no regular file (a pipe would hold us) or
// is larger than any settings file may be.
Result<QByteArray> readInto(session::SettingsFile &file, const QString &path)
{
    Result<QByteArray> data = readRegularFile(path, session::SettingsFile::kMaxFileBytes);
    if (!data)
        return Status::error(QStringLiteral("%1 (a geometry file was expected)").arg(data.message()));
    file.loadData(*data);
    return data;
}

} // namespace

QString geometryReadingError()
{
    return QStringLiteral("ERROR in reading the geometry file");
}

Status readGeometrySection(session::Session &session, const session::SettingsFile &file)
{
    session::ControlModel &ui = session.controls;
    // Each field goes to its control as soon as it is read, so a bad field leaves the ones before it set.
    for (int k = 1; k <= kMotifSlots; ++k) {
        const QString value = file.readText(kSection, slotName("Value", k), QStringLiteral("001010"));
        const QString targets[] = {slotName("PatBox", k), slotName("LenBar", k), slotName("IntBar", k)};
        for (int f = 0; f < 3; ++f) {
            const std::optional<int> field = decimalField(QStringView(value).mid(2 * f, 2));
            if (!field)
                return Status::error(geometryReadingError());
            ui.setValue(targets[f], *field);
        }
    }
    ui.setItemIndex(QStringLiteral("GeomBox"), file.readInt(kSection, QStringLiteral("Fill"), 0));
    ui.setValue(QStringLiteral("DensBar"), file.readInt(kSection, QStringLiteral("Density"), 8));
    for (int k = 1; k <= kMotifSlots; ++k)
        ui.setChecked(slotName("CBPat", k), file.readBool(kSection, slotName("Active", k), false));
    return Status::ok();
}

void writeGeometrySection(const session::Session &session, session::SettingsFile &file, bool withActive)
{
    const session::ControlModel &ui = session.controls;
    for (int k = 1; k <= kMotifSlots; ++k)
        file.writeText(kSection, slotName("Value", k),
                       QString::asprintf("%2.2d%2.2d%2.2d", ui.intValue(slotName("PatBox", k)),
                                         ui.intValue(slotName("LenBar", k)),
                                         ui.intValue(slotName("IntBar", k))));
    if (withActive)
        for (int k = 1; k <= kMotifSlots; ++k)
            file.writeBool(kSection, slotName("Active", k), ui.checked(slotName("CBPat", k)));
    file.writeInt(kSection, QStringLiteral("Fill"), ui.intValue(QStringLiteral("GeomBox")));
    file.writeInt(kSection, QStringLiteral("Density"), ui.intValue(QStringLiteral("DensBar")));
}

QString withGeometryExtension(const QString &path)
{
    // Only a dot inside the file name starts an extension; a name that starts with its only dot has none.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash + 1 ? path.left(dot) : path;
    return stem + QStringLiteral(".geo");
}

Status SaveTheGeometry(session::Session &session)
{
    const std::optional<session::SaveChoice> choice =
        session.host->savePictureFile(session.texts.caption(105), session.folders.geometries, kSaveFilters);
    if (!choice || choice->path.isEmpty())
        return Status::ok();
    const QString path = withGeometryExtension(choice->path);

    // An existing file keeps what it holds besides our keys; one we cannot read is left alone.
    session::SettingsFile file;
    if (QFileInfo::exists(path))
        if (const Result<QByteArray> read = readInto(file, path); !read)
            return Status::error(read.message() + QStringLiteral("; the geometry was not saved"));
    writeGeometrySection(session, file, true);
    if (const Status written = writeFileAtomically(path, file.toData()); !written)
        return Status::error(
            QStringLiteral("%1: cannot write the geometry file (%2)").arg(shown(path), written.message()));
    return Status::ok();
}

Result<QString> OpenGeometryFile(session::Session &session)
{
    const std::optional<QString> path =
        session.host->openPictureFile(session.texts.caption(99), session.folders.geometries, kOpenFilters);
    if (!path || path->isEmpty())
        return QString();
    if (const Status read = readGeometryFile(session, *path); !read)
        return read;
    return QFileInfo(*path).completeBaseName();
}

Status readGeometryFile(session::Session &session, const QString &path)
{
    session::SettingsFile file;
    Result<QByteArray> read = readInto(file, path);
    if (!read)
        return Status::error(read.message());
    // The settings file without the section starts the generator afresh; a file opened as a geometry
    // file without it is some other file, and the geometry in use stays.
    if (read->trimmed().isEmpty() || read->trimmed() == "\xEF\xBB\xBF")
        return Status::error(
            QStringLiteral("%1 %2: the file is empty").arg(geometryReadingError(), shown(path)));
    if (!file.hasSection(kSection))
        return Status::error(QStringLiteral("%1 %2: there is no [%3] section in it")
                                 .arg(geometryReadingError(), shown(path), kSection));
    return readGeometrySection(session, file);
}

} // namespace tg::geometry
