/*
 * Tests the whole wizard form: the page walk driven by Next, Cancel and Finish, the stacking of
 * Next and Finish at one place, the company list, failure handling, layout, texts and keyboard
 * use. ScriptedForm replaces the company-section read and the installation work with
 * test-controlled members. ProductDirectory supplies a temporary directory whose empty
 * CONFIG07.INI satisfies the existence check. The MainForm fixture wires recorded dialogs to a
 * shown form. It adds helpers that check button state, follow the focus chain and send key events
 * the way the window system does.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "app/value_combo_box.h"
#include "archive/zip_archive.h"
#include "base/paths.h"
#include "base/streams.h"
#include "platform/file_stream.h"
#include "base/exception.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/events.h"
#include "i18n/translation.h"
#include "scripted_dialogs.h"

namespace {

using app::TfrmMain;

// The wizard form with the work of the installation run replaced.
class ScriptedForm : public TfrmMain {
public:
    explicit ScriptedForm(gui::Dialogs& dialogs) : TfrmMain(dialogs) {}
    // Runs in place of the installation work. When it is empty the run does nothing and
    // InstallCompleted keeps its value.
    std::function<void(ScriptedForm&)> installWork;
    // Returned for every read whatever file is named, so the file on disk only needs to exist.
    base::TStringList companySection;
    // Records each path read, so tests can count reads and check the exact file name built from
    // the directory.
    std::vector<std::string> sectionsRead;
    bool sectionFails = false;

protected:
    base::TStringList ReadCompanySection(const std::string& configFile) override {
        sectionsRead.push_back(configFile);
        // Throws before returning, so the form sees a failed read. The test below expects this
        // error's text to be "File access denied".
        if (sectionFails) throw base::EInOutError(5);
        return companySection;
    }
    void InstallModules() override {
        if (installWork) installWork(*this);
    }
};

// A product directory holding a CONFIG07.INI.
class ProductDirectory {
public:
    ProductDirectory() {
        // mkdtemp fills the XXXXXX in place, so the pattern must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/vestaro-form-XXXXXX";
        // The trailing delimiter lets file names be appended directly.
        path_ = base::IncludeTrailingPathDelimiter(::mkdtemp(pattern));
        // The temporary stream is created and destroyed in this statement and leaves an empty
        // file. Only its existence matters, because ScriptedForm supplies the contents.
        platform::TFileStream(path_ + "CONFIG07.INI", platform::FileMode::Create);
    }
    ~ProductDirectory() {
        // The file goes first because remove fails on a directory that is not empty.
        std::remove((path_ + "CONFIG07.INI").c_str());
        std::remove(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class MainForm : public ::testing::Test {
protected:
    MainForm() {
        gui::Application::SetTitle("Setup");
        dialogs.form = &form;
        form.Show();
    }
    ~MainForm() override { form.Close(); }

    // Next as the user meets it: the button lying on top at the shared place.
    gui::TButton* TopButton() { return static_cast<gui::TButton*>(form.SpeedBar1->childAt(460, 12)); }

    // cancelShown is Cancel's visibility, nextOnTop says which of the two stacked buttons is in
    // front, and nextEnabled is Next's enabled state. Both stacked buttons stay visible on every
    // page.
    void ExpectState(int page, bool cancelShown, bool nextOnTop, bool nextEnabled) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(form.Notebook1->PageIndex(), page);
        EXPECT_EQ(form.btCANCEL->Visible(), cancelShown);
        EXPECT_EQ(form.btNEXT->IsInFrontOf(form.btFINISH), nextOnTop);
        EXPECT_EQ(TopButton(), nextOnTop ? form.btNEXT : form.btFINISH);
        EXPECT_EQ(form.btNEXT->Enabled(), nextEnabled);
        EXPECT_TRUE(form.btNEXT->Visible());
        EXPECT_TRUE(form.btFINISH->Visible());
    }

    // True when tabbing from the first control reaches the others in this
    // order (the focus chain is a ring).
    bool InTabOrder(std::vector<const QWidget*> controls) {
        // The ring follows nextInFocusChain from the first control until it returns there or the
        // chain ends in null.
        std::vector<const QWidget*> ring;
        const QWidget* w = controls.front();
        do {
            ring.push_back(w);
            w = w->nextInFocusChain();
        } while (w != controls.front() && w != nullptr);
        // Positions in the ring must not decrease. For example, with the ring [Cancel, Next,
        // Finish, Edit] the positions 0,1,2,3 pass, while a control missing from the ring or
        // placed earlier fails.
        std::size_t last = 0;
        for (const QWidget* c : controls) {
            const auto at = std::find(ring.begin(), ring.end(), c);
            if (at == ring.end()) return false;
            const std::size_t index = static_cast<std::size_t>(at - ring.begin());
            if (index < last) return false;
            last = index;
        }
        return true;
    }

    // A product directory with a company "000": the location checks pass.
    void UseValidLocation(ScriptedForm& f) {
        // Lines end in \r\n as in the string list's text. "000" is the code the list selects by
        // default.
        f.companySection.SetText("000=Alpha\r\n");
        // Setting the text triggers the rebuild, which reads companySection.
        f.editVESTARO_DIRECTORY->SetText(validLocation.Path());
    }

    // Next from the start page to the proxy page.
    void GoToProxyPage() {
        UseValidLocation(form);
        // The first click moves from start to location. The second passes the location checks and
        // reaches the proxy page.
        form.btNEXTClick();
        form.btNEXTClick();
        ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgProxy);
    }

    // A key pressed and released by the user: it goes to the control with the
    // focus (to the window when none has it), as the window system sends it.
    void Press(int key) {
        // The press and the release each pick their target, because the press may move the focus
        // (Tab) or change the page (Return).
        QWidget* target = form.focusWidget() != nullptr ? form.focusWidget() : &form;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        target = form.focusWidget() != nullptr ? form.focusWidget() : &form;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }

    // The controls the focus visits when Tab is pressed count times.
    std::vector<const QWidget*> TabRound(int count) {
        std::vector<const QWidget*> visited;
        for (int i = 0; i < count; ++i) {
            Press(Qt::Key_Tab);
            // Records the focus after each Tab. A control repeats if the ring is shorter than
            // count.
            visited.push_back(form.focusWidget());
        }
        return visited;
    }

    static bool Holds(const std::vector<const QWidget*>& controls, const QWidget* control) {
        return std::find(controls.begin(), controls.end(), control) != controls.end();
    }

    gui::Application& application = gui::EnsureApplication();
    // Declared before form, so the directory outlives the form that points at it.
    ProductDirectory validLocation;
    ScriptedDialogs dialogs;
    ScriptedForm form{dialogs};
};

TEST_F(MainForm, StartsOnTheWelcomePageWithNothingDone) {
    ExpectState(TfrmMain::pgStart, true, true, true);
    EXPECT_FALSE(form.InstallCompleted);
    EXPECT_EQ(form.editVESTARO_DIRECTORY->Text(), app::DefaultProductDirectory());
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), -1);
    EXPECT_FALSE(form.PROXY_USE->Checked());
    EXPECT_EQ(form.PROXY_SERVER->Text(), "");
    EXPECT_EQ(form.PROXY_POORT->Text(), "");
    EXPECT_EQ(form.ProgressBar->Min(), 0);
    EXPECT_EQ(form.ProgressBar->Max(), 100);
    EXPECT_EQ(form.ProgressBar->Position(), 0);
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

std::vector<std::string> Items(const app::TValueComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.ItemCount(); ++i) items.push_back(box.Item(i));
    return items;
}

TEST_F(MainForm, EveryChangeOfTheDirectoryRebuildsTheCompanyList) {
    ProductDirectory product;
    form.companySection.SetText("000=Alpha\r\n001=Beta\r\n");
    form.editVESTARO_DIRECTORY->SetText(product.Path());
    // Exactly one read, of the directory plus the file name.
    EXPECT_EQ(form.sectionsRead, std::vector<std::string>{product.Path() + "CONFIG07.INI"});
    EXPECT_EQ(Items(*form.editBEDRIJF_ID), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(form.editBEDRIJF_ID->Values().Text(), "000\r\n001\r\n");
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), 0);

    // Without the trailing delimiter the same file is read.
    form.editVESTARO_DIRECTORY->SetText(base::ExcludeTrailingPathDelimiter(product.Path()));
    EXPECT_EQ(form.sectionsRead.back(), product.Path() + "CONFIG07.INI");

    // A directory without the file empties the list without reading anything.
    form.editVESTARO_DIRECTORY->SetText(product.Path() + "x");
    // Still two reads: a missing file stops the rebuild before reading.
    EXPECT_EQ(form.sectionsRead.size(), 2u);
    EXPECT_EQ(form.editBEDRIJF_ID->ItemCount(), 0);
    EXPECT_EQ(form.editBEDRIJF_ID->Values().Count(), 0);
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), -1);
}

TEST_F(MainForm, CompanyListSelectsNothingWithoutCode000AndNamesTheFirstLineOfACode) {
    ProductDirectory product;
    // "ab1" shows the name of the "AB1" line, the first line whose code matches regardless of
    // case, while the values keep each code as written.
    form.companySection.SetText("AB1=Eerste\r\n002=Tweede\r\nab1=Derde\r\n");
    form.editVESTARO_DIRECTORY->SetText(product.Path());
    EXPECT_EQ(Items(*form.editBEDRIJF_ID), (std::vector<std::string>{"Eerste", "Tweede", "Eerste"}));
    EXPECT_EQ(form.editBEDRIJF_ID->Values().Text(), "AB1\r\n002\r\nab1\r\n");
    // Without a "000" code nothing is selected, so Value is empty.
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), -1);
    EXPECT_EQ(form.editBEDRIJF_ID->Value(), "");
}

TEST_F(MainForm, AFailedReadOfTheCompaniesLeavesAnEmptyRepaintedListAndIsReported) {
    ProductDirectory product;
    std::vector<std::string> reported;
    // Collects what the application would report for an exception escaping the change handler.
    gui::SetExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
    form.companySection.SetText("000=Alpha\r\n");
    form.editVESTARO_DIRECTORY->SetText(product.Path());
    ASSERT_EQ(form.editBEDRIJF_ID->ItemCount(), 1);

    form.sectionFails = true;
    // The changed text still names the same directory, so a read happens, and this time it fails.
    form.editVESTARO_DIRECTORY->SetText(base::ExcludeTrailingPathDelimiter(product.Path()));
    // Reset before the checks, so later code never calls a handler that holds a reference to this
    // local vector.
    gui::SetExceptionHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"File access denied"});
    EXPECT_EQ(form.editBEDRIJF_ID->ItemCount(), 0);
    EXPECT_EQ(form.editBEDRIJF_ID->ItemIndex(), -1);
    // updatesEnabled proves the list was made to repaint again after the failure.
    EXPECT_TRUE(form.editBEDRIJF_ID->updatesEnabled());
}

TEST(DefaultProductDirectory, TheEnvironmentOverridesTheBuildSetting) {
    ::unsetenv("VESTARO_DIR");
    EXPECT_EQ(app::DefaultProductDirectory(), VESTARO_DEFAULT_DIR);
    ::setenv("VESTARO_DIR", "/srv/VESTARO07/", 1);
    EXPECT_EQ(app::DefaultProductDirectory(), "/srv/VESTARO07/");
    {
        // The form takes its default directory from the environment when it is constructed.
        gui::EnsureApplication();
        ScriptedDialogs dialogs;
        TfrmMain form(dialogs);
        EXPECT_EQ(form.editVESTARO_DIRECTORY->Text(), "/srv/VESTARO07/");
    }
    ::setenv("VESTARO_DIR", "", 1);
    EXPECT_EQ(app::DefaultProductDirectory(), VESTARO_DEFAULT_DIR);
    ::unsetenv("VESTARO_DIR");
}

TEST_F(MainForm, NextWalksToTheProxyPageAndASuccessfulRunEndsOnTheFinalPage) {
    UseValidLocation(form);
    // Clicked through TopButton, as the user would, so a wrongly stacked button sends the click to
    // Finish.
    TopButton()->Click();
    ExpectState(TfrmMain::pgLocation, true, true, true);
    TopButton()->Click();
    ExpectState(TfrmMain::pgProxy, true, true, true);

    bool ranOnProgressPage = false;
    // Runs inside the third Next, while the progress page is shown with Next disabled.
    form.installWork = [&](ScriptedForm& f) {
        ranOnProgressPage = true;
        ExpectState(TfrmMain::pgInstall, true, true, false);
        // The hourglass is set for the run and is back to the default afterwards.
        EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crHourGlass);
        f.InstallCompleted = true;
    };
    TopButton()->Click();
    EXPECT_TRUE(ranOnProgressPage);
    ExpectState(TfrmMain::pgDone, true, false, false);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crDefault);
    EXPECT_TRUE(form.InstallCompleted);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainForm, AFailedRunReportsItsErrorOnTheProgressPageAndEndsOnTheAbortPage) {
    GoToProxyPage();
    form.installWork = [](ScriptedForm&) { throw base::Exception("Fout 200 bij downloaden van de modules"); };
    form.btNEXTClick();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Setup");
    EXPECT_EQ(dialogs.messages[0].message, "Fout 200 bij downloaden van de modules");
    EXPECT_EQ(dialogs.messages[0].flags, 0x1010u);
    // pageShown is the page at the moment the message appeared, so the error is shown on the
    // progress page before the switch to the abort page.
    EXPECT_EQ(dialogs.messages[0].pageShown, TfrmMain::pgInstall);
    ExpectState(TfrmMain::pgAbort, false, false, false);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crDefault);
    EXPECT_FALSE(form.InstallCompleted);

    // Without a completed run, Finish asks no task questions and closes.
    form.btFINISHClick();  // no questions, the window closes
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(MainForm, CancelAsksOnceWithTheWarningCaptionAndNoChangesNothing) {
    form.btNEXTClick();
    form.editEMAILADRES->SetText("info@example.be");
    form.PROXY_USE->SetChecked(true);
    // Answers are consumed one per question in order, and false means No.
    dialogs.answers = {false};
    form.btCANCEL->Click();

    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].caption, "WAARSCHUWING");
    // \r splits the question into two lines.
    EXPECT_EQ(dialogs.questions[0].message, "De installatie is niet voltooid.\rBent u zeker ?");
    ExpectState(TfrmMain::pgLocation, true, true, true);
    EXPECT_EQ(form.editEMAILADRES->Text(), "info@example.be");
    EXPECT_TRUE(form.PROXY_USE->Checked());
    EXPECT_EQ(form.editVESTARO_DIRECTORY->Text(), app::DefaultProductDirectory());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainForm, CancelConfirmedOnEveryPageBeforeTheRunShowsTheAbortPage) {
    // Each page constant is used as the number of Next clicks made from a fresh form. Each pass
    // gets its own dialogs, so every pass counts its own questions.
    for (int page : {TfrmMain::pgStart, TfrmMain::pgLocation, TfrmMain::pgProxy}) {
        ScriptedDialogs answering;
        ScriptedForm fresh(answering);
        fresh.Show();
        for (int i = 0; i < page; ++i) fresh.btNEXTClick();
        answering.answers = {true};
        fresh.btCANCELClick();
        SCOPED_TRACE(page);
        EXPECT_EQ(fresh.Notebook1->PageIndex(), TfrmMain::pgAbort);
        EXPECT_FALSE(fresh.btCANCEL->Visible());
        // After the confirmed cancel, Finish is raised above Next.
        EXPECT_TRUE(fresh.btFINISH->IsInFrontOf(fresh.btNEXT));
        EXPECT_TRUE(fresh.btNEXT->Enabled());
        EXPECT_FALSE(fresh.InstallCompleted);
        fresh.btFINISHClick();
        EXPECT_FALSE(fresh.isVisible());
        // One question: the Cancel. Finish on the abort page asks nothing when nothing was
        // completed.
        EXPECT_EQ(answering.questions.size(), 1u);
    }
}

TEST_F(MainForm, CancelAfterASuccessfulRunKeepsTheInstallationCompleted) {
    GoToProxyPage();
    form.installWork = [](ScriptedForm& f) { f.InstallCompleted = true; };
    form.btNEXTClick();
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);

    // Yes confirms the cancel on the done page.
    dialogs.answers = {true};
    form.btCANCELClick();
    ExpectState(TfrmMain::pgAbort, false, false, false);
    EXPECT_TRUE(form.InstallCompleted);
}

TEST_F(MainForm, CancelConfirmedDuringTheRunKeepsTheAbortPageWhateverTheRunDoes) {
    GoToProxyPage();
    // The cancel comes from inside the run, like a user clicking while messages are processed. The
    // form must stay on the abort page even though the run then marks itself completed.
    form.installWork = [this](ScriptedForm& f) {
        dialogs.answers = {true};
        f.btCANCELClick();  // the user, while messages are processed
        EXPECT_EQ(f.Notebook1->PageIndex(), TfrmMain::pgAbort);
        f.InstallCompleted = true;
    };
    form.btNEXTClick();
    ExpectState(TfrmMain::pgAbort, false, false, false);
    EXPECT_TRUE(form.InstallCompleted);

    // A separate form with its own dialogs, so its message count starts at zero.
    ScriptedDialogs answering;
    ScriptedForm failing(answering);
    failing.Show();
    UseValidLocation(failing);
    failing.btNEXTClick();
    failing.btNEXTClick();
    failing.installWork = [&answering](ScriptedForm& f) {
        answering.answers = {true};
        f.btCANCELClick();
        // The throw comes after the confirmed cancel. The error is still shown, but the page stays
        // on abort.
        throw base::Exception("Unzip Error:11: wrong password");
    };
    failing.btNEXTClick();
    ASSERT_EQ(answering.messages.size(), 1u);
    EXPECT_EQ(answering.messages[0].message, "Unzip Error:11: wrong password");
    EXPECT_EQ(failing.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_FALSE(failing.InstallCompleted);
    // Closed explicitly, since only the fixture's form is closed by the destructor.
    failing.Close();
}

TEST_F(MainForm, NextBeyondTheRunMovesOnePageAndStopsAtTheLast) {
    UseValidLocation(form);
    form.btNEXTClick();
    form.btNEXTClick();
    form.btNEXTClick();  // the run: ends on the final page
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);
    // Past the run, Next moves one page at a time. The abort page is the last one and Next leaves
    // it there.
    form.btNEXTClick();
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    form.btNEXTClick();
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
}

TEST_F(MainForm, ClosingTheWindowAsksNothingInAnyState) {
    form.btNEXTClick();
    form.Close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(MainForm, ClosingTheWindowOrFinishEndsTheMessageLoop) {
    // After five seconds the loop ends with code 1, so a loop that never ends fails the Run check
    // instead of hanging.
    QTimer hangGuard;  // a loop that does not end fails the test instead of hanging
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hangGuard.start(5000);

    form.btNEXTClick();
    // A zero delay runs the close once Run has started the loop.
    QTimer::singleShot(0, [this] { form.Close(); });
    EXPECT_EQ(application.Run(), 0);

    // Shown again, since the first half closed it.
    form.Show();
    QTimer::singleShot(0, [this] { form.btFINISH->Click(); });
    EXPECT_EQ(application.Run(), 0);
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(MainForm, ArchiveProgressMovesTheProgressBarWithinItsRange) {
    form.ZipArchiveTotalProgress(42);
    EXPECT_EQ(form.ProgressBar->Position(), 42);
    // 250 is clamped to the bar's maximum of 100.
    form.ZipArchiveTotalProgress(250);
    EXPECT_EQ(form.ProgressBar->Position(), 100);
}

TEST_F(MainForm, FrameMatchesTheReferenceLayout) {
    EXPECT_EQ(form.Caption(), "Setup");
    EXPECT_EQ(form.size(), QSize(535, 392));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    struct Box {
        const QWidget* widget;
        QRect bounds;
    };
    for (const Box& b : {Box{form.Image1, {0, 0, 129, 352}}, Box{form.SpeedBar1, {0, 352, 535, 40}},
                         Box{form.Notebook1, {129, 0, 406, 352}}, Box{form.btCANCEL, {8, 8, 75, 25}},
                         Box{form.btNEXT, {456, 8, 75, 25}}, Box{form.btFINISH, {456, 8, 75, 25}}})
        EXPECT_EQ(b.widget->geometry(), b.bounds) << b.widget->metaObject()->className();
    EXPECT_EQ(form.btCANCEL->Caption(), "&Annuleer");
    EXPECT_EQ(form.btNEXT->Caption(), "Volgende >");
    EXPECT_EQ(form.btFINISH->Caption(), "Voltooien");
    // Cancel, Next, Finish, then the directory edit must follow in this focus order.
    EXPECT_TRUE(InTabOrder({form.btCANCEL, form.btNEXT, form.btFINISH, form.editVESTARO_DIRECTORY->Edit()}));
    EXPECT_TRUE(form.btNEXT->IsInFrontOf(form.btFINISH));
    EXPECT_EQ(form.Notebook1->Pages(),
              (std::vector<std::string>{"Start", "Locatie", "ProxySettings", "InstallMain", "Einde", "Abort"}));
}

TEST_F(MainForm, EveryPageShowsItsDutchTextsInTheirPlaces) {
    struct Text {
        const gui::TLabel* label;
        int page;
        std::string caption;
        // A width of zero means the label sizes itself to its text and does not wrap.
        QRect bounds;  // an empty size: the label fits its text
        bool heading;
    };
    const std::vector<Text> table = {
        {form.Label2, 0, "Welkom bij het installatie programma voor VESTARO 07 Klant Synchronisatie module",
         {16, 16, 377, 41}, true},
        {form.Label3, 0,
         "Deze routine zal Import Halvind CAB module op uw computer installeren. Kies voor Volgende om door te gaan.",
         {16, 80, 377, 33}, false},
        {form.Label5, 1, "Locatie", {16, 16, 0, 0}, true},
        {form.Label6, 1, "Selecteer de locatie van Vestaro", {16, 64, 0, 0}, false},
        {form.Label31, 1, "Selecteer uw bedrijf", {16, 136, 0, 0}, false},
        {form.Label9, 1,
         "Indien u een geldig e-mailadres opgeeft krijgt u een melding via mail indien er een fout optreedt bij het "
         "uitvoeren van de module",
         {16, 216, 380, 33}, false},
        {form.Label1, 1, "E-mail adres", {16, 248, 0, 0}, false},
        {form.Label18, 2, "Proxy Instellingen", {16, 16, 0, 0}, true},
        {form.Label19, 2, "Het installatie programma zal de nodige componenten downloaden en installeren.",
         {16, 64, 385, 41}, false},
        {form.Label23, 2,
         "Het installatie programma vereist hiervoor toegang tot het internet .  Schakel eventueel uw firewall "
         "programma uit.",
         {16, 112, 363, 41}, false},
        {form.Label24, 2, "Indien u over een proxyserver beschikt kan u hier de gegevens ingeven.", {16, 160, 369, 41},
         false},
        {form.Label20, 2, "Adres", {16, 232, 0, 0}, false},
        {form.Label21, 2, "Poort", {16, 256, 0, 0}, false},
        {form.Label14, 3, "Vooruitgang", {16, 16, 0, 0}, true},
        {form.Label15, 3, "Even geduld aub.", {16, 64, 0, 0}, false},
        {form.Label16, 3, "De componenten worden gedownload en ge\xEFnstalleerd", {16, 96, 0, 0}, false},
        {form.Label7, 4, "Installatie voltooid", {16, 16, 0, 0}, true},
        {form.Label8, 4,
         "Deze routine heeft met succes de module op uw computer ge\xEFnstalleerd. Klik op Voltooien om af te sluiten.",
         {16, 64, 377, 57}, false},
        {form.Label27, 5, "Installatie is niet voltooid", {16, 16, 0, 0}, true},
        {form.Label28, 5,
         "Het programma is niet succesvol ge\xEFnstalleerd op uw PC. Het progamma zal mogelijk niet correct werken.",
         {16, 64, 361, 33}, false},
        {form.Label30, 5, "Voer de installatie later opnieuw uit.", {16, 112, 0, 0}, false},
        {form.Label29, 5, "Neem contact op met Kelmar BVBA indien het probleem zich blijft voordoen.",
         {16, 184, 0, 0}, false},
    };
    for (const Text& t : table) {
        SCOPED_TRACE(t.caption);
        EXPECT_EQ(t.label->parentWidget(), form.Notebook1->Page(t.page));
        EXPECT_EQ(t.label->Caption(), t.caption);
        EXPECT_EQ(t.label->pos(), t.bounds.topLeft());
        if (t.bounds.width() > 0) {
            EXPECT_EQ(t.label->size(), t.bounds.size());
            EXPECT_TRUE(t.label->WordWrap());
        } else {
            EXPECT_FALSE(t.label->WordWrap());
        }
        EXPECT_EQ(t.label->font().bold(), t.heading);
        // Headings use 13 pixels in bold, other labels 11 pixels.
        EXPECT_EQ(t.label->font().pixelSize(), t.heading ? 13 : 11);
    }
    // rfind starting at position 0 is a starts-with test on the warning text.
    EXPECT_EQ(form.Label4->Caption().rfind("WAARSCHUWING:", 0), 0u);
    EXPECT_EQ(form.Label4->geometry(), QRect(16, 304, 377, 33));
    EXPECT_EQ(form.PROXY_USE->Caption(), "Een proxyserver gebruiken");
}

TEST_F(MainForm, InputControlsSitInTheirPlacesInTabOrder) {
    struct Box {
        const QWidget* widget;
        int page;
        QRect bounds;
    };
    for (const Box& b : {Box{form.editVESTARO_DIRECTORY, 1, {16, 88, 377, 21}},
                         Box{form.editBEDRIJF_ID, 1, {16, 160, 377, 21}}, Box{form.editEMAILADRES, 1, {16, 264, 369, 21}},
                         Box{form.PROXY_USE, 2, {16, 200, 217, 17}}, Box{form.PROXY_SERVER, 2, {56, 232, 321, 21}},
                         Box{form.PROXY_POORT, 2, {56, 256, 49, 21}}, Box{form.ProgressBar, 3, {16, 128, 369, 17}}}) {
        EXPECT_EQ(b.widget->parentWidget(), form.Notebook1->Page(b.page)) << b.bounds.y();
        EXPECT_EQ(b.widget->geometry(), b.bounds);
    }
    // The company list can only be chosen from, not typed in.
    EXPECT_FALSE(form.editBEDRIJF_ID->isEditable());
    EXPECT_TRUE(InTabOrder({form.editVESTARO_DIRECTORY->Edit(), form.editBEDRIJF_ID, form.editEMAILADRES}));
    EXPECT_TRUE(InTabOrder({form.PROXY_USE, form.PROXY_SERVER, form.PROXY_POORT}));
    // The reversed order must fail, which proves InTabOrder checks the order and not only
    // membership.
    EXPECT_FALSE(InTabOrder({form.PROXY_USE, form.PROXY_POORT, form.PROXY_SERVER}));
}

TEST(UntranslatedProperties, AreRegisteredAtStart) {
    app::RegisterUntranslatedProperties();
    struct Entry {
        const char* cls;
        const char* property;
    };
    for (const Entry e : {Entry{"TAction", "Category"}, Entry{"TControl", "HelpKeyword"}, Entry{"TNotebook", "Pages"},
                          Entry{"TControl", "ImeName"}, Entry{"TFont", "Name"}, Entry{"TNetHTTP", "Request"},
                          Entry{"TZipArchive", "Language"}, Entry{"TValueComboBox", "Values"}})
        EXPECT_TRUE(i18n::IsIgnored(e.cls, e.property)) << e.cls << "." << e.property;
    EXPECT_FALSE(i18n::IsIgnored("TLabel", "Caption"));
}

}  // namespace

TEST_F(MainForm, FinishAsksTheTwoTaskQuestionsOnlyAfterACompletedRun) {
    // Not completed: Finish asks nothing.
    form.btFINISHClick();
    EXPECT_TRUE(dialogs.questions.empty());

    // Completed (the task tool does not exist here, which is ignored).
    ScriptedDialogs answering;
    ScriptedForm completed(answering);
    completed.Show();
    completed.InstallCompleted = true;
    // Set directly, as a completed run would leave them.
    completed.InstallDir = validLocation.Path();
    completed.SyncDir = validLocation.Path() + "Sync/Klant/";
    // Yes to the upload question, No to the download one. The missing task tool is ignored either
    // way.
    answering.answers = {true, false};
    completed.btFINISHClick();
    ASSERT_EQ(answering.questions.size(), 2u);
    EXPECT_EQ(answering.questions[0].caption, "WAARSCHUWING");
    EXPECT_EQ(answering.questions[0].message, "Wenst u de UploadViradEvid als taak in te plannen ?");
    EXPECT_EQ(answering.questions[1].message, "Wenst u de DownloadViradEvid als taak in te plannen ?");
    EXPECT_FALSE(completed.isVisible());
}

TEST_F(MainForm, TheArchiveComponentGivesBackTheCursorItFound) {
    archive::TZipGuiHooks& hooks = form.ZipArchive->GuiHooks();
    gui::SetScreenCursor(gui::TCursor::crHourGlass);  // as during the run
    // SetHourglass(false) restores the cursor found at SetHourglass(true), whether that was the
    // hourglass of the run or the default.
    hooks.SetHourglass(true);
    hooks.SetHourglass(false);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crHourGlass);
    gui::SetScreenCursor(gui::TCursor::crDefault);
    hooks.SetHourglass(true);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crHourGlass);
    hooks.SetHourglass(false);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crDefault);
}

namespace {

// The keyboard alone, as a user of a Windows wizard works it: Enter moves on
// (from an edit with the same checks as a click), Escape asks the Cancel
// question, each page starts on its first input or on the default button,
// and the button beneath the other one never takes the focus.
TEST_F(MainForm, TheKeyboardAloneWalksThroughTheWizard) {
    // Page 0: no input, so the focus is on Next; Escape asks, No stays.
    EXPECT_EQ(form.focusWidget(), form.btNEXT);
    // No keeps the wizard on the start page.
    dialogs.answers = {false};
    Press(Qt::Key_Escape);
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgStart);
    // Six Tabs go round the ring at least once. Finish, lying beneath Next, is never reached.
    const auto ring = TabRound(6);
    EXPECT_TRUE(Holds(ring, form.btCANCEL));
    EXPECT_FALSE(Holds(ring, form.btFINISH));
    // Tab, Tab, Space from Next: over Cancel back to Next, which moves on.
    form.btNEXT->SetFocus();
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    // Two Tabs from Next come back to it through Cancel, and Space presses it.
    Press(Qt::Key_Space);
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgLocation);
    EXPECT_TRUE(form.isVisible());

    // Page 1: the directory first; Enter in it runs the checks of Next.
    EXPECT_EQ(form.focusWidget(), form.editVESTARO_DIRECTORY->Edit());
    // Return in the edit runs the same location checks as a click. The directory still has its
    // default, which holds no data.
    Press(Qt::Key_Return);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].message, "Opgegeven locatie bevat geen gegevens!");
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgLocation);
    UseValidLocation(form);
    Press(Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.editBEDRIJF_ID);
    Press(Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.editEMAILADRES);
    // Qt::Key_Enter is the number-pad key and must act like Return.
    Press(Qt::Key_Enter);  // the one of the number pad
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgProxy);

    // Page 2: the check box first; Space ticks it, Enter starts the run.
    EXPECT_EQ(form.focusWidget(), form.PROXY_USE);
    Press(Qt::Key_Space);
    EXPECT_TRUE(form.PROXY_USE->Checked());
    // The second Space clears the box again, so the run starts without a proxy.
    Press(Qt::Key_Space);
    bool ran = false;
    form.installWork = [&](ScriptedForm& f) {
        ran = true;
        // Next is disabled and Finish lies beneath it: Cancel has the focus,
        // and Space or Enter on it, like Escape, asks before anything ends.
        EXPECT_EQ(f.focusWidget(), f.btCANCEL);
        EXPECT_FALSE(Holds(TabRound(4), f.btFINISH));
        // Three No answers, for the Space and Return on Cancel and for Escape, each of which asks.
        dialogs.answers = {false, false, false};
        Press(Qt::Key_Space);
        Press(Qt::Key_Return);
        Press(Qt::Key_Escape);
        // Four questions: the Escape on the start page plus the three made here.
        EXPECT_EQ(dialogs.questions.size(), 4u);
        EXPECT_EQ(f.Notebook1->PageIndex(), TfrmMain::pgInstall);
        EXPECT_TRUE(f.isVisible());
        f.InstallCompleted = true;
    };
    Press(Qt::Key_Return);
    ASSERT_TRUE(ran);
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgDone);

    // Page 4: Finish on top takes the focus; Next beneath it never does.
    EXPECT_EQ(form.focusWidget(), form.btFINISH);
    EXPECT_FALSE(Holds(TabRound(4), form.btNEXT));
    // Escape asks (Cancel is still shown); Yes ends on page 5 with Finish.
    dialogs.answers = {true};
    Press(Qt::Key_Escape);
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    EXPECT_EQ(form.focusWidget(), form.btFINISH);
    Press(Qt::Key_Escape);  // no Cancel any more: nothing is asked
    // Five questions: the confirmed cancel added one, and the second Escape added none.
    EXPECT_EQ(dialogs.questions.size(), 5u);
    // Enter is Finish: the two task questions, then the window closes.
    dialogs.answers = {false, false};
    Press(Qt::Key_Return);
    // Seven questions: the two task questions, asked because the run set InstallCompleted.
    EXPECT_EQ(dialogs.questions.size(), 7u);
    EXPECT_FALSE(form.isVisible());
}

// The failure road by keyboard: after the error the focus is on Finish, and
// neither a covered nor a hidden button can be reached.
TEST_F(MainForm, AfterAFailedRunOnlyFinishTakesTheKeyboard) {
    GoToProxyPage();
    form.installWork = [](ScriptedForm&) { throw base::Exception("Fout 404 bij downloaden van de modules"); };
    // Return from the proxy page starts the run, which throws.
    Press(Qt::Key_Return);
    ASSERT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgAbort);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(form.focusWidget(), form.btFINISH);
    const auto ring = TabRound(4);
    EXPECT_FALSE(Holds(ring, form.btNEXT));
    EXPECT_FALSE(Holds(ring, form.btCANCEL));
    // Escape asks nothing on the abort page, because Cancel is hidden.
    Press(Qt::Key_Escape);
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(form.isVisible());
    Press(Qt::Key_Space);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(dialogs.questions.empty());
}

// A covered button ignores the keys even when the program puts the focus on it.
TEST_F(MainForm, TheCoveredButtonTakesNoKeys) {
    // On the start page Finish lies beneath Next. Focus is forced onto it anyway.
    form.btFINISH->SetFocus();
    Press(Qt::Key_Space);
    // Space on Finish does nothing. Return goes to the default button, Next, and moves on to the
    // location page.
    Press(Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Notebook1->PageIndex(), TfrmMain::pgLocation);  // Enter went to Next, the default
    EXPECT_TRUE(dialogs.questions.empty());
}

}  // namespace
