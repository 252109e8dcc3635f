#pragma once

#include <QByteArrayView>
#include <QString>

namespace tg {

/**
 * Bytes of a file made fit to quote in a one-line message: printable ASCII and printable UTF-8
 * characters stay, every other byte (control characters, line breaks, DEL, bytes that are no valid
 * UTF-8) becomes \xNN, so a message can neither break its line nor send the terminal a control
 * sequence.
 */
QString printableText(QByteArrayView bytes);

} // namespace tg
