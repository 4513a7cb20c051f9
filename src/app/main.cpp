// The setup wizard's start: the application, its title, the translation
// registrations, the wizard form on page 0, then the message loop.
#include "app/main_form.h"
#include "app/wizard_texts.h"
#include "gui/application.h"
#include "gui/dialogs.h"

int main(int, char** argv) {
    // The wizard reads no command line: the toolkit sees only the program name.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    gui::Application application(toolkitArgc, toolkitArgv);
    gui::Application::SetTitle(app::texts::ApplicationTitle);
    app::RegisterUntranslatedProperties();

    gui::ScreenDialogs dialogs;
    app::TfrmMain frmMain(dialogs);
    frmMain.Show();
    return application.Run();
}
