// The message dialogs and the folder-selection dialog. Everything that asks
// the user goes through this one interface, so that tests can answer.
#pragma once

#include <optional>
#include <string>

namespace gui {

// Message box flags as the platform's standard message box takes them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The modal confirmation dialog: question-mark icon, buttons "&Yes"
    // (the default) and "&No" (also the Escape key). True only for Yes.
    virtual bool Confirm(const std::string& caption, const std::string& message) = 0;

    // The standard message box with a single OK button, owned by the active
    // window; returns when the user closes it.
    virtual void MessageBox(const std::string& caption, const std::string& message,
                            unsigned flags) = 0;

    // The folder-selection dialog, starting at the given folder; the chosen
    // folder, or nothing when the user cancels.
    virtual std::optional<std::string> SelectDirectory(const std::string& initialDirectory) = 0;
};

// The dialogs the user sees.
class ScreenDialogs final : public Dialogs {
public:
    bool Confirm(const std::string& caption, const std::string& message) override;
    void MessageBox(const std::string& caption, const std::string& message, unsigned flags) override;
    std::optional<std::string> SelectDirectory(const std::string& initialDirectory) override;
};

}  // namespace gui
