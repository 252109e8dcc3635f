#pragma once

#include <QGuiApplication>

namespace tg::fuzz {

/// Text, fonts and metafile drawing need a GUI application; the offscreen platform serves without a display.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "trevoglyn-fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace tg::fuzz
