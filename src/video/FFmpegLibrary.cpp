// Not through FFmpegLibrary.h's call routing: this file loads what the routing calls.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <dlfcn.h>
#include <mutex>

// The declarations only, without the routing macros at the end of the header.
#define TG_FFMPEG_LIBRARY_LOADER
#include "video/FFmpegLibrary.h"

namespace tg::video::ffmpeg {

namespace {

struct Loaded
{
    Functions functions;
    bool ok = false;
    QString error;
};

// The libraries of the FFmpeg the program was built against, by their major versions.
const char *const kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

Loaded load()
{
    Loaded loaded;
    void *handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            loaded.error = QStringLiteral("FFmpeg cannot be loaded (%1)").arg(QString::fromLocal8Bit(dlerror()));
            return loaded;
        }
    }
    // The libraries stay loaded for the rest of the program.
    const auto find = [&](const char *name) -> void * {
        for (void *handle : handles)
            if (void *symbol = dlsym(handle, name))
                return symbol;
        return nullptr;
    };
    bool all = true;
#define TG_FFMPEG_LOAD(name)                                                                                     \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));                                   \
    if (!loaded.functions.name && all) {                                                                        \
        all = false;                                                                                            \
        loaded.error = QStringLiteral("FFmpeg's function %1 is missing").arg(QLatin1String(#name));             \
    }
    TG_FFMPEG_FUNCTIONS(TG_FFMPEG_LOAD)
#undef TG_FFMPEG_LOAD
    loaded.ok = all;
    return loaded;
}

const Loaded &library()
{
    static const Loaded loaded = load();
    return loaded;
}

} // namespace

bool available(QString *why)
{
    const Loaded &l = library();
    if (!l.ok && why)
        *why = l.error;
    return l.ok;
}

const Functions &functions()
{
    return library().functions;
}

} // namespace tg::video::ffmpeg
