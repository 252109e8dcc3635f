/*
 * Mirrors an UpdateCheck's signals in a dialog: a status line, a plain-text information label, a
 * progress bar and a Download button, with each step recorded in m_stage by setStage. The
 * constructor takes ownership of the check, connects all seven of its signals and, when the check
 * already holds a version, replays received and available; otherwise it shows the checking stage.
 * start launches a new check; downloadPressed asks for a path through the SaveAsker and starts the
 * download. The Download button is enabled by available and, after a failed download, again when a
 * newer version is known.
 */
#include "main/UpdateWindow.h"

#include "main/UpdateCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tg::ui {

UpdateWindow::UpdateWindow(UpdateCheck *check, SaveAsker askSavePath, QWidget *parent)
    : QDialog(parent), m_check(check), m_askSavePath(std::move(askSavePath))
{
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral("Trevoglyn update"));
    // Reparented so the check is deleted with the dialog, and its destructor aborts any transfer
    // still running.
    m_check->setParent(this);

    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("UpdateStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("UpdateInfo"));
    m_info->setWordWrap(true);
    // Plain text because the version and notes come from the downloaded page; any markup in them
    // is shown literally.
    m_info->setTextFormat(Qt::PlainText);
    layout->addWidget(m_info);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("UpdateProgress"));
    // A range of 0 to 0 shows an indeterminate busy bar.
    m_progress->setRange(0, 0); // busy until the size is known
    layout->addWidget(m_progress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_download = new QPushButton(QStringLiteral("Download"), this);
    m_download->setObjectName(QStringLiteral("DownloadBtn"));
    m_download->setEnabled(false);
    connect(m_download, &QPushButton::clicked, this, &UpdateWindow::downloadPressed);
    buttons->addWidget(m_download);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(m_check, &UpdateCheck::informationReceived, this, &UpdateWindow::received);
    connect(m_check, &UpdateCheck::updateAvailable, this, &UpdateWindow::available);
    connect(m_check, &UpdateCheck::checkFailed, this, [this](const QString &reason) {
        m_info->clear();
        // Range 0 to 1 at value 0 shows an empty, stopped bar.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        setStage(Stage::NoCheck, QStringLiteral("No update check was possible: %1.").arg(reason));
    });
    connect(m_check, &UpdateCheck::downloadStarted, this, [this](const QString &fileName) {
        m_download->setEnabled(false);
        m_progress->setRange(0, 0);
        setStage(Stage::Downloading, QStringLiteral("Downloading %1 ...").arg(fileName));
    });
    connect(m_check, &UpdateCheck::downloadProgress, this, [this](qint64 received, qint64 total) {
        // When the size is unknown (total 0 or less) the busy bar stays.
        if (total > 0) {
            m_progress->setRange(0, 1000);
            // In thousandths, e.g. 3 MB of 12 MB gives 250; the minimum caps it at 1000 should
            // received exceed total.
            m_progress->setValue(int(std::min<qint64>(1000, received * 1000 / total)));
        }
    });
    connect(m_check, &UpdateCheck::downloadFinished, this, [this](const QString &path) {
        m_progress->setRange(0, 1);
        m_progress->setValue(1);
        setStage(Stage::Downloaded,
                 QStringLiteral("The new version is saved as %1. Install it when you are ready.")
                     .arg(QDir::toNativeSeparators(path)));
    });
    connect(m_check, &UpdateCheck::downloadFailed, this, [this](const QString &reason) {
        // Re-enabled only while a newer version is known, so the download can be tried again.
        m_download->setEnabled(m_check->info().newer);
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        setStage(Stage::DownloadFailed, QStringLiteral("The download failed: %1.").arg(reason));
    });

    // A check that has already found something (the automatic one) is shown as it is.
    if (!m_check->info().version.isEmpty()) {
        // Uses the same handlers as the live signals, so the window looks the same; checkSucceeded
        // emitted here, during construction, reaches no receiver connected afterwards.
        received(m_check->info());
        if (m_check->info().newer)
            available(m_check->info());
    } else {
        setStage(Stage::Checking, QStringLiteral("Checking for a new version ..."));
    }
}

void UpdateWindow::start()
{
    // Nothing in the window changes while a transfer runs.
    if (m_check->busy())
        return;
    m_info->clear();
    m_download->setEnabled(false);
    m_progress->setRange(0, 0);
    // The window is reset before check, since check can emit checkFailed at once for a bad page
    // address and that must overwrite this.
    setStage(Stage::Checking, QStringLiteral("Checking for a new version ..."));
    m_check->check();
}

void UpdateWindow::received(const UpdateInfo &info)
{
    // Our own version comes from the TREVOGLYN_VERSION build macro.
    QString text = QStringLiteral("Newest version: %1\nThis version: %2")
                       .arg(info.version, QStringLiteral(TREVOGLYN_VERSION));
    if (!info.notes.isEmpty())
        text += QLatin1Char('\n') + info.notes;
    m_info->setText(text);
    // Disabled even for a newer version; available, emitted right after, enables it.
    m_download->setEnabled(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    // For a newer version this text is soon replaced by the one available sets.
    setStage(Stage::Received, info.newer ? QStringLiteral("Version information received.")
                                         : QStringLiteral("You have the newest version."));
    emit checkSucceeded();
}

void UpdateWindow::available(const UpdateInfo &info)
{
    m_download->setEnabled(true);
    setStage(Stage::Available, QStringLiteral("Version %1 is available.").arg(info.version));
}

void UpdateWindow::downloadPressed()
{
    // Repeats the button's own condition in case the slot is reached otherwise.
    if (m_check->busy() || !m_check->info().newer)
        return;
    // The suggestion is the last segment of the download URL's path, e.g. Trevoglyn-0.2.0.tar.gz;
    // a path ending in "/" gives the version-based name.
    QString fileName = QFileInfo(m_check->info().download.path()).fileName();
    if (fileName.isEmpty())
        fileName = QStringLiteral("Trevoglyn-%1").arg(m_check->info().version);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Without an asker the click counts as cancelled.
    const std::optional<QString> path =
        m_askSavePath ? m_askSavePath(QDir(folder).filePath(fileName)) : std::nullopt;
    if (!path || path->isEmpty())
        return;
    m_check->download(*path);
}

void UpdateWindow::setStage(Stage stage, const QString &text)
{
    m_stage = stage;
    m_status->setText(text);
}

} // namespace tg::ui
