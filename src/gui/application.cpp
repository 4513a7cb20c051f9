/*
 * Wraps the toolkit's application object and keeps the process-wide title, a pointer to the live
 * Application and the screen cursor. Because the constructor registers itself as current,
 * EnsureApplication creates its own object only when no other exists.
 */
#include "gui/application.h"

#include <QApplication>
#include <QCursor>
#include <QLibraryInfo>
#include <QTranslator>
#include <mutex>

#include "gui/fonts.h"

namespace gui {
namespace {

std::mutex titleLock;
Application* current = nullptr;
std::string& TitleText() {
    static std::string title;
    return title;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)), toolkitTexts_(std::make_unique<QTranslator>()) {
    LoadFormFonts();
    // Without the catalogue the toolkit's dialogs simply stay English.
    if (toolkitTexts_->load(QStringLiteral("qtbase_nl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkitTexts_.get());
    // A second Application replaces the first as current; the destructor clears current only while
    // it still points to this object.
    current = this;
}

Application::~Application() {
    if (current == this) current = nullptr;
}

int Application::Run() { return app_->exec(); }

void Application::SetTitle(std::string title) {
    std::lock_guard<std::mutex> guard(titleLock);
    TitleText() = std::move(title);
}

std::string Application::Title() {
    std::lock_guard<std::mutex> guard(titleLock);
    return TitleText();
}

void Application::ProcessMessages() { QCoreApplication::processEvents(); }

void MessagePump::Pump() {
    const auto now = std::chrono::steady_clock::now();
    // last_ starts at the clock's epoch, so the first Pump always processes; after that the
    // interval counts from the end of the previous processing.
    if (now - last_ < interval_) return;
    Application::ProcessMessages();
    last_ = std::chrono::steady_clock::now();
}

Application& EnsureApplication() {
    if (current != nullptr) return *current;
    static int argc = 1;
    static char name[] = "vestaro";
    // The toolkit keeps referring to argc and argv, so they are static.
    static char* argv[] = {name, nullptr};
    // Never destroyed: the toolkit must not be torn down by the exit
    // handlers, after the font library it uses is already gone.
    static Application* application = new Application(argc, argv);
    return *application;
}

void SetScreenCursor(TCursor cursor) {
    // Override cursors stack: the hourglass is pushed only once, and any other cursor pops every
    // override, including ones set elsewhere.
    if (cursor == TCursor::crHourGlass) {
        if (QApplication::overrideCursor() == nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    }
}

TCursor ScreenCursor() {
    return QApplication::overrideCursor() != nullptr ? TCursor::crHourGlass : TCursor::crDefault;
}

}  // namespace gui
