#pragma once

#include "raster/Status.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QSaveFile;

namespace tg::ui {

/// What the update page says.
struct UpdateInfo
{
    QString version;    ///< the newest version, dotted numbers
    QUrl download;      ///< where it is, resolved against the page's address
    QString notes;      ///< one line about it, may be empty
    bool newer = false; ///< the version is newer than ours
};

/**
 * Reads the update page: an INI text
 *
 *     [Update]
 *     Version=0.2.0
 *     Download=https://trevoglyn.example/Trevoglyn-0.2.0.tar.gz
 *     Notes=Faster spheres
 *
 * The download must be an https address or lie on the page's own host, the
 * same rule redirects follow.
 */
Result<UpdateInfo> parseUpdatePage(const QByteArray &page, const QUrl &pageUrl,
                                   const QString &currentVersion);

/// A web address the checker may go to from `from`: https anywhere, http only on the same host.
bool isAllowedUpdateAddress(const QUrl &from, const QUrl &to);

/**
 * Checks the update page and downloads what it offers. Signals follow each
 * other in this order: informationReceived, then updateAvailable when the
 * page names a newer version; or checkFailed when no check was possible
 * (no network, no such host, a timeout, an HTTP error, a page that is not an
 * update page). A download reports downloadStarted, downloadProgress and
 * then downloadFinished or downloadFailed. The download is written
 * atomically to the chosen file and never run.
 */
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    /// Largest update page read.
    static constexpr qint64 kMaxPageBytes = 64 * 1024;
    /// Largest download written.
    static constexpr qint64 kMaxDownloadBytes = 1024LL * 1024 * 1024;

    UpdateCheck(QUrl page, QString currentVersion, QObject *parent = nullptr);
    ~UpdateCheck() override;

    /// Without progress for this long, a transfer gives up (10 s unless changed).
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }

    void check();
    /// Downloads the offered file to path; only after updateAvailable.
    void download(const QString &path);
    bool busy() const { return m_reply != nullptr; }
    const UpdateInfo &info() const { return m_info; }

signals:
    void informationReceived(const tg::ui::UpdateInfo &info);
    void updateAvailable(const tg::ui::UpdateInfo &info);
    void checkFailed(const QString &reason);
    void downloadStarted(const QString &fileName);
    void downloadProgress(qint64 received, qint64 total);
    void downloadFinished(const QString &path);
    void downloadFailed(const QString &reason);

private:
    QNetworkReply *get(const QUrl &url, const QUrl &origin);
    void pageFinished();
    void downloadData();
    void downloadDone();

    QUrl m_page;
    QString m_currentVersion;
    int m_timeout = 10000;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_pageBytes;
    QString m_abortReason; ///< why we aborted the transfer ourselves
    UpdateInfo m_info;
    std::unique_ptr<QSaveFile> m_target;
    qint64 m_written = 0;
};

} // namespace tg::ui
