/*
 * Converts between Windows-1252 std::strings and QString by way of UTF-8, and turns CR LF and lone
 * CR line breaks into LF before converting.
 */
#include "gui/qt_text.h"

#include "base/cp1252.h"

namespace gui {

QString ToQString(std::string_view text) {
    return QString::fromStdString(base::Cp1252ToUtf8(text));
}

std::string FromQString(const QString& text) { return base::Utf8ToCp1252(text.toStdString()); }

QString ToMessageText(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            // Skipping the LF that follows a CR turns "a\r\nb" into "a\nb" rather than two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines += text[i];
        }
    }
    return ToQString(lines);
}

}  // namespace gui
