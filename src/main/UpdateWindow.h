#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tg::ui {

class UpdateCheck;
struct UpdateInfo;

/**
 * The update progress window: shows what the update check reports, in
 * order (checking, the version information, an update that is available,
 * the download with its file name and progress, the end of the download)
 * and offers the download button once a newer version is known.
 */
class UpdateWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Stage { Checking, NoCheck, Received, Available, Downloading, Downloaded, DownloadFailed };

    /// Asks where the download goes; gets a suggested path, gives none when the user cancels.
    using SaveAsker = std::function<std::optional<QString>(const QString &suggested)>;

    /// Takes the check over (it becomes a child of the window) and shows what it already knows.
    UpdateWindow(UpdateCheck *check, SaveAsker askSavePath, QWidget *parent = nullptr);

    /// Starts a new check unless one or a download is under way.
    void start();
    Stage stage() const { return m_stage; }
    UpdateCheck &check() { return *m_check; }

signals:
    /// The update page was read: the date of the last check may be stored.
    void checkSucceeded();

private:
    void received(const UpdateInfo &info);
    void available(const UpdateInfo &info);
    void downloadPressed();
    void setStage(Stage stage, const QString &text);

    UpdateCheck *m_check;
    SaveAsker m_askSavePath;
    Stage m_stage = Stage::Checking;
    QLabel *m_status;
    QLabel *m_info;
    QProgressBar *m_progress;
    QPushButton *m_download;
};

} // namespace tg::ui
