/*
 * Tests of the main window, driven through widgets found by object name and through MainWindow's
 * own accessors. Each test gets a window from the fixture's start(), sometimes after
 * writeSettings() has prepared the settings file. It acts through QTest clicks, hand-sent events
 * or direct calls, then checks the session, the widgets, the settings file (read back with
 * readSettings()) and the messages the host collected. Loads and mosaic runs happen off the window
 * thread, so every check after such an action first waits with waitUntil until runInProgress() is
 * false.
 */
#include "MainWindowFixture.h"
#include "main/ControlWindow.h"
#include "main/ResultViewer.h"
#include "main/ThumbnailStrip.h"
#include "main/WindowHost.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::MainWindow;
using ui::ResultViewer;

TEST_F(MainWindowTest, FirstStartMakesTheFoldersTheSettingsAndTheFirstMosaic)
{
    // With no settings written beforehand, start() is a first start, and every check below depends
    // on that.
    auto w = start();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("data/Masks"))).exists());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("temp/Trevoglyn"))).exists());
    EXPECT_TRUE(readSettings().contains("Updated=01-01-2014"));
    EXPECT_FALSE(w->viewer().picture().isNull()); // the default picture's mosaic
    EXPECT_TRUE(w->session().PicturePath.endsWith(QStringLiteral("TrevoglynSource.jpg")));
    // Closing writes the remaining settings, so the file is read again rather than reusing the
    // earlier read.
    w->close();
    const QByteArray ini = readSettings();
    EXPECT_TRUE(ini.contains("LoadPictureAtStart=1"));
    EXPECT_TRUE(ini.contains("Pen width=1"));
}

TEST_F(MainWindowTest, MaskThumbnailsScrollAndLoadTheMaskClicked)
{
    auto w = start();
    ui::ThumbnailStrip *strip = w->maskStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_GE(strip->files().size(), 2); // the sample masks of a first start
    // The scroll bar may sit in the main window or in its control window, so both are searched.
    auto *bar = w->findChild<QScrollBar *>(QStringLiteral("HorScroll"));
    if (!bar && w->controlWindow())
        bar = w->controlWindow()->findChild<QScrollBar *>(QStringLiteral("HorScroll"));
    ASSERT_NE(bar, nullptr);
    // The expected range is content width plus visible width; for example, content 500 wide in a
    // 300-wide strip gives a maximum of 800.
    EXPECT_EQ(bar->maximum(), strip->contentsWidth() + strip->width());
    bar->setValue(40);
    EXPECT_EQ(strip->offset(), 40);
    // Back at offset 0, the click at (20, 20) lands on the first thumbnail of the strip.
    bar->setValue(0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(20, 20));
    // Clicking a thumbnail both loads that mask and ticks ApplyMask.
    EXPECT_TRUE(w->session().MaskLoaded);
    EXPECT_TRUE(w->session().controls.checked(QStringLiteral("ApplyMask")));
}

TEST_F(MainWindowTest, PenWidthFromTheSettings)
{
    // A whole "3" is kept as 3, while the non-integer "2.5" ends up as 1, as the pairs state.
    for (auto [stored, expected] : {std::pair{"3", 3}, std::pair{"2.5", 1}}) {
        // LoadPictureAtStart=0 keeps the window from loading a picture, so only the pen width
        // matters.
        writeSettings(QByteArray("[Settings]\nPen width=") + stored + "\nLoadPictureAtStart=0\n");
        // Built directly and never shown; the spin box is read straight after construction.
        MainWindow w(true);
        EXPECT_EQ(w.session().controls.intValue(QStringLiteral("LineSpin")), expected) << stored;
    }
}

TEST_F(MainWindowTest, WithoutLoadAtStartTheViewerStaysEmptyAndASecondActivationDoesNothing)
{
    writeSettings("[Settings]\nLoadPictureAtStart=0\n");
    auto w = start();
    EXPECT_TRUE(w->viewer().picture().isNull());
    EXPECT_FALSE(w->session().PictureLoaded);
    // The activation change is sent by hand. Without LoadPictureAtStart, it must still load
    // nothing and start no run.
    QEvent activate(QEvent::ActivationChange);
    QApplication::sendEvent(w.get(), &activate);
    // The short wait lets any queued reaction to the event run before the checks.
    QTest::qWait(20);
    EXPECT_FALSE(w->session().PictureLoaded);
    EXPECT_FALSE(w->runInProgress());
}

// The first size and the minimum were the window's whole size, menu bar included.
TEST_F(MainWindowTest, FirstSizeAndMinimumAreTheClientAreaBelowTheMenuBar)
{
    auto w = start();
    // Client height is window height minus menu bar height; for example, a 640-high window with a
    // 44-high bar gives 596.
    const auto client = [&] { return QSize(w->width(), w->height() - w->menuBar()->height()); };
    ASSERT_GT(w->menuBar()->height(), 0);
    EXPECT_EQ(client(), QSize(916, 596));
    // 600 by 400 is below the minimum, so the client area is held at 820 by 540.
    w->resize(600, 400);
    QTest::qWait(20);
    EXPECT_EQ(client(), QSize(820, 540));
}

TEST_F(MainWindowTest, ZoomFitAboveHundredShowsHundredAndHundredThenHalf)
{
    auto w = start();
    auto *bar = child<QScrollBar>(*w, "ZoomBar");
    ASSERT_NE(bar, nullptr);
    // A result much smaller than the view fits above 100 %: the bar stops at 100.
    w->viewer().setPicture(QImage(40, 30, QImage::Format_RGB32));
    // fitZoom chooses the zoom that fits the 40 by 30 picture into the view, which here is above
    // 100.
    w->fitZoom();
    EXPECT_GT(w->viewer().zoom(), 100);
    EXPECT_EQ(bar->value(), 100);

    // Both the Zoom100 button and the bar set the viewer's zoom directly, with no fitting.
    QTest::mouseClick(child<QPushButton>(*w, "Zoom100"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->viewer().zoom(), 100);
    bar->setValue(50);
    EXPECT_DOUBLE_EQ(w->viewer().zoom(), 50);
}

TEST_F(MainWindowTest, DraggingMovesThePicture)
{
    auto w = start();
    // At 100 % a 3000 by 2000 picture is larger than the view, so there is room to scroll.
    w->viewer().setPicture(QImage(3000, 2000, QImage::Format_RGB32));
    w->viewer().setZoom(100);
    ResultViewer &v = w->viewer();
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(200, 150));
    // The mouse moves from (200, 150) to (150, 120) with the left button held, a motion of (-50,
    // -30). The offset becomes (50, 30), the opposite of the motion.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 120), QPointF(150, 120), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&v, &move);
    EXPECT_EQ(v.scrollOffset(), QPoint(50, 30));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(150, 120));
    // After the release, a move with no button held must leave the offset where the drag left it.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&v, &after);
    EXPECT_EQ(v.scrollOffset(), QPoint(50, 30));
}

TEST_F(MainWindowTest, ModeBoxAndSlidersDriveTheMosaic)
{
    auto w = start();
    auto *mode = child<QComboBox>(*w, "PatternBox");
    ASSERT_NE(mode, nullptr);
    // Tube (horizontal) with the tube shade ticked shows the shade depth; its P2 label runs 0..100.
    w->session().controls.setValueSilently(QStringLiteral("ApplyShade"), 1);
    mode->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt fires only on a user choice, so it is
    // emitted by hand.
    emit mode->activated(4);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().grid.GeometryType, 4);
    // The P sliders live on the patterns tab, so that tab is shown before visibility is checked.
    w->changeTab(QStringLiteral("PatternsBtn"));
    auto *p3 = child<QSlider>(*w, "TrackBarP3");
    ASSERT_NE(p3, nullptr);
    EXPECT_TRUE(p3->isVisible());
    auto *p2 = child<QSlider>(*w, "TrackBarP2");
    p2->setValue(160); // as a keyboard move: change and release
    // While Automatic is ticked, the released slider starts a run; the label is read after it
    // ends.
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(child<QLabel>(*w, "ValueP2")->text(), QStringLiteral("60"));

    // Spheres untick "Auto-update pattern": a released slider starts no run.
    mode->setCurrentIndex(6);
    emit mode->activated(6);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_FALSE(w->session().controls.checked(QStringLiteral("Automatic")));
    // The cell count before the slider move. If it is unchanged afterwards, no run rebuilt the
    // grid.
    const int cells = w->session().grid.cells.Top;
    child<QSlider>(*w, "TrackBarP1")->setValue(30);
    // The wait gives a queued run the chance to start before the check.
    QTest::qWait(50);
    EXPECT_FALSE(w->runInProgress());
    EXPECT_EQ(w->session().grid.cells.Top, cells);
}

TEST_F(MainWindowTest, UpdateButtonRunsInTheBackgroundAndASecondRequestIsIgnored)
{
    auto w = start();
    w->session().controls.setValueSilently(QStringLiteral("PaperBox"), 3); // A2: a run that takes a while
    auto *update = child<QPushButton>(*w, "UpdateBtn");
    QTest::mouseClick(update, Qt::LeftButton);
    // The click returns while the run goes on, and the button now shows message 5 as its text.
    EXPECT_TRUE(w->runInProgress());
    EXPECT_EQ(update->text(), w->session().texts.message(5));
    QTest::mouseClick(update, Qt::LeftButton); // the abort button now
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // Once the run has ended, the button shows caption 4 again, and a picture is still shown.
    EXPECT_EQ(update->text(), w->session().texts.caption(4));
    EXPECT_FALSE(w->viewer().picture().isNull());
}

TEST_F(MainWindowTest, HistoryReopensTheLastPictureAndDropsMissingFiles)
{
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString c = dir.filePath(QStringLiteral("c.png"));
    ASSERT_TRUE(raster::writePictureFile(a, raster::Picture(60, 40, raster::Rgb{200, 0, 0})).isOk());
    ASSERT_TRUE(raster::writePictureFile(c, raster::Picture(60, 40, raster::Rgb{0, 200, 0})).isOk());
    // b.png is listed but never written, so it is the entry the history must drop.
    writeSettings(QStringLiteral("[Files]\nPicture1=%1\nPicture2=%2\nPicture3=%3\n")
                      .arg(a, dir.filePath(QStringLiteral("b.png")), c)
                      .toUtf8());
    auto w = start();
    // The first history entry is opened at start.
    EXPECT_EQ(w->session().PicturePath, a);
    auto *menu = w->findChild<QMenu *>(QStringLiteral("Sourcebitmap1"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // Entries are numbered from 1, followed by a period and two spaces, then the bare file name.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1.  a.png"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("2.  c.png"));
    // The history written back at start no longer holds a Picture2 key.
    EXPECT_FALSE(readSettings().contains("Picture2="));

    menu->actions()[1]->trigger(); // c moves to the top
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().PicturePath, c);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1.  c.png"));
    EXPECT_EQ(shownTitle(*w), QStringLiteral("Trevoglyn - c.png*")); // its new mosaic is not saved yet

    // A new picture goes to the top; opening the third entry again moves it up instead of adding it;
    // a path that differs only in letter case is another entry.
    const QString d = dir.filePath(QStringLiteral("d.png"));
    const QString upperA = dir.filePath(QStringLiteral("A.png"));
    ASSERT_TRUE(raster::writePictureFile(d, raster::Picture(30, 20, raster::Rgb{0, 0, 200})).isOk());
    ASSERT_TRUE(raster::writePictureFile(upperA, raster::Picture(30, 20, raster::Rgb{9, 9, 9})).isOk());
    // d is new, so the list grows from two entries to three.
    w->openNewPicture(d);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    ASSERT_EQ(menu->actions().size(), 3); // d, c, a
    // a is already the third entry, so it moves to the top and d and c each move down one place;
    // the count stays at 3.
    w->openNewPicture(a);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1.  a.png"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("2.  d.png"));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("3.  c.png"));
    w->openNewPicture(upperA);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1.  A.png"));
    // The count is kept to show that the failed open below adds no entry.
    const int entries = int(menu->actions().size());

    // A picture that cannot be read keeps the source and says why.
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    w->openNewPicture(broken.fileName());
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // The extra wait gives a message posted after the run time to reach the host.
    QTest::qWait(20);
    // The unreadable file leaves the source at A.png, and the message names the broken file.
    EXPECT_EQ(w->session().PicturePath, upperA);
    ASSERT_FALSE(w->host().messages().isEmpty());
    EXPECT_TRUE(w->host().messages().last().contains(QStringLiteral("broken.png")));
    EXPECT_EQ(menu->actions().size(), entries);
}

TEST_F(MainWindowTest, HistoryMenuListsPicturesOpenedInTheFirstSession)
{
    auto w = start(); // a first start: the history is empty, the default picture is shown
    auto *menu = w->findChild<QMenu *>(QStringLiteral("Sourcebitmap1"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
    const QString a = dir.filePath(QStringLiteral("first.png"));
    ASSERT_TRUE(raster::writePictureFile(a, raster::Picture(30, 20, raster::Rgb{1, 2, 3})).isOk());
    w->openNewPicture(a);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1.  first.png"));
    // The submenu is enabled and shown once it holds an entry.
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    EXPECT_TRUE(menu->menuAction()->isVisible());
}

TEST_F(MainWindowTest, StatusSaysTheShownMosaicIsOutOfDateUntilTheNextRun)
{
    auto w = start();
    auto status = [&] { return child<QLabel>(*w, "StatusPanel")->text(); };
    const QString a = dir.filePath(QStringLiteral("new.png"));
    ASSERT_TRUE(raster::writePictureFile(a, raster::Picture(30, 20, raster::Rgb{1, 2, 3})).isOk());
    w->openNewPicture(a); // loading starts no run
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    EXPECT_FALSE(w->runInProgress());
    // After a load, the shown mosaic is from the earlier source, and the status says so.
    EXPECT_TRUE(status().contains(QStringLiteral("Out of date"))) << status().toStdString();

    QTest::mouseClick(child<QPushButton>(*w, "UpdateBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    // A run started by the Update button clears the out-of-date note.
    EXPECT_FALSE(status().contains(QStringLiteral("Out of date"))) << status().toStdString();

    // A new mode without automatic update (spheres untick it) says so too.
    auto *mode = child<QComboBox>(*w, "PatternBox");
    mode->setCurrentIndex(7);
    emit mode->activated(7);
    // The wait covers any run the mode change might start before the status is read.
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_TRUE(status().contains(QStringLiteral("Out of date"))) << status().toStdString();
}

TEST_F(MainWindowTest, PictureNamedOnTheCommandLineIsOpenedAndMadeIntoAMosaic)
{
    // The file name holds spaces, so the path must reach the window whole.
    const QString a = dir.filePath(QStringLiteral("from file manager.png"));
    ASSERT_TRUE(raster::writePictureFile(a, raster::Picture(40, 30, raster::Rgb{200, 10, 10})).isOk());
    auto w = std::make_unique<MainWindow>(true);
    w->show();
    w->openPictureAtStart(a);
    // Both the new path and an idle window are waited for, because opening does not block.
    ASSERT_TRUE(waitUntil([&] { return w->session().PicturePath == a && !w->runInProgress(); }));
    EXPECT_EQ(shownTitle(*w), QStringLiteral("Trevoglyn - from file manager.png*")); // a new result, not saved yet
    // Its mosaic follows.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = w->viewer().picture();
        return !shown.isNull() &&
               QColor(shown.pixel(shown.width() / 2, shown.height() / 2)) == QColor(200, 10, 10);
    }));
}

TEST_F(MainWindowTest, PicturesLoadOffTheWindowThreadWithTheStatusSayingSo)
{
    auto w = start();
    const QString big = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(raster::writePictureFile(big, raster::Picture(3000, 2000, raster::Rgb{9, 99, 199})).isOk());
    w->openNewPicture(big);
    // The call returns at once; the window goes on handling events while the picture is read.
    EXPECT_TRUE(w->runInProgress());
    EXPECT_TRUE(child<QLabel>(*w, "StatusPanel")->text().contains(QStringLiteral("Loading big.png")));
    // One pass of the event loop while loading goes on.
    QTest::qWait(1);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().PicturePath, big);
    // LoadedBitmap holds the full 3000-pixel width once the load has ended.
    EXPECT_EQ(w->session().LoadedBitmap.width(), 3000);
    EXPECT_EQ(shownTitle(*w), QStringLiteral("Trevoglyn - big.png*")); // a new result, not saved yet
}

TEST_F(MainWindowTest, ADamagedPictureLoadsWhatDecodesWithAWarningNamingIt)
{
    auto w = start();
    raster::Picture stripes(200, 120, raster::Rgb{10, 200, 10});
    const QString whole = dir.filePath(QStringLiteral("whole.png"));
    ASSERT_TRUE(raster::writePictureFile(whole, stripes).isOk());
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut short.png"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Two thirds of the encoded file are kept, for example 900 of 1350 bytes, which cuts off the
    // end of the image data.
    out.write(bytes.left(bytes.size() * 2 / 3));
    out.close();

    w->openNewPicture(cut);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    // Unlike the unreadable file, the cut file becomes the source at its full width of 200, with a
    // warning that names it.
    EXPECT_EQ(w->session().PicturePath, cut);
    EXPECT_EQ(w->session().LoadedBitmap.width(), 200);
    ASSERT_FALSE(w->host().messages().isEmpty());
    EXPECT_TRUE(w->host().messages().last().contains(QStringLiteral("cut short.png")))
        << w->host().messages().last().toStdString();
}

TEST_F(MainWindowTest, StatusPanelFitsItsTexts)
{
    auto w = start();
    auto *status = child<QLabel>(*w, "StatusPanel");
    // Message numbers that can appear in the status panel, each shown with a leading space.
    for (int n : {1, 2, 3, 10, 19, 20}) {
        const QString text = QLatin1Char(' ') + w->session().texts.message(n);
        status->setText(text);
        // Posted events and the status bar layout are flushed so the label has its new width
        // before it is measured.
        QApplication::sendPostedEvents();
        w->statusBar()->layout()->activate();
        EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
}

TEST_F(MainWindowTest, ANewPictureIsLoadedOnceSoATextSourceIsFramedOnce)
{
    auto w = start();
    // Text "Hi" in Edit1 with UseText ticked makes a text pattern the source.
    w->handleAction({QStringLiteral("Edit1"), ui::ControlAction::Text, 0, QStringLiteral("Hi")});
    w->handleAction({QStringLiteral("UseText"), ui::ControlAction::SetChecked, 1, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    ASSERT_TRUE(w->session().TextPattern);
    // Size of the framed text source before the picture file is opened.
    const int width = w->session().SourceBitmap.width(), height = w->session().SourceBitmap.height();

    // With the text pattern on, a picture file changes the path; the text source is framed once more.
    const QString file = dir.filePath(QStringLiteral("e.png"));
    ASSERT_TRUE(raster::writePictureFile(file, raster::Picture(30, 20, raster::Rgb{1, 2, 3})).isOk());
    w->openNewPicture(file);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(w->session().PicturePath, file);
    // rim is roundEven(width * 4 / 150); for example, width 300 gives a rim of 8.
    const int rim = tg::roundEven(width * 4 / 150.0);
    EXPECT_EQ(w->session().SourceBitmap.width(), width);
    // Framing once more keeps the width, while the height follows the framed aspect ratio. With
    // width 300, height 100 and rim 8, the expected height is roundEven(300 * 116 / 316), about
    // 110.
    EXPECT_EQ(w->session().SourceBitmap.height(),
              tg::roundEven(double(width) * (height + 2 * rim) / (width + 2 * rim)));
}

} // namespace
} // namespace tg::test
