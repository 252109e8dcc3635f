#pragma once

#include "main/ControlWindow.h"
#include "main/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tg::test {

using ui::MainWindow;

inline bool waitUntil(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

/// The window's title as the window system shows it: the "[*]" mark is a "*" while the result is unsaved.
inline QString shownTitle(const QWidget &w)
{
    QString title = w.windowTitle();
    return title.replace(QStringLiteral("[*]"), w.isWindowModified() ? QStringLiteral("*") : QString());
}

// Each test gets its own data and temporary folders, so a first start is a first start.
class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
    {
        qputenv("TREVOGLYN_DATA", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("TEMP", dir.filePath(QStringLiteral("temp")).toLocal8Bit());
    }
    ~MainWindowTest() override
    {
        qunsetenv("TREVOGLYN_DATA");
        qunsetenv("TEMP");
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("data/Trevoglyn.ini")); }
    void writeSettings(const QByteArray &text)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<MainWindow> start()
    {
        auto w = std::make_unique<MainWindow>(true);
        w->show();
        EXPECT_TRUE(waitUntil([&] { return w->firstActivationDone(); }));
        EXPECT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
        QTest::qWait(20); // let the queued result reach the viewer
        return w;
    }
    /// Chooses a mode in the mode box as the user does and waits for what it starts.
    void chooseMode(MainWindow &w, int code)
    {
        auto *mode = child<QComboBox>(w, "PatternBox");
        mode->setCurrentIndex(code);
        emit mode->activated(code);
        ASSERT_TRUE(waitUntil([&] { return !w.runInProgress(); }));
        QTest::qWait(20);
    }
    /// A click of the update button once the window is idle, and the run it makes.
    void runAndWait(MainWindow &w)
    {
        ASSERT_TRUE(waitUntil([&] { return !w.runInProgress(); }));
        QTest::mouseClick(child<QPushButton>(w, "UpdateBtn"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !w.runInProgress(); }));
        QTest::qWait(50); // the queued picture reaches the viewer
    }
    template <typename T> T *child(MainWindow &w, const char *name)
    {
        T *found = w.findChild<T *>(QString::fromLatin1(name));
        if (!found && w.controlWindow())
            found = w.controlWindow()->findChild<T *>(QString::fromLatin1(name));
        return found;
    }

    QTemporaryDir dir;
};

} // namespace tg::test
