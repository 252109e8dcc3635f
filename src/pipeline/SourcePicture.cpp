#include "pipeline/SourcePicture.h"

#include "geometry/DrawingBoard.h"

#include "pipeline/CarriedData.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/PictureOps.h"
#include "raster/AtomicFile.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"
#include "raster/Resample.h"
#include "session/SaveFolder.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

namespace tg::pipeline {

using session::ControlModel;
using session::MessageType;
using session::RunSender;
using session::Session;

using raster::Picture;

namespace {

const QStringList kSavePictureFilters = {
    QStringLiteral("All (*.bmp;*.jpg;*.png)"),
    QStringLiteral("Bitmap (*.bmp)"),
    QStringLiteral("JPEG Image file (*.jpg)"),
    QStringLiteral("Portable Network Graphics  (*.png)"),
};

// The white rim around the picture, scaled back to the picture's width (without making the framed
// picture: the resampler reads the rim as white).
Picture withRim(const Picture &source, int rim)
{
    const int fw = source.width() + 2 * rim;
    const int fh = source.height() + 2 * rim;
    const int newHeight = roundEven(double(source.width()) * fh / fw);
    return raster::resampleFramed(source, rim, source.width(), std::max(1, newHeight));
}

void resetControlsForNewPicture(Session &session)
{
    ControlModel &ui = session.controls;
    ui.setChecked(QStringLiteral("FrameOnly"), false);
    ui.setEnabled(QStringLiteral("FrameOnly"), true);
    ui.setChecked(QStringLiteral("PatternColors"), false);
    for (const char *name : {"AutoAlias", "Automatic", "Blending", "BlendBar", "Edges", "ClipBar",
                             "UpdateBtn", "BlendLbl", "ClipLbl"})
        ui.setEnabled(QString::fromLatin1(name), true);
}

// Pictures the program makes itself are held to the same budget as the ones it reads.
bool withinBudget(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= raster::kMaxPicturePixels;
}

// The white rim LoadPicture adds around a picture of this width.
int rimFor(const Session &session, int width)
{
    const ControlModel &ui = session.controls;
    return ui.checked(QStringLiteral("NoRim"))
               ? roundEven(width * ui.intValue(QStringLiteral("RimBar")) / 150.0)
               : 0;
}

// The framed picture and the source scaled back from it are held to the budget of pictures read.
Status framedFits(const Session &session, qint64 width, qint64 height)
{
    const int rim = rimFor(session, int(std::min<qint64>(width, std::numeric_limits<int>::max())));
    const qint64 framedWidth = width + 2 * qint64(rim);
    const qint64 framedHeight = height + 2 * qint64(rim);
    const qint64 scaledHeight = roundEven(double(width) * double(framedHeight) / double(framedWidth));
    if (rim <= std::numeric_limits<uint16_t>::max() &&
        (rim == 0 || (withinBudget(framedWidth, framedHeight) && withinBudget(width, scaledHeight))))
        return Status::ok();
    const QString what =
        session.TextPattern ? QStringLiteral("The text picture") : QFileInfo(session.PicturePath).fileName();
    return Status::error(
        QStringLiteral("%1 with its white rim would be %2 x %3 pixels, more than the %4 "
                       "million pixels the program works with; choose a smaller %5.")
            .arg(what)
            .arg(framedWidth)
            .arg(framedHeight)
            .arg(raster::kMaxPicturePixels / 1'000'000)
            .arg(session.TextPattern ? QStringLiteral("text or font") : QStringLiteral("picture or rim")));
}

Status loadPicture(Session &session, Picture loaded)
{
    // With the text pattern the caller has put the text picture into SourceBitmap.
    const Picture &source = session.TextPattern ? session.SourceBitmap : loaded;
    if (source.isEmpty())
        return Status::error(QStringLiteral("There is no picture to load."));

    ControlModel &ui = session.controls;
    const int rim = rimFor(session, source.width());
    if (const Status fits = framedFits(session, source.width(), source.height()); !fits)
        return fits;
    Picture textPicture;
    if (session.TextPattern)
        textPicture = std::move(session.SourceBitmap);
    else
        session.LoadedBitmap = std::move(loaded);
    // The loaded picture itself is the source to frame; no copy of a poster-sized picture.
    const Picture &framedSource = session.TextPattern ? textPicture : session.LoadedBitmap;

    const bool wasBusy = session.Busy;
    session.PictureLoaded = true;
    session.Busy = true;

    session.RimWidth = uint16_t(rim);
    session.SourceBitmap = rim > 0 ? withRim(framedSource, rim) : framedSource;
    ++session.sourcePictureCount;
    for (const auto &taken : session.sourcePictureLoaded)
        taken(session);

    SetBasicSize(session);
    ui.setCaption(
        QStringLiteral("Label13"),
        session.texts.message(9) +
            QStringLiteral(": %1 x %2").arg(session.SourceBitmap.width()).arg(session.SourceBitmap.height()));
    session.host->showPreview(QStringLiteral("Image2"), session.SourceBitmap);
    resetControlsForNewPicture(session);

    if (session.MaskLoaded && !session.TextPattern) {
        session.MaskLoaded = false;
        session.MaskBitmap = Picture();
        ui.setChecked(QStringLiteral("ApplyMask"), false);
        ui.setEnabled(QStringLiteral("ApplyMask"), false);
        session.host->showPreview(QStringLiteral("Image3"), Picture());
    }
    session.Busy = wasBusy;
    // The kaleidoscope and the free drawing get a board of the new picture's size.
    if (session.grid.GeometryType == 9 || session.grid.GeometryType == 10)
        geometry::PrepareBoard(session);
    ui.setChecked(QStringLiteral("Automatic"), false);
    return Status::ok();
}

} // namespace

Status LoadPicture(Session &session)
{
    Picture loaded;
    if (!session.TextPattern) {
        const Status read = ReadPictureFile(session.PicturePath, loaded, &session.pictureDamage);
        if (!read)
            return read;
    }
    return loadPicture(session, std::move(loaded));
}

Status LoadPicture(Session &session, raster::PictureRead &&read)
{
    session.pictureDamage = read.damage;
    return loadPicture(session, std::move(read.picture));
}

Status LoadNewPicture(Session &session, ReloadSender sender)
{
    if (!session.FormReady)
        return LoadPicture(session);
    if (session.VideoRendering) {
        session.PicturePath = QDir(session.folders.temporary).filePath(QStringLiteral("VideoSource.bmp"));
        if (session.TextPattern)
            return LoadPicture(session);
        // The prepared frame is taken from memory: the file in the working folder is shared by every run
        // of the user, and a second run making a video at the same time would replace it.
        session.pictureDamage.clear();
        return loadPicture(session, session.VideoSourceBitmap);
    }
    if (session.TextPattern) {
        // A text picture that cannot be framed leaves the source as it was.
        Picture previous = std::move(session.SourceBitmap);
        session.SourceBitmap = session.TextBitmap;
        const Status loaded = LoadPicture(session);
        if (!loaded)
            session.SourceBitmap = std::move(previous);
        return loaded;
    }
    if (sender == ReloadSender::NoRim && session.PictureLoaded)
        return LoadPicture(session);
    return Status::ok();
}

void EnlargePictureMosaic(Session &session)
{
    const Status loaded = LoadPicture(session);
    if (!loaded)
        session.host->showMessage(MessageType::Error, loaded.message());
    CreateMosaic(session, RunSender::Control);
}

bool CreateTextBitmap(Session &session)
{
    const QString text = session.controls.at(QStringLiteral("Edit1")).text;
    Picture probe(1, 1);
    raster::Canvas measure(probe);
    measure.setFont(session.textFont);
    const QSize extent = measure.textExtent(text);
    if (extent.width() <= 0 || extent.height() <= 0) {
        session.host->showMessage(
            MessageType::Warning,
            QStringLiteral("The text \"%1\" has no visible width in the font %2; type a text "
                           "with characters the font can draw.")
                .arg(text, session.textFont.family()));
        return false;
    }
    const qint64 w = qint64(extent.width()) + session.RimWidth;
    const qint64 h = qint64(extent.height()) + session.RimWidth;
    if (!withinBudget(w, h)) {
        session.host->showMessage(
            MessageType::Warning,
            QStringLiteral("The text picture would be too large; choose a smaller font."));
        return false;
    }
    // Drawing a text that will not fit once framed only wastes time: say so now.
    if (const Status fits = framedFits(session, w, h); !fits) {
        session.host->showMessage(MessageType::Warning, fits.message());
        return false;
    }
    Picture work(int(w), int(h), raster::kWhite);
    raster::Canvas canvas(work);
    canvas.setFont(session.textFont);
    canvas.setFontColour(session.textColour);
    canvas.textOut(session.RimWidth / 2, session.RimWidth / 2, text);
    session.TextBitmap = std::move(work);
    return true;
}

void UseTextPattern(Session &session, bool fromEdit)
{
    ControlModel &ui = session.controls;
    session.TextPattern = false;
    const bool useText = ui.checked(QStringLiteral("UseText"));
    if (ui.at(QStringLiteral("Edit1")).text.isEmpty() || (fromEdit && !useText))
        return;
    if (useText) {
        session.TextPattern = true;
        session.host->setWindowCaption(QStringLiteral("Trevoglyn - ") + ui.at(QStringLiteral("Edit1")).text);
        if (!CreateTextBitmap(session)) {
            session.TextPattern = false;
            return;
        }
        const Status loaded = LoadNewPicture(session, ReloadSender::Text);
        if (!loaded) {
            session.TextPattern = false;
            session.host->showMessage(MessageType::Error, loaded.message());
            return;
        }
        if (ui.checked(QStringLiteral("Automatic")))
            CreateMosaic(session, RunSender::Control);
        return;
    }
    session.TextPattern = false;
    session.PictureLoaded = false;
    // Zero pixels wide, its height kept: the output size stays and the next run shows the wire frame.
    session.SourceBitmap.resize(0, session.SourceBitmap.height());
    session.host->setWindowCaption(QStringLiteral("Trevoglyn"));
    SetBasicSize(session);
}

void SelectFont(Session &session)
{
    const auto font = session.host->chooseFont(session.textFont);
    if (!font)
        return;
    session.textFont = *font;
    if (session.controls.checked(QStringLiteral("UseText")))
        UseTextPattern(session, false);
}

Status loadMaskFile(Session &session, const QString &path)
{
    Picture mask;
    const Status read = ReadPictureFile(path, mask);
    if (!read)
        return read;
    const int sw = session.SourceBitmap.width();
    const int sh = session.SourceBitmap.height();
    const int rim = session.RimWidth;
    // The mask is scaled to the source and framed by half the rim on each side; both are held to the
    // budget of pictures read before anything changes.
    const qint64 maskWidth = sw > 0 && sh > 0 ? sw : mask.width();
    const qint64 maskHeight = sw > 0 && sh > 0 ? sh : mask.height();
    if (!withinBudget(maskWidth + rim, maskHeight + rim))
        return Status::error(
            QStringLiteral("%1: the mask with its frame would be %2 x %3 pixels, more than the "
                           "%4 million pixels the program works with.")
                .arg(QFileInfo(path).fileName())
                .arg(maskWidth + rim)
                .arg(maskHeight + rim)
                .arg(raster::kMaxPicturePixels / 1'000'000));
    if (sw > 0 && sh > 0)
        ScalePicture(mask, sw, sh);
    session.host->showPreview(QStringLiteral("Image3"), mask);
    session.MaskPath = path;
    ControlModel &ui = session.controls;
    ui.setVisible(QStringLiteral("ApplyMask"), true);
    ui.setEnabled(QStringLiteral("ApplyMask"), true);
    ui.setChecked(QStringLiteral("ApplyMask"), true);

    // A black frame of half the rim width keeps the rim of the source white.
    Picture framed(mask.width() + rim, mask.height() + rim, raster::kBlack);
    raster::Canvas(framed).draw(rim / 2, rim / 2, mask);
    if (session.PictureLoaded && sw > 0 && sh > 0)
        ScalePicture(framed, sw, sh);
    session.MaskBitmap = std::move(framed);
    session.MaskLoaded = true;
    return Status::ok();
}

Status LoadMask(Session &session)
{
    const auto path =
        session.host->openPictureFile(QString(), session.folders.masks, raster::openPictureFilters());
    if (!path)
        return Status::ok();
    return loadMaskFile(session, *path);
}

Status loadGlassFile(Session &session, const QString &path)
{
    Picture glass;
    const Status read = ReadPictureFile(path, glass);
    if (!read)
        return read;
    session.GlassPath = path;
    session.GlassBitmap = std::move(glass);
    session.host->showPreview(QStringLiteral("Image4"), session.GlassBitmap);
    return Status::ok();
}

Status LoadGlassFX(Session &session)
{
    const auto path =
        session.host->openPictureFile(QString(), session.folders.sources, raster::openPictureFilters());
    if (!path)
        return Status::ok();
    return loadGlassFile(session, *path);
}

Status loadDefaultGlass(Session &session)
{
    registerCarriedData();
    QFile file(QStringLiteral(":/pictures/GlassTexture.png"));
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(QStringLiteral("The built-in glass texture is missing."));
    auto read = raster::readPictureData(file.readAll(), QStringLiteral("GlassTexture.png"));
    if (!read)
        return Status::error(read.message());
    session.GlassBitmap = read.take();
    return Status::ok();
}

Result<QString> resolveSaveName(const QString &chosen, int filterIndex)
{
    const QString lower = chosen.toLower();
    for (const char *ext : {".jpg", ".jpeg", ".bmp", ".png"})
        if (lower.endsWith(QLatin1String(ext)))
            return chosen;
    // A picture type we do not write is refused rather than saved as "name.tif.jpg".
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    static const QStringList kOtherPictureTypes = {
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("gif"),  QStringLiteral("webp"),
        QStringLiteral("ico"),  QStringLiteral("emf"),  QStringLiteral("wmf"),  QStringLiteral("ppm"),
        QStringLiteral("pgm"),  QStringLiteral("pbm"),  QStringLiteral("svg"),  QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("jp2"),  QStringLiteral("jxl"),
        QStringLiteral("psd"),  QStringLiteral("tga"),  QStringLiteral("xpm"),  QStringLiteral("xbm"),
        QStringLiteral("pcx"),  QStringLiteral("dib"),  QStringLiteral("jfif"), QStringLiteral("raw")};
    if (kOtherPictureTypes.contains(suffix))
        return Status::error(QStringLiteral("%1: the program saves JPEG (.jpg), BMP (.bmp) and PNG (.png) "
                                            "pictures, not .%2.")
                                 .arg(QFileInfo(chosen).fileName(), suffix));
    switch (filterIndex) {
    case 1:
        return chosen + QStringLiteral(".bmp");
    case 3:
        return chosen + QStringLiteral(".png");
    default:
        return chosen + QStringLiteral(".jpg");
    }
}

QString suggestedSaveName(const Session &session)
{
    // After the source: "coffee.jpg" is saved as "coffee mosaic.jpg"; a text or no picture as "Mosaic.jpg".
    const QString base = session.TextPattern || session.PicturePath.isEmpty()
                             ? QString()
                             : QFileInfo(session.PicturePath).completeBaseName();
    if (base.isEmpty() || base == QLatin1String("TrevoglynSource"))
        return QStringLiteral("Mosaic.jpg");
    return base + QStringLiteral(" mosaic.jpg");
}

namespace {

// A result an aborted run left is saved only when the user says so; it never replaces a file silently.
bool unfinishedSaveConfirmed(Session &session)
{
    return !session.resultUnfinished ||
           session.host->askYesNo(QStringLiteral("The mosaic shown is unfinished: its run was aborted before "
                                                 "it was done. Save it anyway?"));
}

} // namespace

Status SaveResult(Session &session)
{
    if (!unfinishedSaveConfirmed(session))
        return Status::ok();
    // The dialog starts in the folder used last (else the pictures folder) with a name filled in, so that
    // pressing Enter saves a picture there and never a file named after the folder.
    const QString folder =
        session.lastSaveFolder.isEmpty() ? session.folders.pictures : session.lastSaveFolder;
    const session::SaveFolder shown(folder);
    const auto choice = session.host->savePictureFile(
        QStringLiteral("Save file"), QDir(folder).filePath(suggestedSaveName(session)), kSavePictureFilters);
    if (!choice)
        return Status::ok();
    auto path = resolveSaveName(choice->path, choice->filterIndex);
    if (!path)
        return Status::error(path.message());
    const Status written = raster::writePictureFile(*path, session.ResultBitmap, 100);
    if (!written)
        return written;
    session.lastSaveFolder = QFileInfo(*path).absolutePath();
    session.lastSavePath = *path;
    ++session.resultSaves;
    session.showStatusText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(*path)));
    if (session.controls.checked(QStringLiteral("CBFolder")))
        session.host->openFolder(QFileInfo(*path).absolutePath());
    return Status::ok();
}

Status SaveResultAgain(Session &session)
{
    if (session.lastSavePath.isEmpty())
        return SaveResult(session);
    if (!unfinishedSaveConfirmed(session))
        return Status::ok();
    const Status written = raster::writePictureFile(session.lastSavePath, session.ResultBitmap, 100);
    if (!written)
        return written;
    ++session.resultSaves;
    session.showStatusText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(session.lastSavePath)));
    return Status::ok();
}

Status LoadDefaultPicture(Session &session, const QString &name)
{
    registerCarriedData();
    QFile resource(QStringLiteral(":/pictures/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return Status::error(QStringLiteral("The built-in picture \"%1\" is missing.").arg(name));
    const QByteArray bytes = resource.readAll();
    if (!QDir().mkpath(session.folders.temporary))
        return Status::error(
            QStringLiteral("%1: cannot create the temporary folder").arg(session.folders.temporary));
    const QString path = QDir(session.folders.temporary).filePath(QStringLiteral("TrevoglynSource.jpg"));
    if (const Status written = writeFileAtomically(path, bytes); !written)
        return Status::error(QStringLiteral("%1: cannot write the file (%2)").arg(path, written.message()));
    session.PicturePath = path;
    return Status::ok();
}

QSize videoFrameSize(int item, QSize pictureSize)
{
    static const QSize kSizes[] = {
        {240, 180},  {320, 240},   {400, 300},   {480, 360},  {600, 450},  {768, 576},   {1024, 768},
        {1280, 960}, {1440, 1080}, {1920, 1440}, {240, 135},  {320, 180},  {400, 225},   {480, 270},
        {600, 338},  {768, 432},   {1024, 576},  {1280, 720}, {1440, 810}, {1920, 1080},
    };
    if (item <= 0 || item > int(std::size(kSizes)))
        return pictureSize;
    return kSizes[item - 1];
}

Status PrepareVideoSource(Session &session)
{
    if (!session.PictureLoaded)
        return Status::ok();
    Picture P;
    const Status read = ReadPictureFile(session.PicturePath, P);
    if (!read)
        return read;
    const QSize frame =
        videoFrameSize(session.controls.intValue(QStringLiteral("VideoSizeBox")), {P.width(), P.height()});
    session.VideoFrameWidth = frame.width();
    session.VideoFrameHeight = frame.height();
    if (frame.isEmpty() || P.isEmpty())
        return Status::ok();
    // q = frame height / frame width. Trunc(width x q) and Trunc(height / q) are worked out in whole
    // numbers: in floating point, width x h / w can land just below a whole number and lose a row.
    const qint64 fw = frame.width(), fh = frame.height();
    Picture cut;
    if (P.height() >= P.width() || qint64(P.height()) * fw >= fh * P.width()) {
        const int h = int(qint64(P.width()) * fh / fw);
        const int top = (P.height() - h) / 2;
        cut = P.copy(0, top, P.width(), top + h);
    } else {
        const int w = int(qint64(P.height()) * fw / fh);
        const int left = (P.width() - w) / 2;
        cut = P.copy(left, 0, left + w, P.height());
    }
    // A picture one pixel wide (or high) keeps no row (or column) when cut to the frame's shape.
    if (cut.isEmpty())
        return Status::error(
            QStringLiteral("the picture (%1 × %2 pixels) is too small for the frame size %3 × %4: "
                           "cut to that shape it keeps nothing")
                .arg(P.width())
                .arg(P.height())
                .arg(frame.width())
                .arg(frame.height()));
    session.host->showPreview(QStringLiteral("Image5"), cut);
    session.VideoSourceBitmap = raster::resampleNearest(cut, frame.width(), frame.height());
    // A working file: it goes to the private temporary folder, never to the user's pictures.
    QDir().mkpath(session.folders.temporary);
    return raster::writePictureFile(
        QDir(session.folders.temporary).filePath(QStringLiteral("VideoSource.bmp")), session.VideoSourceBitmap,
        raster::PictureFormat::Bmp);
}

} // namespace tg::pipeline
