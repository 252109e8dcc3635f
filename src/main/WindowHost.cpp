/*
 * Carries the session's requests between a run's worker thread and the window. Messages, pictures,
 * zoom and caption changes leave as signals, and messages go through a queued connection to the
 * window's thread. Dialogs go through onWindowThread, which makes a worker wait until the window's
 * thread has answered. In quiet mode the installed answerer functions answer the dialogs, and
 * message boxes are only recorded in m_messages. Once setClosing is on, every request made through
 * onWindowThread returns an empty answer without running, and showResult keeps the last result
 * under a mutex so takeShownResult can collect it from any thread.
 */
#include "main/WindowHost.h"

#include <utility>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QColorDialog>
#include <QEventLoop>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

namespace tg::ui {

// The host is a QObject child of the window, so Qt deletes it along with the window; m_window is a
// QPointer and reads as null if the window goes first.
WindowHost::WindowHost(QWidget *window) : QObject(window), m_window(window)
{
    // Messages from a worker thread are shown on the window's thread.
    connect(
        this, &WindowHost::messageReady, this,
        [this](int type, const QString &text) {
            // Every message is recorded, quiet or not, so messages() can hand them back to tests.
            m_messages << text;
            // Nothing is shown in quiet mode or once the window is gone; the text has already been
            // recorded.
            if (m_quiet || !m_window)
                return;
            // Any type other than Error or Warning gets the information icon.
            const QMessageBox::Icon icon =
                session::MessageType(type) == session::MessageType::Error     ? QMessageBox::Critical
                : session::MessageType(type) == session::MessageType::Warning ? QMessageBox::Warning
                                                                              : QMessageBox::Information;
            QMessageBox box(icon, QStringLiteral("Trevoglyn"), text, QMessageBox::Ok, m_window);
            // A message has a title and a close button; nothing to minimise or maximise.
            box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
            // exec runs a local event loop, so the window keeps working while the box waits for
            // Ok.
            box.exec();
        },
        Qt::QueuedConnection);
}

void WindowHost::showMessage(session::MessageType type, const QString &text)
{
    // The queued connection made in the constructor delivers this on the window's thread,
    // whichever thread emits it, and the caller does not wait for the box to close.
    emit messageReady(int(type), text);
}

namespace {
// Turns each filter into Qt's form by replacing its semicolons with spaces, then joins the filters
// with ";;"; "Images (*.png;*.jpg)" becomes "Images (*.png *.jpg)".
QString joinFilters(const QStringList &filters)
{
    QStringList qt;
    // f is taken by value because replace changes the string in place.
    for (QString f : filters)
        qt << f.replace(QLatin1Char(';'), QLatin1Char(' '));
    return qt.join(QStringLiteral(";;"));
}
} // namespace

// On the window's thread f runs at once. From another thread BlockingQueuedConnection posts the
// lambda and waits, so capturing answer and f's captures by reference stays valid until it
// returns.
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
    // In quiet mode no dialog appears: openAnswer decides, and with none installed the request
    // counts as cancelled.
    if (m_quiet)
        return openAnswer ? openAnswer() : std::nullopt;
    const QString path = QFileDialog::getOpenFileName(
        m_window, title.isEmpty() ? QStringLiteral("Open picture") : title, folder, joinFilters(filters));
    // An empty path is how QFileDialog reports a cancel.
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

std::optional<session::SaveChoice> WindowHost::askSavePictureFile(const QString &title, const QString &start,
                                                                  const QStringList &filters)
{
    if (m_quiet)
        return saveAnswer ? saveAnswer(start, filters) : std::nullopt;
    // The filters get the same conversion as in joinFilters but stay a list, because the chosen
    // filter is looked up in it afterwards.
    QStringList qtFilters;
    for (QString f : filters)
        qtFilters << f.replace(QLatin1Char(';'), QLatin1Char(' '));
    QFileDialog dialog(m_window, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters);
    // start may name a folder or a suggested file: a folder is opened as it is, and a file opens
    // its folder with its name already filled in.
    if (QFileInfo(start).isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(QFileInfo(start).absolutePath());
        dialog.selectFile(QFileInfo(start).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The index of the type the user chose decides the type of a name typed without an extension.
    return session::SaveChoice{dialog.selectedFiles().constFirst(),
                               int(qtFilters.indexOf(dialog.selectedNameFilter()))};
}

std::optional<QFont> WindowHost::chooseFont(const QFont &current)
{
    // The quiet check runs inside the lambda, so m_quiet is read on the window's thread together
    // with the dialog.
    return onWindowThread<std::optional<QFont>>([&]() -> std::optional<QFont> {
        if (m_quiet)
            return std::nullopt;
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, m_window);
        // A cancelled font dialog leaves ok false and yields no answer.
        return ok ? std::optional<QFont>(font) : std::nullopt;
    });
}

std::optional<raster::Rgb> WindowHost::chooseColour(const QString &title, raster::Rgb initial)
{
    return onWindowThread<std::optional<raster::Rgb>>([&]() -> std::optional<raster::Rgb> {
        if (m_quiet)
            return colourAnswer ? colourAnswer() : std::nullopt;
        // QColorDialog gives back an invalid colour when cancelled, which becomes nullopt.
        const QColor chosen = QColorDialog::getColor(QColor(initial.r, initial.g, initial.b), m_window, title);
        if (!chosen.isValid())
            return std::nullopt;
        // Qt's channel values lie in 0..255, so the casts to uint8_t keep every value.
        return raster::Rgb{uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())};
    });
}

std::optional<QString> WindowHost::askText(const QString &title, const QString &prompt)
{
    return onWindowThread<std::optional<QString>>([&]() -> std::optional<QString> {
        if (m_quiet)
            return textAnswer ? textAnswer() : std::nullopt;
        bool ok = false;
        // The field starts empty, and ok separates a cancel from an empty text accepted with OK.
        const QString text = QInputDialog::getText(m_window, title, prompt, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    });
}

bool WindowHost::askYesNo(const QString &text)
{
    // A quiet host without yesNoAnswer says No, and so does a closing window, through the false
    // that onWindowThread returns.
    return onWindowThread<bool>([&] {
        if (m_quiet)
            return yesNoAnswer ? yesNoAnswer(text) : false;
        // No is the default button, so pressing Enter declines.
        return QMessageBox::question(m_window, QStringLiteral("Trevoglyn"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
}

void WindowHost::setZoomRange(int maximum)
{
    emit zoomRangeRequested(maximum);
}

void WindowHost::setZoomPercent(int percent)
{
    emit zoomRequested(percent);
}

void WindowHost::showFrame(const raster::Picture &picture, int waitMs)
{
    emit resultReady(picture.toImage());
    // The image is sent before the wait in both cases. A worker thread can simply sleep, but on
    // the window's thread a sleep would stop the window, so a local event loop waits there
    // instead.
    if (QThread::currentThread() != thread()) {
        // Negative waits count as zero, here and in the timer below.
        QThread::msleep(ulong(std::max(0, waitMs)));
        return;
    }
    // The window keeps painting and answering while the frame stands.
    QEventLoop wait;
    // The timer's context is the loop itself, so quit ends this loop and no other.
    QTimer::singleShot(std::max(0, waitMs), &wait, &QEventLoop::quit);
    wait.exec();
}

void WindowHost::showResult(const raster::Picture &picture)
{
    {
        // The lock pairs with takeShownResult, which may run on a different thread.
        std::lock_guard lock(m_shownMutex);
        m_shownResult = picture; // shares the pixels; the next run writes a picture of its own
    }
    emit resultReady(picture.toImage());
}

raster::Picture WindowHost::takeShownResult()
{
    std::lock_guard lock(m_shownMutex);
    // exchange leaves an empty picture behind, so a second call without a new result returns
    // empty.
    return std::exchange(m_shownResult, raster::Picture());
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

// With AutoConnection the lambda runs at once on the host's thread, or queued from a worker, so
// launch and the flag run on the host's thread.
void WindowHost::openFolder(const QString &folder)
{
    // The desktop's file manager, without a shell in between.
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            // m_saidNoFileManager limits the note to one per host: any later failure stays silent.
            if (launch(QUrl::fromLocalFile(folder)) || m_saidNoFileManager)
                return;
            m_saidNoFileManager = true;
            // afterStatus true keeps the save confirmation in front of this note.
            emit noteReady(QStringLiteral("no file manager could be started to show %1")
                               .arg(QDir::toNativeSeparators(folder)),
                           true);
        },
        Qt::AutoConnection);
}

// The window calls this on its own thread. Every failure is reported, and the note goes before the
// current status.
void WindowHost::showFolder(const QString &folder)
{
    if (!launch(QUrl::fromLocalFile(folder)))
        emit noteReady(QStringLiteral("No file manager could be started to show %1")
                           .arg(QDir::toNativeSeparators(folder)),
                       false);
}

// onWindowThread is used here only for its blocking. Its dummy bool answer is ignored, and the
// caller returns once onReleaseVideo has run on the window's thread, or at once while closing.
void WindowHost::releaseVideo(const QString &path)
{
    // The file must be let go of before the caller goes on to replace it.
    onWindowThread<bool>([&] {
        if (onReleaseVideo)
            onReleaseVideo(path);
        return true;
    });
}

void WindowHost::videoMade(const QString &path, bool showPlayer)
{
    // Unlike releaseVideo this does not wait: the caller goes on while the window handles the new
    // video.
    QMetaObject::invokeMethod(
        this,
        [this, path, showPlayer] {
            if (onVideoMade)
                onVideoMade(path, showPlayer);
        },
        Qt::AutoConnection);
}

} // namespace tg::ui
