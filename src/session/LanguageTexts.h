#pragma once

#include <QString>
#include <span>

namespace tg::session {

struct Session;

/// One row of the caption list: caption `caption` becomes the caption of the control or menu item `name`.
struct CaptionBinding
{
    int caption;
    const char *name;
};

/**
 * The caption list in caption order. A name may appear under several
 * numbers; the last one wins. Names the control model does not hold (menu
 * items, the window's own buttons) are the window's to caption; a name that
 * nothing in the program carries is skipped.
 */
std::span<const CaptionBinding> captionBindings();

/// The caption a binding gives with the session's tables (a blank before CBOpenPlayer's).
QString boundCaption(const Session &session, const CaptionBinding &binding);

/**
 * Puts the session's tables on the control model: the captions of the list,
 * the items of the mode box, the generator's shape boxes and the two
 * arrangement boxes (each keeping its chosen item, so the mode in force and
 * the shapes stay), the texts made of messages (size label, status text,
 * video size box), the update button as the state of the run wants it, the
 * captions every subsystem makes of texts and state, and the value labels.
 */
void applyTexts(Session &session);

/**
 * Reads the language file at path and makes it the session's language:
 * its tables, applied to the controls. A file that is missing gives a
 * warning and one that cannot be read an error, both through the host;
 * then nothing changes and false is returned.
 */
bool LoadLanguage(Session &session, const QString &path);

} // namespace tg::session
