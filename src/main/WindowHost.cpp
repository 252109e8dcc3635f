#include "main/WindowHost.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace tg::ui {

WindowHost::WindowHost(QWidget *window) : QObject(window), m_window(window)
{
    // Messages from a worker thread are shown on the window's thread.
    connect(
        this, &WindowHost::messageReady, this,
        [this](int type, const QString &text) {
            m_messages << text;
            if (m_quiet || !m_window)
                return;
            switch (session::MessageType(type)) {
            case session::MessageType::Error:
                QMessageBox::critical(m_window, QStringLiteral("Trevoglyn"), text);
                break;
            case session::MessageType::Warning:
                QMessageBox::warning(m_window, QStringLiteral("Trevoglyn"), text);
                break;
            default:
                QMessageBox::information(m_window, QStringLiteral("Trevoglyn"), text);
                break;
            }
        },
        Qt::QueuedConnection);
}

void WindowHost::showMessage(session::MessageType type, const QString &text)
{
    emit messageReady(int(type), text);
}

namespace {
QString joinFilters(const QStringList &filters)
{
    QStringList qt;
    for (QString f : filters)
        qt << f.replace(QLatin1Char(';'), QLatin1Char(' '));
    return qt.join(QStringLiteral(";;"));
}
} // namespace

template <class R, class F> R WindowHost::onWindowThread(F f)
{
    if (QThread::currentThread() == thread())
        return m_closing ? R{} : f();
    R answer{};
    QMetaObject::invokeMethod(
        this, [&] { answer = m_closing ? R{} : f(); }, Qt::BlockingQueuedConnection);
    return answer;
}

std::optional<QString> WindowHost::openPictureFile(const QString &title, const QString &folder,
                                                   const QStringList &filters)
{
    return onWindowThread<std::optional<QString>>([&] { return askOpenPictureFile(title, folder, filters); });
}

std::optional<QString> WindowHost::askOpenPictureFile(const QString &title, const QString &folder,
                                                      const QStringList &filters)
{
    if (m_quiet)
        return openAnswer ? openAnswer() : std::nullopt;
    const QString path = QFileDialog::getOpenFileName(
        m_window, title.isEmpty() ? QStringLiteral("Open picture") : title, folder, joinFilters(filters));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<session::SaveChoice> WindowHost::savePictureFile(const QString &title, const QString &folder,
                                                               const QStringList &filters)
{
    return onWindowThread<std::optional<session::SaveChoice>>(
        [&] { return askSavePictureFile(title, folder, filters); });
}

std::optional<session::SaveChoice> WindowHost::askSavePictureFile(const QString &title, const QString &folder,
                                                                  const QStringList &filters)
{
    if (m_quiet)
        return saveAnswer ? saveAnswer() : std::nullopt;
    QString selected;
    const QString joined = joinFilters(filters);
    const QString path = QFileDialog::getSaveFileName(m_window, title, folder, joined, &selected);
    if (path.isEmpty())
        return std::nullopt;
    return session::SaveChoice{path, int(joined.split(QStringLiteral(";;")).indexOf(selected))};
}

std::optional<QFont> WindowHost::chooseFont(const QFont &current)
{
    return onWindowThread<std::optional<QFont>>([&]() -> std::optional<QFont> {
        if (m_quiet)
            return std::nullopt;
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, m_window);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    });
}

void WindowHost::showResult(const raster::Picture &picture)
{
    emit resultReady(picture.toImage());
}

void WindowHost::fitZoom()
{
    emit fitRequested();
}

void WindowHost::showPreview(const QString &imageName, const raster::Picture &picture)
{
    emit previewReady(imageName, picture.toImage());
}

void WindowHost::setWindowCaption(const QString &caption)
{
    emit captionChanged(caption);
}

void WindowHost::openFolder(const QString &folder)
{
    // The desktop's file manager, without a shell in between.
    QMetaObject::invokeMethod(
        this, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }, Qt::AutoConnection);
}

} // namespace tg::ui
