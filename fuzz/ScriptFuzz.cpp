// Any file read as an animation script gives a script, warnings or a message, never a crash or a hang; a
// script that reads has a value for every frame from 0 to its last, and its last frame within the limit.
// One session serves every input, as the window's does for every script read into it.
#include "FuzzApplication.h"
#include "core/CoreSession.h"
#include "video/Script.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data, size), QStringLiteral("script.txt"));
    auto reading = tg::video::ReadScript(session, path);
    if (!reading) {
        if (reading.message().isEmpty())
            std::abort();
        return 0;
    }
    if (!reading->read) {
        if (reading->refusal.isEmpty())
            std::abort(); // nothing read, and no word on why
        return 0;
    }
    const tg::video::ScriptState &st = tg::video::scriptState(session);
    if (st.LastFrame < 0 || st.LastFrame > tg::video::kMaxFrame || st.DatasetCount < 0 ||
        st.DatasetCount > tg::video::kMaxDatasets)
        std::abort();
    for (const auto &values : st.FrameValues)
        if (!values.empty() && values.size() != size_t(st.LastFrame) + 1)
            std::abort();
    return 0;
}
