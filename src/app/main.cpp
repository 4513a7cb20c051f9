// The setup wizard's start: the application, its title, the translation
// registrations, the wizard form on page 0, then the message loop.
#include "app/main_form.h"
#include "app/wizard_texts.h"
#include "gui/application.h"
#include "gui/dialogs.h"

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    gui::Application::SetTitle(app::texts::ApplicationTitle);
    app::RegisterUntranslatedProperties();

    gui::ScreenDialogs dialogs;
    app::TfrmMain frmMain(dialogs);
    frmMain.Show();
    return application.Run();
}
