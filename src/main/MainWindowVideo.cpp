// The video panel of the control window, its menu entries and the player the videos go to.

#include "main/ControlBinder.h"
#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "main/VideoPlayer.h"
#include "main/WindowHost.h"
#include "video/VideoControls.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tg::ui {

namespace {

constexpr int kPreviewHeight = 96;

} // namespace

QWidget *MainWindow::buildVideoPage()
{
    auto *page = m_binder->widget(QStringLiteral("VideoPanel"), m_controlWindow);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_binder->buildGroup(QStringLiteral("GroupBox10"), page));

    // The frame being made and its six values, in columns under their headings; the script buttons below.
    auto *automation = qobject_cast<QGroupBox *>(m_binder->widget(QStringLiteral("GroupBox9"), page));
    auto *grid = new QGridLayout(automation);
    grid->addWidget(m_binder->widget(QStringLiteral("Label37"), automation), 0, 0);
    grid->addWidget(m_binder->widget(QStringLiteral("FrameNr"), automation), 1, 0);
    for (int p = 1; p <= 6; ++p) {
        auto *heading = new QLabel(QStringLiteral("P%1").arg(p), automation);
        QWidget *value = m_binder->widget(QStringLiteral("AutomP%1").arg(p), automation);
        const QString hint = QStringLiteral("Parameter %1 of the frame being made.").arg(p);
        heading->setToolTip(hint);
        value->setToolTip(hint);
        grid->addWidget(heading, 0, p);
        grid->addWidget(value, 1, p);
    }
    m_binder->widget(QStringLiteral("FrameNr"))->setToolTip(QStringLiteral("The frame being made."));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_binder->widget(QStringLiteral("LoadScriptBtn"), automation));
    buttons->addWidget(m_binder->widget(QStringLiteral("ReloadBtn"), automation));
    grid->addLayout(buttons, 2, 0, 1, 7);
    layout->addWidget(automation);

    QWidget *controls = m_binder->buildGroup(QStringLiteral("GroupBox11"), page);
    // The picture the frames are made from, cut to the frame's shape.
    QWidget *panel7 = m_binder->widget(QStringLiteral("Panel7"));
    auto *previewLayout = new QVBoxLayout(panel7);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_videoPreview = new QLabel(panel7);
    m_videoPreview->setObjectName(QStringLiteral("Image5"));
    m_videoPreview->setAlignment(Qt::AlignCenter);
    m_videoPreview->setFixedHeight(kPreviewHeight);
    m_videoPreview->setMinimumWidth(kPreviewHeight * 16 / 9);
    m_videoPreview->setToolTip(panel7->toolTip());
    previewLayout->addWidget(m_videoPreview);
    showVideoSource();
    layout->addWidget(controls);
    layout->addStretch(1);
    return page;
}

void MainWindow::showVideoSource()
{
    if (!m_videoPreview)
        return;
    if (m_videoSource.isNull()) {
        m_videoPreview->clear();
        return;
    }
    m_videoPreview->setPixmap(QPixmap::fromImage(m_videoSource)
                                  .scaled(QSize(kPreviewHeight * 16 / 9, kPreviewHeight), Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
}

void MainWindow::wireVideoPlayer()
{
    m_host->onReleaseVideo = [this](const QString &) {
        if (!m_player)
            return;
        m_player->closeVideo();
        m_player->hide();
    };
    m_host->onVideoMade = [this](const QString &path, bool showPlayer) {
        if (!m_player)
            m_player = new VideoPlayer(this);
        m_player->loadVideoFile(path);
        if (showPlayer && !m_player->isVisible())
            m_player->showPlayer();
    };
}

void MainWindow::showVideoPlayer()
{
    // Only a video made in this run of the program (as "Save video" offers): without one nothing
    // happens; with one the player shows it from its first frame.
    const QString movie = video::videoPath(m_session);
    if (!video::videoMadeInThisRun(m_session) || !QFileInfo::exists(movie))
        return;
    if (!m_player)
        m_player = new VideoPlayer(this);
    m_player->showPlayer();
    m_player->loadVideoFile(movie);
}

} // namespace tg::ui
