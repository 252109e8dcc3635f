/*
 * Drives the program's main window through the shared window fixture to check desktop conventions:
 * shortcuts, save dialogs, drag and drop, zooming, undo and redo, status bar wording, menu order,
 * full screen, working folders, leftovers after mode changes and the unsaved-result mark. The
 * window's host stands in for every dialog and outside call: saveAnswer, quitAnswer and launch are
 * replaced by lambdas that record what they were asked and return a fixed answer, and messages()
 * collects the messages the window would have shown. Most tests start a window, act through
 * actions, keys or handleAction, then poll with waitUntil until runInProgress is false before
 * checking the session, the viewer or the status labels. A few tests destroy the window and read
 * the saved settings, or start a second window, to check what carries over.
 */
#include "MainWindowFixture.h"
#include "main/ResultViewer.h"
#include "main/ThumbnailStrip.h"
#include "main/WindowHost.h"
#include "raster/PictureFile.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <QStandardPaths>
#include <QWheelEvent>
#include <sys/stat.h>
#include <unistd.h>

namespace tg::test {
namespace {

// Adds helpers shared by its tests: writing small picture files into the fixture's folder, sending
// a drag-and-drop and finding an action by object name.
class WindowConventionsTest : public MainWindowTest
{
protected:
    // Writes a 40 by 30 picture of one colour and returns its path; a failed write is only an
    // expectation failure, so the caller still gets the path.
    QString picture(const char *name, raster::Rgb colour)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(raster::writePictureFile(path, raster::Picture(40, 30, colour)).isOk());
        return path;
    }
    // Sends a drag-enter and then a drop carrying the files as local-file URLs. The drop is only
    // sent if the enter was accepted: ASSERT_TRUE returns from this helper, not from the calling
    // test.
    static void drop(QWidget *target, const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }
    // Searches all descendants of the window by objectName and returns nullptr when none matches.
    QAction *action(MainWindow &w, const char *name)
    {
        return w.findChild<QAction *>(QString::fromLatin1(name));
    }
};

// Each row pairs an action's object name with the key sequence it must carry; the loop asserts the
// action exists before comparing, naming it in any failure.
TEST_F(WindowConventionsTest, MenusShowTheCommonShortcuts)
{
    auto w = start();
    struct Case
    {
        const char *action;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"Newsourcepicture1", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"SaveBitmap1", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"SaveBitmapAs1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Quit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Help2", QKeySequence(Qt::Key_F1)},
        {"UpdateMosaic1", QKeySequence(Qt::Key_F5)},
        {"Abort1", QKeySequence(Qt::Key_Escape)},
        {"FullScreen1", QKeySequence(Qt::Key_F11)},
        {"Undo1", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Redo1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"ZoomFit1", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"Zoom1001", QKeySequence(Qt::CTRL | Qt::Key_1)},
    };
    for (const Case &c : cases) {
        QAction *a = action(*w, c.action);
        ASSERT_NE(a, nullptr) << c.action;
        EXPECT_EQ(a->shortcut(), c.keys) << c.action;
    }

    // F5 makes a mosaic, Esc aborts it.
    w->activateWindow();
    // The keys go to the window itself, so the shortcuts must work without a menu open; the run is
    // expected to have started as soon as F5 is handled.
    QTest::keyClick(w.get(), Qt::Key_F5);
    EXPECT_TRUE(w->runInProgress());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    // Escape only asks the run to stop, so the end is polled; afterwards the Update button must
    // show the session's caption 4 again.
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), w->session().texts.caption(4));
}

TEST_F(WindowConventionsTest, SavingTheResultStartsWithANameAndConfirmsWhereItWent)
{
    auto w = start();
    const QString red = picture("red roses.png", raster::Rgb{200, 0, 0});
    // Opening a picture starts a run; waiting for it gives Save As a finished mosaic to write.
    w->openNewPicture(red);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));

    // The dialog is answered with a name and the type chosen in its list.
    QString asked;
    QString name;
    QString type;
    // Stands in for the save dialog: records the suggested path, picks the first filter whose text
    // starts with the current type, and answers with out/<name> and that filter's index, as the
    // real dialog's selected filter would give.
    w->host().saveAnswer = [&](const QString &start, const QStringList &filters) {
        asked = start;
        const auto chosen = std::find_if(filters.begin(), filters.end(),
                                         [&](const QString &f) { return f.startsWith(type); });
        EXPECT_NE(chosen, filters.end()) << type.toStdString();
        return std::optional<session::SaveChoice>(
            session::SaveChoice{dir.filePath(QStringLiteral("out/") + name), int(chosen - filters.begin())});
    };
    // The answer points into out/, so the folder must exist before the first save.
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    auto status = [&] { return child<QLabel>(*w, "StatusPanel")->text(); };
    // Sets the name and type the dialog answer reads, triggers Save As, then lets the event loop
    // run for 20 ms so the save and the status text finish.
    auto save = [&](const char *n, const char *t) {
        name = QString::fromLatin1(n);
        type = QString::fromLatin1(t);
        action(*w, "SaveBitmapAs1")->trigger();
        QTest::qWait(20);
    };

    // First save: the pictures folder and a name made from the picture's, never a bare folder name.
    save("mosaic1", "Portable Network Graphics");
    EXPECT_EQ(QFileInfo(asked).absolutePath(), QDir(w->session().folders.pictures).absolutePath());
    EXPECT_EQ(QFileInfo(asked).fileName(), QStringLiteral("red roses mosaic.jpg"));
    // The chosen type decides the type of a name typed without one.
    const QString png = dir.filePath(QStringLiteral("out/mosaic1.png"));
    QFile written(png);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << status().toStdString();
    EXPECT_TRUE(written.read(4) == QByteArray("\x89PNG"));
    EXPECT_TRUE(status().contains(QDir::toNativeSeparators(png))) << status().toStdString();

    // The next save starts in the folder used last; a type the program cannot write is refused.
    const int messages = int(w->host().messages().size());
    // A .tif name under the JPEG filter: the save must be refused, and neither the name as typed
    // nor one with .jpg appended may be written.
    save("mosaic4.tif", "JPEG");
    EXPECT_EQ(QFileInfo(asked).absolutePath(), dir.filePath(QStringLiteral("out")));
    ASSERT_EQ(w->host().messages().size(), messages + 1);
    EXPECT_TRUE(w->host().messages().last().contains(QStringLiteral("mosaic4.tif")))
        << w->host().messages().last().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/mosaic4.tif"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/mosaic4.tif.jpg"))));

    // Save writes the last file again without asking.
    asked.clear();
    QFile::remove(png);
    action(*w, "SaveBitmap1")->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QFile::exists(png));
}

TEST_F(WindowConventionsTest, DroppedPicturesOpenAsSourceOrAsMask)
{
    auto w = start();
    const QString red = picture("red.png", raster::Rgb{200, 0, 0});
    const QString blue = picture("blue.png", raster::Rgb{0, 0, 200});
    // Dropping on the window opens the file as the source picture, which starts a run.
    drop(w.get(), {red});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().PicturePath, red);

    // Several files: the first, and a message that says so.
    const int messages = int(w->host().messages().size());
    // Two files are dropped with blue first, so blue must become the source.
    drop(w.get(), {blue, red});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // The short wait lets the message posted after the run reach the host.
    QTest::qWait(20);
    EXPECT_EQ(w->session().PicturePath, blue);
    ASSERT_GT(w->host().messages().size(), messages);
    EXPECT_TRUE(w->host().messages().last().contains(QStringLiteral("only the first")));

    // On the mask thumbnails: a mask.
    drop(w->maskStrip(), {red});
    EXPECT_TRUE(w->session().MaskLoaded);
    EXPECT_EQ(w->session().PicturePath, blue);
}

TEST_F(WindowConventionsTest, ZoomKeysAndCtrlWheelZoomTheWheelAloneScrolls)
{
    auto w = start();
    ui::ResultViewer &v = w->viewer();
    auto *label = w->findChild<QLabel *>(QStringLiteral("ZoomLabel"));
    ASSERT_NE(label, nullptr);
    // The window starts in fit mode; Zoom1001 sets 100 %, and each zoom step here goes 100 to 125
    // and back.
    EXPECT_TRUE(w->fitMode());
    action(*w, "Zoom1001")->trigger();
    EXPECT_DOUBLE_EQ(v.zoom(), 100);
    EXPECT_EQ(label->text(), QStringLiteral("100 %"));
    action(*w, "ZoomIn1")->trigger();
    EXPECT_DOUBLE_EQ(v.zoom(), 125);
    action(*w, "ZoomOut1")->trigger();
    EXPECT_DOUBLE_EQ(v.zoom(), 100);

    // Ctrl+wheel zooms about the pointer: the picture point under it stays there.
    v.setScrollOffset(QPoint(100, 80));
    const QPointF at(60, 40);
    // The picture point under the pointer is (pointer + scroll offset) / scale. With offset (100,
    // 80) and pointer (60, 40) at 100 % it is (160, 120); at 125 % the offset must become about
    // (140, 110), since (60 + 140) / 1.25 = 160 and (40 + 110) / 1.25 = 120.
    const QPointF pointBefore = (at + QPointF(v.scrollOffset())) / (v.zoom() / 100);
    // A positive vertical angle delta of 120 is one wheel notch forward; with Ctrl held it must
    // zoom one step in.
    QWheelEvent zoomIn(at, v.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &zoomIn);
    EXPECT_DOUBLE_EQ(v.zoom(), 125);
    const QPointF pointAfter = (at + QPointF(v.scrollOffset())) / (v.zoom() / 100);
    EXPECT_NEAR(pointAfter.x(), pointBefore.x(), 1);
    EXPECT_NEAR(pointAfter.y(), pointBefore.y(), 1);
    EXPECT_FALSE(w->fitMode());

    // The wheel alone scrolls.
    const QPoint offset = v.scrollOffset();
    // A notch backward without Ctrl must leave the zoom at 125 and move the view down, so the
    // vertical offset grows.
    QWheelEvent scroll(at, v.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &scroll);
    EXPECT_DOUBLE_EQ(v.zoom(), 125);
    EXPECT_GT(v.scrollOffset().y(), offset.y());

    // Ctrl+0 fits, and in Fit a bigger window fits again.
    action(*w, "ZoomFit1")->trigger();
    // In fit mode the zoom follows the window: after growing it by 300 by 200 and waiting for the
    // layout, the zoom must rise and equal the freshly computed fit percentage.
    const double fit = v.zoom();
    w->resize(w->width() + 300, w->height() + 200);
    QTest::qWait(50);
    EXPECT_GT(v.zoom(), fit);
    EXPECT_DOUBLE_EQ(v.zoom(), v.fitPercentage());
}

TEST_F(WindowConventionsTest, UndoAndRedoRestoreControlChangesAndARunFollows)
{
    auto w = start();
    auto *p1 = child<QSlider>(*w, "TrackBarP1");
    ASSERT_NE(p1, nullptr);
    const int before = p1->value();
    const QImage shownBefore = w->viewer().picture();
    // One drag is one step.
    w->handleAction({QStringLiteral("TrackBarP1"), ui::ControlAction::Change, 10, {}});
    w->handleAction({QStringLiteral("TrackBarP1"), ui::ControlAction::Change, 25, {}});
    w->handleAction({QStringLiteral("TrackBarP1"), ui::ControlAction::Release, 0, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 25);

    // Undo must bring back the earlier value, the image shown before it and the slider and its
    // label, with no new run.
    action(*w, "Undo1")->trigger();
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), before);
    // The mosaic of that step comes back with it; no run is needed to make it again.
    EXPECT_FALSE(w->runInProgress());
    EXPECT_EQ(w->viewer().picture(), shownBefore);
    EXPECT_EQ(p1->value(), before);
    EXPECT_EQ(child<QLabel>(*w, "ValueP1")->text(), QString::number(before));

    // Redo, unlike Undo here, runs again, so the end is polled before checking the value and
    // label.
    action(*w, "Redo1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 25);
    EXPECT_EQ(child<QLabel>(*w, "ValueP1")->text(), QStringLiteral("25"));

    // A mode change is undone whole.
    auto *mode = child<QComboBox>(*w, "PatternBox");
    // Setting the index from code does not emit QComboBox::activated, which fires only for user
    // choices, so the signal is emitted by hand to reach the window's handler.
    mode->setCurrentIndex(3);
    emit mode->activated(3);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    action(*w, "Undo1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // After the undo the geometry is back at 0 while TrackBarP1 keeps the 25 from the redone step,
    // so the undo covered the mode change and nothing before it.
    EXPECT_EQ(w->session().grid.GeometryType, 0);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 25);
}

TEST_F(WindowConventionsTest, TheStatusBarSpeaksOfMegabytesAsMBEverywhere)
{
    auto w = start();
    const QString memory = child<QLabel>(*w, "RAMPanel")->text();
    // The memory panel must read like "<used> MB / <total> MB", and the size panel must also end
    // in MB.
    EXPECT_TRUE(memory.contains(QStringLiteral(" MB / ")) && memory.endsWith(QStringLiteral(" MB")))
        << memory.toStdString();
    EXPECT_TRUE(child<QLabel>(*w, "SizePanel")->text().endsWith(QStringLiteral("MB")));
}

TEST_F(WindowConventionsTest, HelpAndAboutAreInAHelpMenuAtTheEndOfTheMenuBar)
{
    auto w = start();
    // The menu bar's last entry must be the menu HelpMenu1, holding exactly Help2 then About2, in
    // that order.
    const QList<QAction *> menus = w->menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    QMenu *last = menus.last()->menu();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->objectName(), QStringLiteral("HelpMenu1"));
    QStringList names;
    for (QAction *a : last->actions())
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Help2"), QStringLiteral("About2")}));
}

TEST_F(WindowConventionsTest, CtrlYRedoesAndAnUndoWithoutAutomaticUpdateBringsBackThatMosaic)
{
    auto w = start();
    w->activateWindow();
    // Value 0 unchecks Automatic, so the test clicks Update to make the mosaic for 80 before
    // undoing.
    w->handleAction({QStringLiteral("Automatic"), ui::ControlAction::SetChecked, 0, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    w->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Change, 80, {}});
    w->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Release, 0, {}});
    QTest::mouseClick(child<QPushButton>(*w, "UpdateBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(30);

    // The image made for 80 is kept to compare after the redo.
    const QImage of80 = w->viewer().picture();
    // Ctrl+Z undoes the value with no run started, and the status bar must not call the shown
    // mosaic out of date.
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(w->session().controls.intValue(QStringLiteral("TrackBarP2")), 80);
    EXPECT_FALSE(w->runInProgress());
    // The view shows the mosaic of the value undone to, and the status bar says it is up to date.
    EXPECT_FALSE(child<QLabel>(*w, "StatusPanel")->text().contains(QStringLiteral("Out of date")))
        << child<QLabel>(*w, "StatusPanel")->text().toStdString();

    // Ctrl+Y must bring back 80 and exactly the image made for it; undoing again and pressing
    // Ctrl+Shift+Z must also return to 80.
    QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP2")), 80);
    EXPECT_EQ(w->viewer().picture(), of80);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP2")), 80);
}

// Without a file manager every save raised a message box, since "Open folder after save" is ticked from the
// start; the status bar says it once instead. A folder asked for from the menu is named there each time.
TEST_F(WindowConventionsTest, NoFileManagerIsSaidOnceInTheStatusBarAndHelpNeedsNoBrowser)
{
    auto w = start();
    ASSERT_TRUE(w->session().controls.checked(QStringLiteral("CBFolder")));
    QStringList launched;
    // Records every URL the window asks to open and returns false, as if no file manager could
    // start.
    w->host().launch = [&](const QUrl &url) {
        launched << url.toLocalFile();
        return false;
    };
    const auto status = [&] { return child<QLabel>(*w, "StatusPanel")->text(); };
    const QString saved = dir.filePath(QStringLiteral("mosaic.png"));
    // Every Save As is answered with the same path and filter index 0.
    w->host().saveAnswer = [&](const QString &, const QStringList &) {
        return std::optional<session::SaveChoice>({saved, 0});
    };
    // Each pass saves once, so launched grows by one per save; only the first pass's status
    // carries the note about the file manager.
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        action(*w, "SaveBitmapAs1")->trigger();
        QTest::qWait(20);
        ASSERT_TRUE(QFileInfo::exists(saved));
        ASSERT_EQ(launched.size(), save);
        // The confirmation first, then (once) why no folder opened.
        const QString confirmed = QStringLiteral("Saved ") + QDir::toNativeSeparators(saved);
        const QString folder = QDir::toNativeSeparators(QFileInfo(saved).absolutePath());
        EXPECT_EQ(status().trimmed(),
                  save == 1 ? confirmed + QStringLiteral("; no file manager could be started to show ") + folder
                            : confirmed);
    }
    // Asking for the mask folder launches a third time, and the status must name the folder that
    // was asked for.
    action(*w, "Showmaskfolder1")->trigger();
    QTest::qWait(20);
    ASSERT_EQ(launched.size(), 3);
    EXPECT_TRUE(status().contains(QDir::toNativeSeparators(launched[2]))) << status().toStdString();
    EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join(QLatin1Char('\n')).toStdString();

    // Help must neither go through launch nor raise a message.
    action(*w, "Help2")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(launched.size(), 3);
    EXPECT_TRUE(w->host().messages().isEmpty());
}


class FullScreenTest : public MainWindowTest
{
};

// The loop enters full screen twice and leaves once by F11 and once by Escape, checking that the
// menu bar hides and returns and that Ctrl+1 and Ctrl+0 still work in between.
TEST_F(FullScreenTest, FullScreenViewerKeepsEveryShortcutAndLeavesByF11OrEsc)
{
    auto w = start();
    w->activateWindow();
    // The client size and position before full screen are what the next window must come back
    // with.
    const QSize normalClient = w->clientSize();
    const QPoint normalPos = w->pos();
    for (const Qt::Key leave : {Qt::Key_F11, Qt::Key_Escape}) {
        QTest::keyClick(w.get(), Qt::Key_F11);
        ASSERT_TRUE(w->isFullScreen());
        EXPECT_FALSE(w->menuBar()->isVisible());
        // The menus' shortcuts still reach their actions: Ctrl+1 zooms to 100 %, Ctrl+0 fits again.
        QTest::keyClick(w.get(), Qt::Key_1, Qt::ControlModifier);
        EXPECT_FALSE(w->fitMode());
        QTest::keyClick(w.get(), Qt::Key_0, Qt::ControlModifier);
        EXPECT_TRUE(w->fitMode());
        QTest::keyClick(w.get(), leave);
        EXPECT_FALSE(w->isFullScreen()) << "key " << int(leave);
        EXPECT_TRUE(w->menuBar()->isVisible());
    }

    // Closed while full screen, the window keeps the place it had before (not the whole screen).
    QTest::keyClick(w.get(), Qt::Key_F11);
    ASSERT_TRUE(w->isFullScreen());
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier); // Quit works full screen too
    ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    // Destroying the window writes the settings, so they are read only afterwards; the stored
    // Width must be the normal client width.
    w.reset();
    const QString settings = QString::fromUtf8(readSettings());
    EXPECT_TRUE(settings.contains(QStringLiteral("Width=%1\n").arg(normalClient.width()))) << settings.toStdString();
    // A new window reads those settings and must start in normal mode at the old size and place.
    auto next = start();
    EXPECT_FALSE(next->isFullScreen());
    EXPECT_EQ(next->clientSize(), normalClient);
    EXPECT_EQ(next->pos(), normalPos);
}


class PrivateFolderTest : public MainWindowTest
{
};

TEST_F(PrivateFolderTest, AnotherUsersTemporaryFolderIsLeftAloneWithoutADialog)
{
    // Changing a folder's owner needs root, so other users skip the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user here";
    // A first user of the machine left the folder; the second starts the program and makes a brick mosaic.
    const QString theirs = dir.filePath(QStringLiteral("temp/Trevoglyn"));
    QDir().mkpath(theirs);
    // The folder is handed to another owner and set to owner-only access before the window starts.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Removing any earlier copy first means the check at the end sees only what this run left.
    QFile::remove(QDir(pictures).filePath(QStringLiteral("VideoSource.bmp"))); // left by an older version
    auto w = start();
    // A run in mode 17 must raise no message, use a temporary folder other than theirs and leave
    // theirs empty.
    chooseMode(*w, 17);
    runAndWait(*w);
    EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join(QLatin1Char('\n')).toStdString();
    const QString ours = w->session().folders.temporary;
    EXPECT_NE(QDir(ours).absolutePath(), QDir(theirs).absolutePath());
    EXPECT_TRUE(QDir(theirs).isEmpty());
    // Nothing of the program in the user's pictures folder either (the video source is a working file).
    EXPECT_FALSE(QFile::exists(QDir(w->session().folders.pictures).filePath(QStringLiteral("VideoSource.bmp"))));
    // The window is destroyed before its temporary folder is removed.
    w.reset();
    QDir(ours).removeRecursively();
}


class ModeLeftoversTest : public MainWindowTest
{
protected:
    // Waits 10 ms after choosing a mode so the queued updates to tabs and viewer are done before
    // the checks.
    void choose(MainWindow &w, int code)
    {
        chooseMode(w, code);
        QTest::qWait(10);
    }
};

TEST_F(ModeLeftoversTest, TheDrawingBoardTabLeavesWithItsModes)
{
    auto w = start();
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl0"));
    ASSERT_NE(pages, nullptr);
    // Each pass starts from mode 9, which shows tab 1; any of the other modes must hide it and
    // return to tab 0.
    for (const int other : {15, 16, 17, 0}) {
        choose(*w, 9);
        EXPECT_TRUE(pages->isTabVisible(1));
        choose(*w, other);
        EXPECT_FALSE(pages->isTabVisible(1)) << "mode " << other;
        EXPECT_EQ(pages->currentIndex(), 0) << "mode " << other;
    }
    // The panel buttons of the figures choose their mode too.
    for (const char *button : {"HarmBtn", "PantoBtn"}) {
        // From mode 10 a click on either button must hide tab 1 as choosing a mode does.
        choose(*w, 10);
        ASSERT_TRUE(pages->isTabVisible(1));
        QTest::mouseClick(child<QPushButton>(*w, button), Qt::LeftButton);
        QTest::qWait(30);
        EXPECT_FALSE(pages->isTabVisible(1)) << button;
    }
}

TEST_F(ModeLeftoversTest, ABrickModeAfterAFigureDoesNotShowTheFigure)
{
    auto w = start();
    // The start's mosaic is kept; after mode 16 shows a picture of another size, mode 17 must show
    // an image equal pixel for pixel to it.
    const QImage mosaic = w->viewer().picture();
    ASSERT_FALSE(mosaic.isNull());
    choose(*w, 16);
    ASSERT_NE(w->viewer().picture().size(), mosaic.size()); // the pantograph's figure is shown
    choose(*w, 17);
    EXPECT_EQ(w->viewer().picture().size(), mosaic.size());
    EXPECT_TRUE(w->viewer().picture() == mosaic);
}


class UnsavedResultTest : public MainWindowTest
{
};

TEST_F(UnsavedResultTest, TheTitleMarksAnUnsavedResultAndQuittingOffersToSaveIt)
{
    auto w = start();
    // isWindowModified drives the trailing '*' in the title that shownTitle reads.
    EXPECT_FALSE(w->isWindowModified()); // the start's own mosaic
    w->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Change, 70, {}});
    w->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Release, 0, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_TRUE(w->isWindowModified());
    EXPECT_TRUE(shownTitle(*w).endsWith(QLatin1Char('*'))) << shownTitle(*w).toStdString();

    // Saved: no mark. Changed again: the mark, and quitting asks.
    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    w->host().saveAnswer = [&](const QString &, const QStringList &) {
        return std::optional<session::SaveChoice>(session::SaveChoice{saved, 0});
    };
    // The save uses the fixture's answer and must clear the mark; turning GridShow on and running
    // sets it again.
    w->findChild<QAction *>(QStringLiteral("SaveBitmapAs1"))->trigger();
    EXPECT_FALSE(w->isWindowModified());
    w->handleAction({QStringLiteral("GridShow"), ui::ControlAction::SetChecked, 1, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_TRUE(w->isWindowModified());

    int asked = 0;
    // Stands in for the quit question: it counts calls, sets the "don't ask again" box through its
    // reference and returns a message box button; Cancel must keep the window open.
    w->host().quitAnswer = [&](bool &dontAsk) {
        ++asked;
        dontAsk = false;
        return int(QMessageBox::Cancel);
    };
    w->close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->isVisible()); // cancelled: still there

    // Saved on the way out (to the file saved before), then gone; "Don't ask again" is remembered.
    QFile::remove(saved);
    w->host().quitAnswer = [&](bool &dontAsk) {
        ++asked;
        dontAsk = true;
        return int(QMessageBox::Save);
    };
    w->close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(QFile::exists(saved));
    w.reset();
    // The ticked "don't ask again" box must be stored as AskSaveOnQuit=0 once the window is gone.
    EXPECT_TRUE(readSettings().contains("AskSaveOnQuit=0")) << readSettings().toStdString();

    // A new window reads that setting: after a change, closing must not call quitAnswer, so the
    // count stays at 2 and the window closes.
    auto next = start();
    next->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Change, 20, {}});
    next->handleAction({QStringLiteral("TrackBarP2"), ui::ControlAction::Release, 0, {}});
    ASSERT_TRUE(waitUntil([&] { return !next->runInProgress(); }));
    next->host().quitAnswer = [&](bool &) {
        ++asked;
        return int(QMessageBox::Cancel);
    };
    next->close();
    EXPECT_EQ(asked, 2); // not asked again
    EXPECT_FALSE(next->isVisible());
}

} // namespace
} // namespace tg::test
