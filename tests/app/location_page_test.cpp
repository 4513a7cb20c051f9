/*
 * Tests the wizard's location page against a real configuration fixture copied into a scratch
 * directory. The tests cover the company list that is rebuilt whenever the directory text changes,
 * and the checks that Next runs before it leaves the page. The fixture sets the application title
 * that message captions use. It links the scripted dialogs to the form so messages are recorded
 * rather than shown. It shows the form and writes the fixture file. The directory edit is pointed
 * at that file only inside each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QWidget>

#include "app/main_form.h"
#include "app/value_combo_box.h"
#include "gui/application.h"
#include "scripted_dialogs.h"
#include "../platform/scratch_dir.h"

namespace {

using app::TfrmMain;

std::string FixtureConfig() {
    // Opened in binary mode so the bytes reach the form unchanged, including the non-ASCII bytes
    // of the company names. A missing fixture yields an empty string, and the list assertions then
    // fail.
    std::ifstream in(std::string(VESTARO_SOURCE_DIR) + "/tests/fixtures/config07/CONFIG07.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LocationPage : public ::testing::Test {
protected:
    LocationPage() {
        gui::Application::SetTitle("Setup");
        // The dialogs need the form so each recorded message can note the state of the window it
        // was shown over.
        dialogs.form = &form;
        form.Show();
        product.Write("CONFIG07.INI", FixtureConfig());
    }
    ~LocationPage() override { form.Close(); }

    // Next on the location page, as the user clicks it.
    void NextOnLocationPage() {
        // The page is set directly, so the click runs the location checks wherever earlier steps
        // left the wizard.
        form.Notebook1->SetPageIndex(TfrmMain::pgLocation);
        form.btNEXTClick();
    }

    // The control that has (or, in a window that is not active, will get)
    // the keyboard focus.
    const QWidget* FocusedControl() const { return form.focusWidget(); }

    // Members are built in declaration order: the application exists before any widget, and the
    // dialogs exist before the form that takes them. The form is destroyed first.
    gui::Application& application = gui::EnsureApplication();
    ScratchDir product;
    ScriptedDialogs dialogs;
    TfrmMain form{dialogs};
};

TEST_F(LocationPage, ADirectoryWithTheConfigurationListsItsCompaniesAndSelects000) {
    form.editVESTARO_DIRECTORY->SetText(product.Path());
    // ASSERT so the indexed Item calls below stay in range.
    ASSERT_EQ(form.editBEDRIJF_ID->ItemCount(), 3);
    EXPECT_EQ(form.editBEDRIJF_ID->Item(0), "Alpha NV");
    EXPECT_EQ(form.editBEDRIJF_ID->Item(1), "Caf\xe9 M\xfcller & Zonen");  // shown from Windows-1252
    EXPECT_EQ(form.editBEDRIJF_ID->Item(2), "Gamma ; Delta");
    // "000" is the code selected by default when the file lists it.
    EXPECT_EQ(form.editBEDRIJF_ID->Value(), "000");

    // Typing on: every keystroke rebuilds the list, and a directory without
    // the file leaves it empty.
    form.editVESTARO_DIRECTORY->SetText(product.Path() + "x");
    // Each text change rebuilds the list, so an edit that is one character off already empties it
    // and clears the selection.
    EXPECT_EQ(form.editBEDRIJF_ID->ItemCount(), 0);
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), -1);
}

TEST_F(LocationPage, EachFailingCheckShowsItsMessageAndTakesTheFocus) {
    struct Step {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        std::function<bool()> focused;
    };
    // The steps share one form and run in order, each building on the last. The second step
    // restores the valid directory, and the third picks company "001" so only the e-mail check can
    // fail.
    const Step steps[] = {
        {"no configuration file", [&] { form.editVESTARO_DIRECTORY->SetText(product.Path() + "missing"); },
         "Opgegeven locatie bevat geen gegevens!", [&] { return FocusedControl() == form.editVESTARO_DIRECTORY->Edit(); }},
        {"no company selected",
         [&] {
             form.editVESTARO_DIRECTORY->SetText(product.Path());
             // Index -1 clears the selection while keeping the list, so only the "no company"
             // check fails.
             form.editBEDRIJF_ID->SetItemIndex(-1);
         },
         "Geen bedrijf geselecteerd!", [&] { return FocusedControl() == form.editBEDRIJF_ID; }},
        {"an e-mail address without a dot after its @",
         [&] {
             form.editBEDRIJF_ID->SetValue("001");
             form.editEMAILADRES->SetText("info@vestaro");
         },
         "U hebt een ongeldig e-mailadres opgegeven !", [&] { return FocusedControl() == form.editEMAILADRES; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.arrange();
        // Focus is parked on Cancel first, so step.focused proves that the failing check itself
        // moved the focus.
        form.btCANCEL->SetFocus();
        // Cleared so the size check counts only the message of this Next.
        dialogs.messages.clear();
        NextOnLocationPage();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].message, step.message);
        EXPECT_EQ(dialogs.messages[0].caption, "Setup");
        EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgLocation);
        EXPECT_TRUE(step.focused());
    }

    // All three pass: an empty e-mail address is allowed too.
    for (const char* email : {"info@vestaro.be", ""}) {
        form.editEMAILADRES->SetText(email);
        dialogs.messages.clear();
        NextOnLocationPage();
        EXPECT_TRUE(dialogs.messages.empty()) << email;
        EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgProxy) << email;
    }
}

}  // namespace
