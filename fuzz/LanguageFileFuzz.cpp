// Any file read as a language file gives tables and a list of problems, never a crash; decorating a text
// twice changes nothing, and the language applies to a session's controls.
#include "FuzzApplication.h"
#include "core/CoreSession.h"
#include "localisation/LanguageFile.h"
#include "session/LanguageTexts.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    const QByteArray bytes = tg::fuzz::bytesOf(data, size);
    const tg::localisation::LanguageFile file = tg::localisation::parseLanguageFile(bytes);
    (void)tg::localisation::languageTables(file);
    (void)tg::localisation::languageFileProblems(file);
    for (const auto &[n, text] : file.captions)
        if (const QString once = tg::localisation::decorateCaption(n, text);
            tg::localisation::decorateCaption(n, once) != once)
            std::abort();
    for (const auto &[n, text] : file.messages)
        if (const QString once = tg::localisation::decorateMessage(n, text);
            tg::localisation::decorateMessage(n, once) != once)
            std::abort();
    (void)tg::session::LoadLanguage(session, tg::fuzz::writeInput(bytes, QStringLiteral("input.lan")));
    return 0;
}
