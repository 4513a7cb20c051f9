// Key codes as the platform's virtual-key numbers.
#pragma once

class QKeyEvent;

namespace gui {

inline constexpr unsigned short VK_RETURN = 0x0D;
inline constexpr unsigned short VK_ESCAPE = 0x1B;
inline constexpr unsigned short VK_DOWN = 0x28;
inline constexpr unsigned short VK_F1 = 0x70;

// The virtual-key number of a Qt key: letters and digits keep their
// character code, F1 to F24 are 0x70 onwards; 0 for keys without a number.
unsigned short VirtualKeyFromQt(int qtKey);

// Enter (either key) or Escape pressed alone.
bool IsPlainEnter(const QKeyEvent& event);
bool IsPlainEscape(const QKeyEvent& event);

}  // namespace gui
