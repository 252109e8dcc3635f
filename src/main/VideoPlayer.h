#pragma once

#include "video/VideoReader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QSlider;
class QToolButton;

namespace tg::ui {

/// The picture of the player: the frame shown at its own size, centred, shrunk to fit a smaller window.
class VideoView : public QWidget
{
    Q_OBJECT

public:
    explicit VideoView(QWidget *parent = nullptr);
    void setPicture(QImage picture);
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_picture;
};

/**
 * The video player window: plays a video frame-exactly at its own rate, pauses, goes back to the start
 * and one or ten frames back or forward, and seeks while the position bar is dragged. Positions are
 * media times; the frame shown at position p is Round(p / frame duration), the last frame for the end.
 * Playing to the end rewinds to the first frame and pauses.
 *
 * The window stays on top, is made hidden and keeps its video open while hidden, until another video is
 * loaded or `closeVideo` lets the file go (before the video is written again).
 */
class VideoPlayer : public QWidget
{
    Q_OBJECT

public:
    /// The tool buttons, in their order on the tool bar.
    enum Button { Play = 1, Pause, Start, OneBack, OneForward, TenBack, TenForward };

    explicit VideoPlayer(QWidget *parent = nullptr);
    ~VideoPlayer() override;

    /// Opens a video and shows its first frame, paused. Nothing happens for a missing file; a file that
    /// cannot be read leaves the player empty with the reason shown. True when a video is open.
    bool loadVideoFile(const QString &path);
    /// Shows the window when it is hidden and brings it to the front.
    void showPlayer();
    /// Stops and closes the open video, so its file may be replaced.
    void closeVideo();

    /// What pressing and releasing a tool button does (the buttons call these).
    void pressButton(Button button);
    void releaseButton(Button button);

    bool hasVideo() const { return bool(m_reader); }
    bool isPlaying() const { return m_timer.isActive(); }
    int frameCount() const { return m_frameCount; }
    /// The number of the frame on view.
    int shownFrame() const { return m_shown; }
    video::MediaTime position() const { return m_position; }
    const QImage &picture() const;
    bool isHighlighted(Button button) const;
    /// What went wrong with the open video (damage, a frame that did not decode), else empty.
    QString problem() const;

    /// The space the window needs around the picture, taken at creation.
    QSize extraSize() const { return m_extra; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void positionBarChanged(int value);
    void goTo(video::MediaTime position);
    void showFrame(int n);
    void setHighlights(int pressed);
    void fitToPicture(QSize picture);
    void stopPlaying();
    int frameAt(video::MediaTime position) const;
    void setIndexLabel(int64_t frame);
    void setNote(const QString &text);

    std::unique_ptr<video::VideoReader> m_reader;
    int m_frameCount = 0;
    double m_frameDuration = 0;
    video::MediaTime m_duration = 0;
    video::MediaTime m_position = 0;
    int m_shown = -1;
    bool m_dragging = false;
    bool m_settingBar = false;
    bool m_centred = false;
    QString m_damage;
    QString m_frameProblem;

    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_playStart = 0; // the frame shown when playing started

    QLabel *m_index;
    QLabel *m_length;
    QLabel *m_note;
    std::array<QToolButton *, 7> m_buttons{};
    std::array<bool, 7> m_highlight{};
    QWidget *m_controls;
    VideoView *m_view;
    QSlider *m_bar;
    QSize m_extra;
};

} // namespace tg::ui
