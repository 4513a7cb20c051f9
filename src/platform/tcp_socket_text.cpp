// Address texts, the same on every system.
#include "platform/tcp_socket.h"

namespace platform {

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        // Reading stops after four digits, so value cannot overflow, and a fourth digit fails the
        // check below, as in 0001.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        // A dot after the fourth part, as in 1.2.3.4., fails here.
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

}  // namespace platform
