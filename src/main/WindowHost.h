#pragma once

#include "session/Host.h"

#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>

namespace tg::ui {

/// What the tile chart's dialog asks: the palette (reduced to a count of colours, or a tile list), the
/// tile's side and the pages' paper.
struct TileChartSettings
{
    int colours = 16;
    QString paletteFile; ///< a list of tile colours; empty to reduce to `colours`
    double tileMm = 10;
    QString paper = QStringLiteral("A4");
    bool operator==(const TileChartSettings &) const = default;
};

/**
 * The desktop's host. Calls may come from the run's worker thread: pictures
 * and messages then travel to the window's thread as queued calls, and a
 * dialog asked for there is shown on the window's thread while the run
 * waits for the answer. In quiet mode (tests) message
 * boxes are recorded instead of shown and dialogs are answered by the
 * installed answerers.
 */
class WindowHost : public QObject, public session::Host
{
    Q_OBJECT

public:
    explicit WindowHost(QWidget *window);

    void setQuiet(bool quiet) { m_quiet = quiet; }
    /// The window is closing: dialogs asked for from now on are cancelled without being shown.
    void setClosing(bool closing) { m_closing = closing; }
    QStringList messages() const { return m_messages; }
    std::function<std::optional<QString>()> openAnswer;
    std::function<std::optional<session::SaveChoice>(const QString &start, const QStringList &filters)> saveAnswer;
    /// Quiet mode's answers to the colour dialog and the text question.
    std::function<std::optional<raster::Rgb>()> colourAnswer;
    std::function<std::optional<QString>()> textAnswer;
    /// Quiet mode's answer to a Yes/No question (No when unset); the questions asked are recorded.
    std::function<bool(const QString &question)> yesNoAnswer;
    /// Quiet mode's answer to the question before quitting with an unsaved result: Save, Discard or Cancel
    /// (Discard when unset), and whether "Don't ask again" was ticked.
    std::function<int(bool &dontAskAgain)> quitAnswer;
    /// Quiet mode's answer to the tile chart's dialog (cancelled when unset).
    std::function<std::optional<TileChartSettings>()> tileChartAnswer;
    bool quiet() const { return m_quiet; }
    /// Opens a folder or page with the desktop's program for it; false when none could be started.
    std::function<bool(const QUrl &)> launch = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    void showMessage(session::MessageType type, const QString &text) override;
    bool askYesNo(const QString &text) override;
    std::optional<QString> openPictureFile(const QString &title, const QString &folder,
                                           const QStringList &filters) override;
    std::optional<session::SaveChoice> savePictureFile(const QString &title, const QString &folder,
                                                       const QStringList &filters) override;
    std::optional<QFont> chooseFont(const QFont &current) override;
    std::optional<raster::Rgb> chooseColour(const QString &title, raster::Rgb initial) override;
    std::optional<QString> askText(const QString &title, const QString &prompt) override;
    void setZoomPercent(int percent) override;
    void setZoomRange(int maximum) override;
    void showFrame(const raster::Picture &picture, int waitMs) override;
    void showResult(const raster::Picture &picture) override;
    /// The picture last shown as a result since the last call (empty when none was): the window keeps the
    /// result of every run in its undo history. Any thread.
    raster::Picture takeShownResult();
    void fitZoom() override;
    void showPreview(const QString &imageName, const raster::Picture &picture) override;
    void setWindowCaption(const QString &caption) override;
    /// After a save: opens the folder in the file manager. Without one, the status bar says so once a session:
    /// the user did not ask for the folder, and a box at every save would only be in the way.
    void openFolder(const QString &folder) override;
    /// The folder the user asked for (the Windows menu); without a file manager the status bar names it.
    void showFolder(const QString &folder);
    void releaseVideo(const QString &path) override;
    void videoMade(const QString &path, bool showPlayer) override;

    /// What the window does when a video is about to be written again (on its thread, while the caller
    /// waits) and when a video is made.
    std::function<void(const QString &path)> onReleaseVideo;
    std::function<void(const QString &path, bool showPlayer)> onVideoMade;

signals:
    void resultReady(const QImage &picture);
    void fitRequested();
    void zoomRequested(int percent);
    void zoomRangeRequested(int maximum);
    void previewReady(const QString &imageName, const QImage &picture);
    void captionChanged(const QString &caption);
    void messageReady(int type, const QString &text);
    /// A remark for the status bar, not worth a message box; afterStatus: it goes after what the status
    /// bar says now (a save's confirmation stays in front).
    void noteReady(const QString &text, bool afterStatus);

private:
    /// Runs f on the window's thread and returns its answer (a cancelled one while closing).
    template <class R, class F> R onWindowThread(F f);
    std::optional<QString> askOpenPictureFile(const QString &title, const QString &folder,
                                              const QStringList &filters);
    std::optional<session::SaveChoice> askSavePictureFile(const QString &title, const QString &folder,
                                                          const QStringList &filters);

    std::mutex m_shownMutex;
    raster::Picture m_shownResult;
    QPointer<QWidget> m_window;
    std::atomic<bool> m_closing{false};
    bool m_quiet = false;
    bool m_saidNoFileManager = false;
    QStringList m_messages;
};

} // namespace tg::ui
