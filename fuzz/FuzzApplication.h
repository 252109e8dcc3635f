#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tg::fuzz {

/**
 * A folder of this process's own, made once: the inputs that readers take by path are written into it, and
 * the targets that run whole commands or sessions use it as home, data and temporary folder, so a fuzz run
 * writes nothing anywhere else and two runs never share a file. (The current folder stays: libFuzzer's
 * child processes name their corpus relative to it.)
 */
inline const QString &privateFolder()
{
    static const QString folder = [] {
        // Under $TMPDIR when it is set (scripts/fuzz gives each run one and removes it after, since
        // libFuzzer's children may end without running exit handlers), else in memory where there is room.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const QByteArray base = !tmpdir.isEmpty()                        ? tmpdir
                                : QDir(QStringLiteral("/dev/shm")).exists() ? QByteArray("/dev/shm")
                                                                          : QDir::tempPath().toLocal8Bit();
        QByteArray name = base + "/trevoglyn-fuzz-XXXXXX";
        if (!mkdtemp(name.data()))
            std::abort();
        const QString path = QString::fromLocal8Bit(name);
        for (const char *variable : {"HOME", "TEMP", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_RUNTIME_DIR", "TREVOGLYN_DATA"})
            qputenv(variable, name);
        static std::string removedAtExit = name.toStdString();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removedAtExit, ignored);
        });
        return path;
    }();
    return folder;
}

/// Text, fonts and metafile drawing need a GUI application; the offscreen platform serves without a display.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    (void)privateFolder();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "trevoglyn-fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

/// The input as a file of the private folder, for readers that take a path; the same name every time.
inline QString writeInput(const QByteArray &bytes, const QString &name)
{
    const QString path = privateFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        std::abort();
    }
    return path;
}

/// The fuzzer's bytes as a byte array.
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace tg::fuzz
