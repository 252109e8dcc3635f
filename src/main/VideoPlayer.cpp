/*
 * Plays a video from a video::VideoReader frame by frame into a VideoView, in a window kept above
 * others, with seven tool buttons, a position slider, frame and length labels and a note line for
 * problems. The position is a media time in m_position; frameAt turns it into a frame index with
 * m_frameDuration, the duration divided by the frame count, and showFrame decodes only when that
 * index differs from m_shown. Playback is a QTimer at about the frame interval whose ticks pick
 * the frame due by an elapsed clock. m_settingBar marks slider changes made by the code so
 * positionBarChanged seeks only on user drags, and m_extra, measured once, is the window size
 * beyond the view, used to fit the window to a video.
 */
#include "main/VideoPlayer.h"

#include "persistence/WindowPlacement.h"

#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tg::ui {

namespace {

constexpr int kMinimumWidth = 316;

// llround rounds halves away from zero, e.g. 2.5 gives 3 and -2.5 gives -3.
int64_t roundToInt(double v)
{
    return int64_t(std::llround(v));
}

} // namespace

VideoView::VideoView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(16, 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VideoView::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    QSize size = m_picture.size();
    // Pictures are only shrunk, never enlarged: e.g. 800x600 in a 400x400 view becomes 400x300,
    // centred 50 pixels down.
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Smoothing only when the picture is scaled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, size != m_picture.size());
    painter.drawImage(target, m_picture);
}

VideoPlayer::VideoPlayer(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VideoPlayer"));
    setWindowTitle(QStringLiteral("Video Player"));

    auto *layout = new QVBoxLayout(this);
    m_controls = new QGroupBox(QStringLiteral("Player Control"), this);
    m_controls->setObjectName(QStringLiteral("Panel1"));
    m_controls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *controls = new QVBoxLayout(m_controls);
    auto *labels = new QHBoxLayout;
    m_index = new QLabel(QStringLiteral("Frame: 0 / 0"), m_controls);
    m_index->setObjectName(QStringLiteral("LabelIndex"));
    m_length = new QLabel(QStringLiteral("Length: 00:00,00"), m_controls);
    m_length->setObjectName(QStringLiteral("LabelLength"));
    m_length->setToolTip(QStringLiteral("The video's length in minutes.seconds,hundredths"));
    labels->addWidget(m_index);
    labels->addStretch(1);
    labels->addWidget(m_length);
    controls->addLayout(labels);

    auto *toolBar = new QHBoxLayout;
    toolBar->setSpacing(2);
    const QStyle::StandardPixmap glyphs[7] = {QStyle::SP_MediaPlay,         QStyle::SP_MediaPause,
                                              QStyle::SP_MediaSkipBackward, QStyle::SP_ArrowLeft,
                                              QStyle::SP_ArrowRight,        QStyle::SP_MediaSeekBackward,
                                              QStyle::SP_MediaSeekForward};
    const char *tips[7] = {"Play", "Pause", "Back to the start", "One frame back", "One frame forward",
                           "Ten frames back", "Ten frames forward"};
    for (int i = 0; i < 7; ++i) {
        auto *button = new QToolButton(m_controls);
        button->setObjectName(QStringLiteral("Toolbutton%1").arg(i + 1));
        button->setIcon(style()->standardIcon(glyphs[i]));
        button->setToolTip(QString::fromLatin1(tips[i]));
        // Checked state is used only as the highlight that setHighlights and releaseButton
        // control.
        button->setCheckable(true); // "checked" is the highlighted glyph
        button->setAutoRaise(true);
        // Buttons are numbered from 1: index i is Button(i + 1), and m_highlight holds Button b at
        // b - 1.
        const auto which = Button(i + 1);
        connect(button, &QToolButton::pressed, this, [this, which] { pressButton(which); });
        // Released comes after the button toggled itself: the highlights are set again from ours.
        connect(button, &QToolButton::released, this, [this, which] { releaseButton(which); });
        toolBar->addWidget(button);
        m_buttons[size_t(i)] = button;
    }
    toolBar->addStretch(1);
    controls->addLayout(toolBar);
    m_note = new QLabel(m_controls);
    m_note->setObjectName(QStringLiteral("LabelProblem"));
    m_note->setWordWrap(true);
    m_note->hide();
    controls->addWidget(m_note);
    layout->addWidget(m_controls);

    m_view = new VideoView(this);
    m_view->setObjectName(QStringLiteral("VidPlayer"));
    layout->addWidget(m_view, 1);
    m_bar = new QSlider(Qt::Horizontal, this);
    m_bar->setObjectName(QStringLiteral("VidPosBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->installEventFilter(this);
    connect(m_bar, &QSlider::valueChanged, this, &VideoPlayer::positionBarChanged);
    connect(m_bar, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_bar, &QSlider::sliderReleased, this, [this] { m_dragging = false; });
    layout->addWidget(m_bar);

    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VideoPlayer::tick);

    resize(430, 373);
    layout->activate();
    // Measured after activate so the layout has sized the view; e.g. a 410x250 view in the 430x373
    // window gives 20x123.
    m_extra = size() - m_view->size();
}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::loadVideoFile(const QString &path)
{
    // A path that is not a file is refused before anything is closed, so the current video stays.
    if (!QFileInfo(path).isFile())
        return false;
    // The current video is closed even if the new one then fails to open.
    closeVideo();
    auto reader = video::VideoReader::open(path);
    if (!reader) {
        setNote(reader.message());
        return false;
    }
    m_reader = std::move(*reader);
    m_frameCount = m_reader->frameCount();
    m_duration = m_reader->duration();
    // For example 10000 time units over 250 frames gives 40 per frame.
    m_frameDuration = double(m_duration) / m_frameCount;
    m_damage = m_reader->damage();
    // m_settingBar marks these slider changes as the code's own, so they do not seek.
    m_settingBar = true;
    m_bar->setRange(0, m_frameCount);
    m_bar->setValue(0);
    m_settingBar = false;
    goTo(0);
    setIndexLabel(0);
    m_length->setText(QStringLiteral("Length: ") + video::secs2str(m_duration));
    // The window fits the first decoded picture, or the reader's size when that frame failed.
    fitToPicture(picture().isNull() ? m_reader->size() : picture().size());
    return true;
}

void VideoPlayer::showPlayer()
{
    // Centred only on the first show; later shows keep the window where it is.
    if (!m_centred) {
        m_centred = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

void VideoPlayer::closeVideo()
{
    stopPlaying();
    m_reader.reset();
    m_frameCount = 0;
    m_frameDuration = 0;
    m_duration = 0;
    m_position = 0;
    m_shown = -1;
    m_damage.clear();
    m_frameProblem.clear();
    m_view->setPicture(QImage());
    m_index->setText(QStringLiteral("Frame: 0 / 0"));
    m_length->setText(QStringLiteral("Length: 00:00,00"));
    m_settingBar = true;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_settingBar = false;
    setNote(QString());
    setHighlights(0);
}

const QImage &VideoPlayer::picture() const
{
    return m_view->picture();
}

bool VideoPlayer::isHighlighted(Button button) const
{
    return m_highlight[size_t(button - 1)];
}

QString VideoPlayer::problem() const
{
    if (m_damage.isEmpty())
        return m_frameProblem;
    return m_frameProblem.isEmpty() ? m_damage : m_damage + QLatin1Char('\n') + m_frameProblem;
}

void VideoPlayer::pressButton(Button button)
{
    if (!m_reader) {
        setHighlights(int(button));
        return;
    }
    const double d = m_frameDuration;
    switch (button) {
    case Play:
        if (!isPlaying()) {
            // From the end the run starts over, as the engine does after the last frame.
            if (m_shown >= m_frameCount - 1)
                goTo(0);
            // m_playStart anchors the clock: each tick counts due frames from this one.
            m_playStart = m_shown;
            m_clock.start();
            // About one frame interval, e.g. 25 frames per second gives 40 ms, and at least 1 ms.
            m_timer.start(std::max(1, int(1000.0 / m_reader->framesPerSecond())));
        }
        break;
    case Pause:
        stopPlaying();
        break;
    case Start:
        stopPlaying();
        goTo(0);
        break;
    case OneBack:
    case OneForward:
    case TenBack:
    case TenForward: {
        stopPlaying();
        // For example with 40 per frame, TenForward moves the position by 400.
        const int64_t step = roundToInt((button == TenBack || button == TenForward ? 10 : 1) * d);
        goTo(m_position + (button == OneBack || button == TenBack ? -step : step));
        break;
    }
    }
    // Never past the end, never before the start.
    goTo(std::clamp<video::MediaTime>(m_position, 0, m_duration));
    // The frame index for the slider and label, e.g. 400 / 40 gives 10.
    const int64_t f = roundToInt(double(m_position) / d);
    m_settingBar = true;
    m_bar->setValue(int(f));
    m_settingBar = false;
    setIndexLabel(f);
    setHighlights(int(button));
}

void VideoPlayer::releaseButton(Button button)
{
    (void)button;
    // Step buttons stay highlighted only while held; Play, Pause and Start keep theirs, and every
    // button's checked state is set again from m_highlight since Qt toggled the released one
    // itself.
    for (Button b : {OneBack, OneForward, TenBack, TenForward})
        m_highlight[size_t(b - 1)] = false;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_highlight[i]);
}

void VideoPlayer::setHighlights(int pressed)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        // At most one button is highlighted; 0, as closeVideo passes, clears them all.
        m_highlight[i] = int(i) + 1 == pressed;
        m_buttons[i]->setChecked(m_highlight[i]);
    }
}

bool VideoPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere on the bar counts as dragging, not only on its handle.
    if (watched == m_bar) {
        if (event->type() == QEvent::MouseButtonPress)
            m_dragging = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
    }
    // The event still goes on, so the slider handles the press as usual.
    return QWidget::eventFilter(watched, event);
}

void VideoPlayer::positionBarChanged(int value)
{
    // Only changes during a press seek; slider changes made by the code are skipped through
    // m_settingBar.
    if (!m_dragging || m_settingBar || !m_reader)
        return;
    stopPlaying();
    // For example slider value 10 at 40 per frame seeks to 400.
    goTo(roundToInt(value * m_frameDuration));
    setIndexLabel(value);
    m_length->setText(QStringLiteral("Length: ") + video::secs2str(m_duration));
}

void VideoPlayer::tick()
{
    if (!m_reader) {
        stopPlaying();
        return;
    }
    // The frame due by the clock; late ticks skip the frames in between (they are decoded, not shown).
    const int due = m_playStart + 1 + int(m_clock.elapsed() * m_reader->framesPerSecond() / 1000.0);
    // At least one frame past the last one shown, even on an early tick, and at most the frame
    // count.
    const int next = std::max(m_shown + 1, std::min(due, m_frameCount));
    // Reaching the frame count stops playback and rewinds to the first frame.
    if (next >= m_frameCount) { // played to the end: back to the first frame, paused
        stopPlaying();
        goTo(0);
        setIndexLabel(0);
        m_settingBar = true;
        m_bar->setValue(0);
        m_settingBar = false;
        return;
    }
    // The position follows the frame shown, not the clock.
    m_position = roundToInt(next * m_frameDuration);
    showFrame(next);
    const int64_t f = roundToInt(double(m_position) / m_frameDuration);
    setIndexLabel(f);
    m_settingBar = true;
    m_bar->setValue(int(f));
    m_settingBar = false;
}

void VideoPlayer::stopPlaying()
{
    m_timer.stop();
}

int VideoPlayer::frameAt(video::MediaTime position) const
{
    // -1 when there are no frames; showFrame ignores negative indices.
    if (m_frameCount <= 0)
        return -1;
    // Negative positions count as 0; e.g. 1000 at 40 per frame gives frame 25, then clamped to the
    // last frame.
    const int64_t f = roundToInt(double(std::max<video::MediaTime>(0, position)) / m_frameDuration);
    return int(std::clamp<int64_t>(f, 0, m_frameCount - 1));
}

void VideoPlayer::goTo(video::MediaTime position)
{
    m_position = std::max<video::MediaTime>(0, position);
    showFrame(frameAt(m_position));
}

void VideoPlayer::showFrame(int n)
{
    // Nothing is decoded without a reader, for a negative index or for the frame already shown.
    if (!m_reader || n < 0 || n == m_shown)
        return;
    auto picture = m_reader->frame(n);
    if (picture) {
        m_frameProblem.clear();
        m_view->setPicture(picture->toImage());
    } else {
        m_frameProblem = picture.message(); // the last good picture stays on view
    }
    // Set even on failure, so the same bad frame is not decoded again until another frame has been
    // shown.
    m_shown = n;
    setNote(problem());
}

void VideoPlayer::fitToPicture(QSize picture)
{
    // At least kMinimumWidth wide, e.g. a 200x150 video with extra 20x123 gives 316x273.
    resize(std::max(kMinimumWidth, picture.width() + m_extra.width()), picture.height() + m_extra.height());
    // A larger video grows the window from where it is: it moves (and at most shrinks) so the whole
    // frame, title bar included, stays inside the screen.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frameMargins = frameGeometry().size() - geometry().size();
    // 8x32 is assumed when the window system reports no frame around the window.
    const QSize margins = frameMargins.width() > 0 || frameMargins.height() > 0 ? frameMargins : QSize(8, 32);
    const QRect area = screen->availableGeometry();
    // keepOnScreens gets the outer rectangle, frame included; its size differs only when it had to
    // shrink.
    if (const auto kept = persistence::keepOnScreens(QRect(pos(), size() + margins), {area})) {
        if (kept->size() != size() + margins)
            resize(kept->size() - margins);
        move(kept->topLeft());
    }
}

void VideoPlayer::setIndexLabel(int64_t frame)
{
    m_index->setText(QStringLiteral("Frame: %1/%2").arg(frame).arg(m_frameCount));
}

void VideoPlayer::setNote(const QString &text)
{
    m_note->setText(text);
    // Hidden when empty so the note takes no room.
    m_note->setVisible(!text.isEmpty());
}

} // namespace tg::ui
