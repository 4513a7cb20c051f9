// The process's application object: the GUI toolkit, the application title,
// the form fonts, the screen cursor and the message loop.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class QApplication;
class QTranslator;

namespace gui {

class Application {
public:
    // Starts the toolkit for this process (one application object at a time),
    // makes the form font available and lets the toolkit's own dialogs (the
    // folder selection) speak Dutch like the rest of the wizard.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the message loop until the last window is closed; the exit code.
    int Run();

    // The title is the caption of the program's message boxes.
    static void SetTitle(std::string title);
    static std::string Title();

    // Handles the messages waiting in the queue once, then returns.
    static void ProcessMessages();

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTranslator> toolkitTexts_;
};

// Keeps the window alive from inside long work on the GUI thread: each
// Pump processes the pending messages, but at most once per interval.
class MessagePump {
public:
    explicit MessagePump(std::chrono::milliseconds interval) : interval_(interval) {}
    void Pump();

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_{};
};

// The application object of a test or a tool that has no main program of
// its own; created on first use and kept until the process ends.
Application& EnsureApplication();

// The screen's mouse cursor, for the whole application.
enum class TCursor { crDefault, crHourGlass };
void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();

}  // namespace gui
