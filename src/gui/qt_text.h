// The edge between the program's 8-bit Windows-1252 texts and Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace gui {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// Message texts break lines with CR LF or with a lone CR; Qt's labels only
// break at LF, so both become LF.
QString ToMessageText(std::string_view text);

}  // namespace gui
