/*
 * Fetches a small INI update page, parses it into UpdateInfo and can then download the offered
 * file through a QSaveFile. check and download each start one network reply held in m_reply; while
 * it is set both return at once, and every handler compares its reply with m_reply so signals from
 * a reply no longer current do nothing. Each request goes through get, which lets a redirect
 * through only when isAllowedUpdateAddress permits it from the page's address. Aborts this class
 * starts itself store their reason in m_abortReason, which the finish handlers report before any
 * network error. download needs a completed check that found a newer version with a download
 * address.
 */
#include "main/UpdateCheck.h"

#include "session/SettingsFile.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QVersionNumber>

namespace tg::ui {

namespace {

const QString kSection = QStringLiteral("Update");

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// A dotted version with nothing after it ("1.2.3"; not "1.2-beta", which we never publish).
QVersionNumber strictVersion(const QString &text)
{
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    // fromString stops at the first character it cannot take, so end equals the length only when
    // the whole text parsed: "1.2.3" gives 1.2.3, "1.2-beta" stops early and gives a null version.
    return end == text.size() ? version : QVersionNumber();
}

QString networkReason(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("the server %1 refused the connection").arg(reply->url().host());
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the server %1 was not found").arg(reply->url().host());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer timeout gives
        return QStringLiteral("the server %1 did not answer in time").arg(reply->url().host());
    default:
        return reply->errorString();
    }
}

} // namespace

bool isAllowedUpdateAddress(const QUrl &from, const QUrl &to)
{
    if (!isWebAddress(to))
        return false;
    if (to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return isWebAddress(from) && from.host().compare(to.host(), Qt::CaseInsensitive) == 0;
}

Result<UpdateInfo> parseUpdatePage(const QByteArray &page, const QUrl &pageUrl, const QString &currentVersion)
{
    session::SettingsFile ini;
    ini.loadData(page);
    UpdateInfo info;
    info.version = ini.readText(kSection, QStringLiteral("Version")).trimmed();
    const QVersionNumber offered = strictVersion(info.version);
    if (offered.isNull())
        return Status::error(QStringLiteral("the update page names no version"));
    // Stored as QVersionNumber writes it, so "01.2" becomes "1.2".
    info.version = offered.toString();
    // Notes are cut to 300 characters.
    info.notes = ini.readText(kSection, QStringLiteral("Notes")).trimmed().left(300);
    // Trailing zeros say nothing: 0.1.0.0 is 0.1.
    info.newer = QVersionNumber::compare(offered.normalized(),
                                         QVersionNumber::fromString(currentVersion).normalized()) > 0;

    const QString download = ini.readText(kSection, QStringLiteral("Download")).trimmed();
    if (!download.isEmpty()) {
        info.download = pageUrl.resolved(QUrl(download));
        if (!isAllowedUpdateAddress(pageUrl, info.download))
            return Status::error(
                QStringLiteral("the update page offers a download from an address we do not use"));
    }
    // A page naming no newer version may omit the download; it then parses with an empty address.
    if (info.newer && info.download.isEmpty())
        return Status::error(QStringLiteral("the update page names a new version but no download"));
    return info;
}

// The network manager is a child of this object, so Qt deletes it with the checker.
UpdateCheck::UpdateCheck(QUrl page, QString currentVersion, QObject *parent)
    : QObject(parent), m_page(std::move(page)), m_currentVersion(std::move(currentVersion)),
      m_network(new QNetworkAccessManager(this))
{
}

UpdateCheck::~UpdateCheck()
{
    // Disconnecting first keeps the finished signal that abort emits from reaching handlers of an
    // object being destroyed; m_reply is a QPointer, so it is null once the reply is deleted.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // An unfinished download leaves no file behind: the QSaveFile discards it.
}

QNetworkReply *UpdateCheck::get(const QUrl &url, const QUrl &origin)
{
    QNetworkRequest request(url);
    // With this policy each redirect waits until redirectAllowed is emitted; the handler below
    // emits it or aborts, for at most 5 redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_timeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Trevoglyn/") + m_currentVersion);
    // Cleared per request so a reason from the previous transfer is not reported again.
    m_abortReason.clear();
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::redirected, this, [this, reply, origin](const QUrl &to) {
        if (isAllowedUpdateAddress(origin, to)) {
            emit reply->redirectAllowed();
        } else {
            // Stored before abort so the finish handler reports this rather than the cancellation
            // error.
            m_abortReason =
                QStringLiteral("the server sent us on to %1, which we do not follow").arg(to.host());
            reply->abort();
        }
    });
    return reply;
}

void UpdateCheck::check()
{
    // A call during a check or download is ignored without any signal.
    if (m_reply)
        return;
    // Clearing first means a failed check leaves newer false, and download then refuses.
    m_info = UpdateInfo();
    m_pageBytes.clear();
    if (!isWebAddress(m_page)) {
        emit checkFailed(
            QStringLiteral("the update page \"%1\" is not a web address").arg(m_page.toString()));
        return;
    }
    QNetworkReply *reply = get(m_page, m_page);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != m_reply)
            return;
        // Reads at most one byte past the limit, e.g. with 65536 bytes held it asks for 1;
        // reaching 65537 marks the page too large, so the buffer never grows beyond kMaxPageBytes
        // + 1.
        m_pageBytes += reply->read(kMaxPageBytes + 1 - m_pageBytes.size());
        if (m_pageBytes.size() > kMaxPageBytes) {
            m_abortReason = QStringLiteral("the update page is too large");
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            pageFinished();
    });
}

void UpdateCheck::pageFinished()
{
    QNetworkReply *reply = m_reply;
    // Cleared before any signal so busy() is already false and a receiver may start a new check
    // from its slot.
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_abortReason.isEmpty()) {
        emit checkFailed(m_abortReason);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit checkFailed(networkReason(reply));
        return;
    }
    // Bytes still unread at the end are taken with the same one-past-the-limit read.
    m_pageBytes += reply->read(kMaxPageBytes + 1 - m_pageBytes.size());
    if (m_pageBytes.size() > kMaxPageBytes) {
        emit checkFailed(QStringLiteral("the update page is too large"));
        return;
    }
    // The reply's URL is the address after redirects, which relative download addresses resolve
    // against.
    Result<UpdateInfo> info = parseUpdatePage(m_pageBytes, reply->url(), m_currentVersion);
    if (!info) {
        emit checkFailed(info.message());
        return;
    }
    m_info = info.take();
    emit informationReceived(m_info);
    if (m_info.newer)
        emit updateAvailable(m_info);
}

void UpdateCheck::download(const QString &path)
{
    if (m_reply)
        return;
    if (!m_info.newer || m_info.download.isEmpty()) {
        emit downloadFailed(QStringLiteral("there is nothing to download"));
        return;
    }
    // QSaveFile writes elsewhere and replaces path only on commit.
    m_target = std::make_unique<QSaveFile>(path);
    if (!m_target->open(QIODevice::WriteOnly)) {
        const QString reason = QStringLiteral("%1: %2").arg(path, m_target->errorString());
        // Reset so m_target is null whenever no download runs.
        m_target.reset();
        emit downloadFailed(reason);
        return;
    }
    m_written = 0;
    emit downloadStarted(QFileInfo(path).fileName());
    // Redirect checks use the update page as origin, so an http redirect is allowed only onto the
    // page's own host.
    QNetworkReply *reply = get(m_info.download, m_page);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            downloadData();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply == m_reply)
            emit downloadProgress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            downloadDone();
    });
}

void UpdateCheck::downloadData()
{
    // Data arriving after this class aborted the transfer is dropped.
    if (!m_target || !m_abortReason.isEmpty())
        return;
    const QByteArray bytes = m_reply->readAll();
    // Checked before writing, so the file never exceeds kMaxDownloadBytes.
    if (m_written + bytes.size() > kMaxDownloadBytes) {
        m_abortReason = QStringLiteral("the download is larger than any version of the program");
        m_reply->abort();
        return;
    }
    if (m_target->write(bytes) != bytes.size()) {
        m_abortReason = QStringLiteral("%1: %2").arg(m_target->fileName(), m_target->errorString());
        m_reply->abort();
        return;
    }
    m_written += bytes.size();
}

void UpdateCheck::downloadDone()
{
    // Takes bytes that arrived after the last readyRead.
    downloadData();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    QString reason = m_abortReason;
    if (reason.isEmpty() && reply->error() != QNetworkReply::NoError)
        reason = networkReason(reply);
    // commit runs only when everything before it succeeded.
    if (reason.isEmpty() && !m_target->commit())
        reason = QStringLiteral("%1: %2").arg(m_target->fileName(), m_target->errorString());
    const QString path = m_target->fileName();
    // On any failure the written data is discarded.
    if (!reason.isEmpty())
        m_target->cancelWriting();
    // Reset before the signals so a handler may start a new download.
    m_target.reset();
    if (reason.isEmpty())
        emit downloadFinished(path);
    else
        emit downloadFailed(reason);
}

} // namespace tg::ui
