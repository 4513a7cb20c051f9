// vestaro-screens OUTPUT_DIRECTORY
//     Renders the six pages of the wizard form, each in the state in which
//     the user meets it, to OUTPUT_DIRECTORY/page<N>-<caption>.png at the
//     form's client size.
// vestaro-screens --grab-display FILE
//     Waits for a window to appear on the display (the one in DISPLAY) and
//     saves a screenshot of the whole display to FILE.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_form.h"
#include "app/wizard_texts.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"

namespace {

// Nobody answers while pages are rendered: any question is a fault.
class NoDialogs final : public gui::Dialogs {
public:
    bool Confirm(const std::string&, const std::string& message) override { return Unexpected(message); }
    void MessageBox(const std::string&, const std::string& message, unsigned) override { Unexpected(message); }
    std::optional<std::string> SelectDirectory(const std::string&) override {
        Unexpected("folder selection");
        return std::nullopt;
    }

private:
    static bool Unexpected(const std::string& what) {
        std::fprintf(stderr, "vestaro-screens: unexpected dialog: %s\n", what.c_str());
        std::exit(1);
    }
};

// Puts the form into the state in which the user sees the given page.
void ShowPageAsUserSeesIt(app::TfrmMain& form, int page) {
    switch (page) {
        case app::TfrmMain::pgStart:
        case app::TfrmMain::pgLocation:
        case app::TfrmMain::pgProxy:
            form.Notebook1->SetPageIndex(page);
            break;
        case app::TfrmMain::pgInstall:  // during the run, part way
            form.btNEXT->SetEnabled(false);
            form.ProgressBar->SetPosition(40);
            form.Notebook1->SetPageIndex(page);
            break;
        case app::TfrmMain::pgDone:
            form.ProgressBar->SetPosition(0);
            form.btFINISH->BringToFront();
            form.Notebook1->SetPageIndex(page);
            break;
        default:  // the abort page after a failed run
            form.btCANCEL->SetVisible(false);
            form.Notebook1->SetPageIndex(page);
            break;
    }
}

int RenderPages(const QString& directory) {
    gui::Application::SetTitle(app::texts::ApplicationTitle);
    NoDialogs dialogs;
    app::TfrmMain form(dialogs);
    form.Show();
    gui::Application::ProcessMessages();
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "vestaro-screens: cannot create %s\n", directory.toLocal8Bit().constData());
        return 1;
    }
    const std::vector<std::string> captions = form.Notebook1->Pages();
    for (int page = 0; page < form.Notebook1->PageCount(); ++page) {
        ShowPageAsUserSeesIt(form, page);
        gui::Application::ProcessMessages();
        QPixmap picture = form.grab();
        picture.setDevicePixelRatio(1.0);
        const QString file = QDir(directory).filePath(
            QStringLiteral("page%1-%2.png").arg(page).arg(gui::ToQString(captions[static_cast<std::size_t>(page)])));
        if (picture.width() != form.ClientWidth() || picture.height() != form.ClientHeight() ||
            !picture.save(file, "PNG")) {
            std::fprintf(stderr, "vestaro-screens: cannot render %s (%dx%d)\n", file.toLocal8Bit().constData(),
                         picture.width(), picture.height());
            return 1;
        }
        std::printf("%s\n", file.toLocal8Bit().constData());
    }
    form.Close();
    return 0;
}

// True when something other than the bare background is on the display.
bool ShowsAWindow(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != background) return true;
    return false;
}

// Waits up to ten seconds for a window to appear, then saves the display.
int GrabDisplay(const QString& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "vestaro-screens: no display\n");
        return 1;
    }
    QPixmap shot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        shot = screen->grabWindow(0);
        if (ShowsAWindow(shot.toImage())) break;
        QThread::msleep(100);
    }
    if (!ShowsAWindow(shot.toImage())) {
        std::fprintf(stderr, "vestaro-screens: no window appeared on the display\n");
        return 1;
    }
    QThread::msleep(300);  // let the window finish painting
    if (!screen->grabWindow(0).save(file, "PNG")) {
        std::fprintf(stderr, "vestaro-screens: cannot save a screenshot to %s\n", file.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--grab-display") == 0) return GrabDisplay(QString::fromLocal8Bit(argv[2]));
    if (argc == 2 && argv[1][0] != '-') return RenderPages(QString::fromLocal8Bit(argv[1]));
    std::fprintf(stderr, "usage: vestaro-screens OUTPUT_DIRECTORY | --grab-display FILE\n");
    return 2;
}
