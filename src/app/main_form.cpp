#include "app/main_form.h"

#include <cstdlib>
#include <exception>

#include "app/company_config.h"
#include "app/task_scheduling.h"
#include "app/text_tests.h"
#include "app/value_combo_box.h"
#include "app/wizard_texts.h"
#include "base/cp1252.h"
#include "base/exception.h"
#include "base/paths.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "i18n/translation.h"
#include "platform/file_names.h"

namespace app {

std::string DefaultProductDirectory() {
    if (const char* fromEnvironment = std::getenv("VESTARO_DIR"); fromEnvironment != nullptr && *fromEnvironment)
        return base::Utf8ToCp1252(fromEnvironment);
    return VESTARO_DEFAULT_DIR;
}

void RegisterUntranslatedProperties() {
    i18n::IgnoreClassProperty("TAction", "Category");
    i18n::IgnoreClassProperty("TControl", "HelpKeyword");
    i18n::IgnoreClassProperty("TNotebook", "Pages");
    i18n::IgnoreClassProperty("TControl", "ImeName");
    i18n::IgnoreClass("TFont");
    i18n::IgnoreClassProperty("TNetHTTP", "Request");
    i18n::IgnoreClassProperty("TZipArchive", "Language");
    i18n::IgnoreClassProperty("TValueComboBox", "Values");
}

namespace {

constexpr int clientWidth = 535;
constexpr int clientHeight = 392;
constexpr int barHeight = 40;
constexpr int stripWidth = 129;

// A page heading: bold, 13 pixels, at the page's top left.
gui::TLabel* Heading(gui::TWinControl* page, const char* caption) {
    auto* label = new gui::TLabel(page, 16, 16, caption);
    label->SetHeadingFont();
    return label;
}

// Runs a handler on leaving a scope, normally or by an exception.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

}  // namespace

TfrmMain::TfrmMain(gui::Dialogs& dialogs) : gui::TForm(texts::FormCaption, clientWidth, clientHeight), dialogs_(dialogs) {
    BuildLayout();
    BindEvents();
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildLayout() {
    using gui::TBounds;
    using gui::TLabel;

    Image1 = new gui::TImage(this, {0, 0, stripWidth, clientHeight - barHeight});

    SpeedBar1 = new gui::TSpeedBar(this, barHeight);
    // Finish is made before Next so that it lies beneath it; the tab order
    // is still Cancel, Next, Finish.
    btCANCEL = new gui::TButton(SpeedBar1, {8, 8, 75, 25}, texts::Cancel);
    btFINISH = new gui::TButton(SpeedBar1, {456, 8, 75, 25}, texts::Finish);
    btNEXT = new gui::TButton(SpeedBar1, {456, 8, 75, 25}, texts::Next);
    gui::SetTabOrder(btNEXT, btFINISH);

    Notebook1 = new gui::TNotebook(this, {stripWidth, 0, clientWidth - stripWidth, clientHeight - barHeight});

    gui::TWinControl* page = Notebook1->AddPage(texts::PageStart);
    Label2 = new TLabel(page, TBounds{16, 16, 377, 41}, texts::Label2);
    Label2->SetHeadingFont();
    Label3 = new TLabel(page, TBounds{16, 80, 377, 33}, texts::Label3);
    Label4 = new TLabel(page, TBounds{16, 304, 377, 33}, texts::Label4);

    page = Notebook1->AddPage(texts::PageLocation);
    Label5 = Heading(page, texts::Label5);
    Label6 = new TLabel(page, 16, 64, texts::Label6);
    editVESTARO_DIRECTORY = new gui::TDirectoryEdit(page, {16, 88, 377, 21}, dialogs_);
    Label31 = new TLabel(page, 16, 136, texts::Label31);
    editBEDRIJF_ID = new TValueComboBox(page, {16, 160, 377, 21});
    editBEDRIJF_ID->SetItemHeight(13);
    Label9 = new TLabel(page, TBounds{16, 216, 380, 33}, texts::Label9);
    Label1 = new TLabel(page, 16, 248, texts::Label1);
    editEMAILADRES = new gui::TEdit(page, {16, 264, 369, 21});

    page = Notebook1->AddPage(texts::PageProxy);
    Label18 = Heading(page, texts::Label18);
    Label19 = new TLabel(page, TBounds{16, 64, 385, 41}, texts::Label19);
    Label23 = new TLabel(page, TBounds{16, 112, 363, 41}, texts::Label23);
    Label24 = new TLabel(page, TBounds{16, 160, 369, 41}, texts::Label24);
    PROXY_USE = new gui::TCheckBox(page, {16, 200, 217, 17}, texts::ProxyUse);
    Label20 = new TLabel(page, 16, 232, texts::Label20);
    PROXY_SERVER = new gui::TEdit(page, {56, 232, 321, 21});
    Label21 = new TLabel(page, 16, 256, texts::Label21);
    PROXY_POORT = new gui::TValidateEdit(page, {56, 256, 49, 21});

    page = Notebook1->AddPage(texts::PageInstall);
    Label14 = Heading(page, texts::Label14);
    Label15 = new TLabel(page, 16, 64, texts::Label15);
    Label16 = new TLabel(page, 16, 96, texts::Label16);
    ProgressBar = new gui::TProgressBar(page, {16, 128, 369, 17});

    page = Notebook1->AddPage(texts::PageDone);
    Label7 = Heading(page, texts::Label7);
    Label8 = new TLabel(page, TBounds{16, 64, 377, 57}, texts::Label8);

    page = Notebook1->AddPage(texts::PageAbort);
    Label27 = Heading(page, texts::Label27);
    Label28 = new TLabel(page, TBounds{16, 64, 361, 33}, texts::Label28);
    Label30 = new TLabel(page, 16, 112, texts::Label30);
    Label29 = new TLabel(page, 16, 184, texts::Label29);
}

void TfrmMain::BindEvents() {
    btNEXT->OnClick = [this] { btNEXTClick(); };
    btCANCEL->OnClick = [this] { btCANCELClick(); };
    btFINISH->OnClick = [this] { btFINISHClick(); };
    editVESTARO_DIRECTORY->OnChange = [this] { editVESTARO_DIRECTORYChange(); };
}

void TfrmMain::FormCreate() {
    Notebook1->SetPageIndex(pgStart);
    editVESTARO_DIRECTORY->SetText(DefaultProductDirectory());
    InstallCompleted = false;
}

void TfrmMain::ShowNextPage() { Notebook1->SetPageIndex(Notebook1->PageIndex() + 1); }

void TfrmMain::btNEXTClick() {
    switch (Notebook1->PageIndex()) {
        case pgLocation:
            if (LocationChecksPass()) ShowNextPage();
            break;
        case pgProxy:
            RunInstallation();
            break;
        default:
            ShowNextPage();
            break;
    }
}

void TfrmMain::btCANCELClick() {
    const std::string question = i18n::Translate(texts::NotCompleted) + '\r' + i18n::Translate(texts::AreYouSure);
    if (!AskConfirmation(question)) return;
    Notebook1->SetPageIndex(Notebook1->PageCount() - 1);
    btCANCEL->SetVisible(false);
    btFINISH->BringToFront();
}

void TfrmMain::btFINISHClick() {
    if (InstallCompleted) ScheduleTasks();
    Close();
}

void TfrmMain::editVESTARO_DIRECTORYChange() { FillCompanyList(); }

void TfrmMain::ZipArchiveTotalProgress(int percent) { ProgressBar->SetPosition(percent); }

bool TfrmMain::AskConfirmation(const std::string& message) {
    return dialogs_.Confirm(i18n::Translate(texts::Warning), message);
}

void TfrmMain::ShowError(const std::string& message) {
    dialogs_.MessageBox(gui::Application::Title(), message, gui::MB_ICONSTOP | gui::MB_SYSTEMMODAL);
}

std::string TfrmMain::ConfigFileName() const { return app::ConfigFileName(editVESTARO_DIRECTORY->Text()); }

void TfrmMain::FillCompanyList() {
    editBEDRIJF_ID->BeginUpdate();
    {
        ScopeExit resume([this] { editBEDRIJF_ID->EndUpdate(); });
        editBEDRIJF_ID->ClearItems();
        editBEDRIJF_ID->Values().Clear();
        const std::string configFile = ConfigFileName();
        if (platform::FileExists(configFile)) {
            // The company code is the value, the name is what the user sees.
            for (const CompanyEntry& company : CompanyEntries(ReadCompanySection(configFile))) {
                editBEDRIJF_ID->Values().Add(company.Code);
                editBEDRIJF_ID->AddItem(company.Name);
            }
        }
    }
    try {
        editBEDRIJF_ID->SetValue("000");
    } catch (const std::exception&) {
        // A selection that cannot be made leaves the list without one.
    }
}

bool TfrmMain::LocationChecksPass() {
    // The first failing check is reported and takes the focus to its control.
    auto fail = [this](const char* message, auto* control) {
        ShowError(message);
        control->SetFocus();
        return false;
    };
    if (!platform::FileExists(ConfigFileName())) return fail(texts::NoDataAtLocation, editVESTARO_DIRECTORY);
    if (editBEDRIJF_ID->ItemIndex() == -1) return fail(texts::NoCompanySelected, editBEDRIJF_ID);
    if (!IsAcceptableEmailAddress(editEMAILADRES->Text())) return fail(texts::InvalidEmailAddress, editEMAILADRES);
    return true;
}

void TfrmMain::RunInstallation() {
    btNEXT->SetEnabled(false);
    ShowNextPage();
    gui::SetScreenCursor(gui::TCursor::crHourGlass);
    gui::Application::ProcessMessages();
    try {
        ScopeExit restoreCursor([] { gui::SetScreenCursor(gui::TCursor::crDefault); });
        InstallModules();
        btFINISH->BringToFront();
    } catch (const std::exception& e) {
        btFINISH->BringToFront();
        btCANCEL->SetVisible(false);
        const auto* own = dynamic_cast<const base::Exception*>(&e);
        ShowError(own != nullptr ? own->Message() : std::string(e.what()));
        ShowNextPage();
    }
    ShowNextPage();
}

void TfrmMain::InstallModules() {
    // The steps from the proxy take-over to writing the module's files, and
    // marking the installation completed, are added as their parts arrive.
}

base::TStringList TfrmMain::ReadCompanySection(const std::string& configFile) {
    return ReadCompanyLines(configFile);
}

void TfrmMain::ScheduleTasks() {
    app::ScheduleTasks(
        InstallCompleted, [this](const std::string& message) { return AskConfirmation(message); }, InstallDir,
        SyncDir);
}

}  // namespace app
