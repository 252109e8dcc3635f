#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The window tests drive real widgets under the offscreen platform, on two screens side by side (the
// platform's own single screen is smaller than the window), so windows can be placed on either.
int main(int argc, char **argv)
{
    // TREVOGLYN_TEST_SCREEN=WIDTHxHEIGHT gives one screen of that size instead (the small-screen runs).
    QByteArray layout = R"({"screens": [
            {"name": "Main", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "dpr": 1},
            {"name": "Side", "x": 1600, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1}]})";
    const QList<QByteArray> size = qgetenv("TREVOGLYN_TEST_SCREEN").split('x');
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        layout = R"({"screens": [{"name": "Main", "x": 0, "y": 0, "width": )" + size[0] + R"(, "height": )" +
                 size[1] + R"(, "logicalDpi": 96, "dpr": 1}]})";
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!config.isValid() || !file.open(QIODevice::WriteOnly) || file.write(layout) <= 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
