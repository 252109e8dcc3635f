#pragma once

#include "raster/Picture.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

namespace tg::session {

enum class MessageType { Information, Warning, Error, Confirmation };

/// The file chosen in a save dialog and the index of the file type it showed.
struct SaveChoice
{
    QString path;
    int filterIndex = 0;
};

/**
 * The side effects that need a window system. The desktop answers them with
 * dialogs and the viewer, the batch renderer from its arguments and the
 * console, tests with a recorder. The defaults do nothing and cancel every
 * dialog.
 */
class Host
{
public:
    virtual ~Host() = default;

    virtual void showMessage(MessageType, const QString &) {}
    /// A question with the buttons Yes and No; true for Yes. Without a window nothing is confirmed.
    virtual bool askYesNo(const QString & /*text*/) { return false; }
    virtual std::optional<QString> openPictureFile(const QString & /*title*/, const QString & /*folder*/,
                                                   const QStringList & /*filters*/)
    {
        return std::nullopt;
    }
    /// start: the folder the dialog opens in, or a folder and the file name it suggests.
    virtual std::optional<SaveChoice> savePictureFile(const QString & /*title*/, const QString & /*start*/,
                                                      const QStringList & /*filters*/)
    {
        return std::nullopt;
    }
    virtual std::optional<QFont> chooseFont(const QFont &) { return std::nullopt; }
    /// A colour dialog opened on the given colour; nothing when cancelled.
    virtual std::optional<raster::Rgb> chooseColour(const QString & /*title*/, raster::Rgb /*initial*/)
    {
        return std::nullopt;
    }
    /// A line of text asked for (title, prompt); nothing when cancelled.
    virtual std::optional<QString> askText(const QString & /*title*/, const QString & /*prompt*/)
    {
        return std::nullopt;
    }
    /// The viewer shows the picture and the program waits the given milliseconds (an animation frame).
    virtual void showFrame(const raster::Picture &picture, int /*waitMs*/) { showResult(picture); }

    /// The result viewer shows this picture.
    virtual void showResult(const raster::Picture &) {}
    /// The viewer fits its zoom to the shown picture.
    virtual void fitZoom() {}
    /// The viewer shows its picture at this zoom (percent).
    virtual void setZoomPercent(int) {}
    /// The zoom bar reaches this percentage at its right end.
    virtual void setZoomRange(int /*maximum*/) {}
    /// A small preview picture of the window (source, mask, glass texture, video source).
    virtual void showPreview(const QString & /*imageName*/, const raster::Picture &) {}
    virtual void setWindowCaption(const QString &) {}
    virtual void openFolder(const QString &) {}
    /// A video file is about to be written again: whatever shows it lets go of it (the player closes it and
    /// hides).
    virtual void releaseVideo(const QString & /*path*/) {}
    /// A video was made: the player opens it, and shows itself when asked to.
    virtual void videoMade(const QString & /*path*/, bool /*showPlayer*/) {}
};

} // namespace tg::session
