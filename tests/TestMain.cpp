#include <QGuiApplication>
#include <gtest/gtest.h>

// Fonts and text need a GUI application; tests never show a window, so the
// offscreen platform serves everywhere, with or without a display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
