/*
 * Builds the wizard's six pages and its non-visual components, then drives the run from the
 * buttons: Next on the location page checks the directory, company and e-mail address, Next on the
 * proxy page starts the installation, Cancel jumps to the last page and Finish closes. The
 * installation applies the proxy, opens the company's database session, reads the customer's
 * identity, fetches the zip library when absent, then downloads and unpacks each module package
 * and writes the sync files. It records InstallDir, SyncDir and InstallCompleted, which Finish
 * hands to task scheduling.
 */
#include "app/main_form.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "app/company_config.h"
#include "app/company_session.h"
#include "app/customer_query.h"
#include "app/installation_run.h"
#include "app/module_output.h"
#include "app/shell_link.h"
#include "app/task_scheduling.h"
#include "app/text_checks.h"
#include "app/value_combo_box.h"
#include "app/wizard_texts.h"
#include "base/cp1252.h"
#include "base/exception.h"
#include "base/paths.h"
#include "archive/zip_archive.h"
#include "db/client/tabula_engine.h"
#include "gui/application.h"
#include "http/http_client.h"
#include "gui/dialogs.h"
#include "i18n/translation.h"
#include "platform/file_names.h"

namespace app {

// Each call names a class, and where given one of its properties, that the translation facility
// skips; TFont is skipped as a whole class.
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

// The image strip and the notebook share the height above the button bar, 392 - 40 = 352 pixels,
// and the notebook gets the remaining 535 - 129 = 406 pixels of width.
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
    // Copying is deleted, so the handler runs exactly once, from the one object's destructor.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

}  // namespace

// BuildLayout must come first: BindEvents assigns handlers to the buttons, edit and notebook it
// creates, and FormCreate sets the page and directory text on them.
TfrmMain::TfrmMain(gui::Dialogs& dialogs) : gui::TForm(texts::FormCaption, clientWidth, clientHeight), dialogs_(dialogs) {
    BuildLayout();
    CreateComponents();
    BindEvents();
    FormCreate();
}

// Defined here, where TNetHTTP, TZipArchive and TShellLink are complete types, so the unique_ptr
// members can destroy them.
TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildLayout() {
    using gui::TBounds;
    using gui::TLabel;

    // The strip fills the left 129 pixels above the button bar.
    Image1 = new gui::TImage(this, {0, 0, stripWidth, clientHeight - barHeight});

    SpeedBar1 = new gui::TSpeedBar(this, barHeight);
    // Finish is made before Next so that it lies beneath it; the tab order
    // is still Cancel, Next, Finish.
    btCANCEL = new gui::TButton(SpeedBar1, {8, 8, 75, 25}, texts::Cancel);
    btFINISH = new gui::TButton(SpeedBar1, {456, 8, 75, 25}, texts::Finish);
    btNEXT = new gui::TButton(SpeedBar1, {456, 8, 75, 25}, texts::Next);
    gui::SetTabOrder(btNEXT, btFINISH);
    // Enter moves on (Next, or Finish on the last pages), Escape cancels.
    btNEXT->Default = true;
    btFINISH->Default = true;
    btCANCEL->Cancel = true;

    // The notebook starts where the image strip ends and has the same height.
    Notebook1 = new gui::TNotebook(this, {stripWidth, 0, clientWidth - stripWidth, clientHeight - barHeight});

    // Pages are added in the order of the pg constants, so the n-th AddPage becomes page index n;
    // btCANCELClick also relies on the abort page being the last one.
    gui::TWinControl* page = Notebook1->AddPage(texts::PageStart);
    Label2 = new TLabel(page, TBounds{16, 16, 377, 41}, texts::Label2);
    Label2->SetHeadingFont();
    Label3 = new TLabel(page, TBounds{16, 80, 377, 33}, texts::Label3);
    Label4 = new TLabel(page, TBounds{16, 304, 377, 33}, texts::Label4);

    page = Notebook1->AddPage(texts::PageLocation);
    Label5 = Heading(page, texts::Label5);
    Label6 = new TLabel(page, 16, 64, texts::Label6);
    // dialogs_ is already bound here because the constructor's initializer list runs before
    // BuildLayout.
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
    // Its Value becomes the proxy port in TakeOverProxy.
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

void TfrmMain::CreateComponents() {
    // Downloads go through download_policy::DownloadFile; NetHTTP holds the proxy settings that
    // DownloadModule copies into the download options, and its work events drive the same progress
    // handlers as the download callbacks.
    NetHTTP = std::make_unique<http::TNetHTTP>();
    NetHTTP->OnWorkBegin = [this](http::TNetComponent*, http::TWorkMode, std::int64_t max) { NetHTTPWorkBegin(max); };
    NetHTTP->OnWork = [this](http::TNetComponent*, http::TWorkMode, std::int64_t count) { NetHTTPWork(count); };
    NetHTTP->OnWorkEnd = [this](http::TNetComponent*, http::TWorkMode) { NetHTTPWorkEnd(); };

    ZipArchive = std::make_unique<archive::TZipArchive>();
    // Extraction keeps the archive's directory names and overwrites existing files, so a second
    // run replaces files a first run unpacked.
    ZipArchive->ExtrOptions = archive::ExtrDirNames | archive::ExtrOverWrite;
    ZipArchive->SetLanguage("NL");
    ZipArchive->Password = "marlowe ";  // the trailing blank belongs to it
    ZipArchive->SetPasswordReqCount(1);
    ZipArchive->Unattended = true;
    ZipArchive->Verbose = true;
    ZipArchive->Trace = false;
    // The zip library is not loaded now: it may not exist yet, and InstallModules first downloads
    // it into the product directory and points SetDLLDirectory there.
    ZipArchive->SetDll_Load(false);
    ZipArchive->AddOptions = 0;
    ZipArchive->SpanOptions = 0;
    ZipArchive->KeepFreeOnAllDisks = 0;
    ZipArchive->KeepFreeOnDisk1 = 0;
    ZipArchive->MaxVolumeSize = 0;
    // The percentage lands on the progress bar whose maximum DownloadModule sets to 100 after each
    // download.
    ZipArchive->OnTotalProgress = [this](archive::TZipEvents::Sender, std::int64_t, int percent) {
        ZipArchiveTotalProgress(percent);
    };
    // While the archive component works, pending messages are processed, so
    // that Cancel and the window's close button keep working.
    archive::TZipGuiHooks& hooks = ZipArchive->GuiHooks();
    hooks.ProcessMessages = [] { gui::Application::ProcessMessages(); };
    // Errors the component reports itself appear in the same stop-icon box as the wizard's own
    // errors.
    hooks.ShowErrorBox = [this](const std::string& message) { ShowError(message); };
    // The component restores the cursor it found: during the run that is the
    // run's own hourglass.
    hooks.SetHourglass = [this](bool busy) {
        if (busy) {
            // During a run RunInstallation has already set the hourglass, so the saved cursor is
            // the hourglass and extraction ending leaves it in place until the run restores the
            // default.
            cursorBeforeArchive_ = gui::ScreenCursor();
            gui::SetScreenCursor(gui::TCursor::crHourGlass);
        } else {
            gui::SetScreenCursor(cursorBeforeArchive_);
        }
    };
    // Activated only after every option and hook above is set.
    ZipArchive->SetActive(true);

    ShellLink = std::make_unique<TShellLink>();
}

void TfrmMain::BindEvents() {
    // The handlers capture this; the form owns the controls, so they never outlive it.
    btNEXT->OnClick = [this] { btNEXTClick(); };
    btCANCEL->OnClick = [this] { btCANCELClick(); };
    btFINISH->OnClick = [this] { btFINISHClick(); };
    editVESTARO_DIRECTORY->OnChange = [this] { editVESTARO_DIRECTORYChange(); };
    Notebook1->OnPageChanged = [this] { Notebook1PageChanged(); };
}

void TfrmMain::FormCreate() {
    // The wizard always opens on the start page, with the product directory from the deployment
    // settings proposed.
    Notebook1->SetPageIndex(pgStart);
    editVESTARO_DIRECTORY->SetText(DefaultProductDirectory());
    InstallCompleted = false;
    FocusCurrentPage();
}

void TfrmMain::FocusCurrentPage() { FocusFirstControl(Notebook1->Page(Notebook1->PageIndex())); }

void TfrmMain::Notebook1PageChanged() { FocusCurrentPage(); }

void TfrmMain::ShowNextPage() { Notebook1->SetPageIndex(Notebook1->PageIndex() + 1); }

// The start page simply advances; the location page advances only after its checks; the proxy page
// starts the run, which moves the pages itself.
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
    // The carriage return puts the translated notice and the question on separate lines.
    const std::string question = i18n::Translate(texts::NotCompleted) + '\r' + i18n::Translate(texts::AreYouSure);
    if (!AskConfirmation(question)) return;
    // PageCount() - 1 is the abort page, index 5; with Cancel hidden and Finish on top, the only
    // way on is closing.
    Notebook1->SetPageIndex(Notebook1->PageCount() - 1);
    btCANCEL->SetVisible(false);
    btFINISH->BringToFront();
    FocusCurrentPage();
}

void TfrmMain::btFINISHClick() {
    // Tasks are offered only after a run that ended without an error; otherwise Finish just
    // closes.
    if (InstallCompleted) ScheduleTasks();
    Close();
}

// Another directory may hold another configuration file, so the company list is rebuilt on every
// change.
void TfrmMain::editVESTARO_DIRECTORYChange() { FillCompanyList(); }

void TfrmMain::ZipArchiveTotalProgress(int percent) { ProgressBar->SetPosition(percent); }

void TfrmMain::NetHTTPWorkBegin(std::int64_t countMax) {
    // An unknown size (zero or negative) leaves the maximum as it was; larger sizes are clamped to
    // the int the bar takes, e.g. 5,368,709,120 bytes becomes 2,147,483,647.
    if (countMax > 0) ProgressBar->SetMax(static_cast<int>(std::min<std::int64_t>(countMax, INT32_MAX)));
}

void TfrmMain::NetHTTPWork(std::int64_t count) {
    ProgressBar->SetPosition(static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
}

// The bar is reset after each download so the extraction's percentages start from zero.
void TfrmMain::NetHTTPWorkEnd() { ProgressBar->SetPosition(0); }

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
        // The guard ends the update even when reading the configuration file throws; that
        // exception still leaves FillCompanyList.
        ScopeExit resume([this] { editBEDRIJF_ID->EndUpdate(); });
        editBEDRIJF_ID->ClearItems();
        editBEDRIJF_ID->Values().Clear();
        const std::string configFile = ConfigFileName();
        if (platform::FileExists(configFile)) {
            // The company code is the value, the name is what the user sees.
            for (const CompanyEntry& company : CompanyEntries(ReadCompanySection(configFile))) {
                // Codes and names are added in pairs, so item i shows the name whose code is value
                // i.
                editBEDRIJF_ID->Values().Add(company.Code);
                editBEDRIJF_ID->AddItem(company.Name);
            }
        }
    }
    try {
        // Preselects the company with code "000" once the list is complete.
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
    // Checks run in this order; e.g. a directory without CONFIG07.INI is reported first, and the
    // focus goes to the directory edit even when no company is chosen either.
    if (!platform::FileExists(ConfigFileName())) return fail(texts::NoDataAtLocation, editVESTARO_DIRECTORY);
    // Index -1 means nothing is selected, e.g. when no company has code "000" and the user picked
    // none.
    if (editBEDRIJF_ID->ItemIndex() == -1) return fail(texts::NoCompanySelected, editBEDRIJF_ID);
    if (!IsAcceptableEmailAddress(editEMAILADRES->Text())) return fail(texts::InvalidEmailAddress, editEMAILADRES);
    return true;
}

void TfrmMain::RunInstallation() {
    // Next stays disabled after the run, so the proxy page's Next cannot start a second run.
    btNEXT->SetEnabled(false);
    ShowNextPage();
    gui::SetScreenCursor(gui::TCursor::crHourGlass);
    // Lets the progress page and the hourglass paint before the long work begins.
    gui::Application::ProcessMessages();
    try {
        // Destroyed while unwinding, before the catch block runs, so the cursor is back to default
        // before any error box.
        ScopeExit restoreCursor([] { gui::SetScreenCursor(gui::TCursor::crDefault); });
        InstallModules();
        btFINISH->BringToFront();
    } catch (const std::exception& e) {
        btFINISH->BringToFront();
        btCANCEL->SetVisible(false);
        // A base::Exception carries its own message; any other exception shows its what() text.
        const auto* own = dynamic_cast<const base::Exception*>(&e);
        ShowError(own != nullptr ? own->Message() : std::string(e.what()));
        // On failure this step plus the one below go from the install page (3) past the done page
        // (4) to the abort page (5); on success only the step below runs, ending on the done page.
        ShowNextPage();
    }
    ShowNextPage();
}

void TfrmMain::TakeOverProxy() {
    if (PROXY_USE->Checked()) {
        NetHTTP->ProxyParams.SetProxyServer(PROXY_SERVER->Text());
        NetHTTP->ProxyParams.SetProxyPort(PROXY_POORT->Value());
    } else {
        // Clearing server and port keeps a proxy from an earlier run out of a run after
        // unchecking.
        NetHTTP->ProxyParams.SetProxyServer("");
        NetHTTP->ProxyParams.SetProxyPort(0);
    }
}

void TfrmMain::DownloadModule(const std::string& module, const std::string& fileName,
                              const std::string& customerNumber, const std::string& vatNumber) {
    // The window stays alive during the download: it repaints, the bar
    // moves, and Cancel and the close button work as during extraction.
    gui::MessagePump messages(std::chrono::milliseconds(50));
    download_policy::DownloadOptions options;
    options.ProxyHost = NetHTTP->ProxyParams.ProxyServer();
    options.ProxyPort = NetHTTP->ProxyParams.ProxyPort();
    options.TimeoutMs = DownloadTimeoutMs;
    // The callbacks hold messages by reference; that is valid because DownloadPackage returns
    // before messages goes out of scope.
    options.OnBegin = [this, &messages](std::int64_t size) {
        NetHTTPWorkBegin(size);
        messages.Pump();
    };
    options.OnProgress = [this, &messages](std::int64_t received) {
        NetHTTPWork(received);
        messages.Pump();
    };
    options.OnEnd = [this] { NetHTTPWorkEnd(); };
    options.OnWaiting = [&messages] { messages.Pump(); };
    // DownloadPackage throws on a status other than 202 or on an empty body, which ends the whole
    // run.
    DownloadPackage(module, UpdateRequestUrl(UpdateServerBaseURL(), customerNumber, vatNumber, module), fileName,
                    options);
    // Extraction reports per cents.
    ProgressBar->SetMax(100);
    ProgressBar->SetPosition(0);
}

void TfrmMain::InstallModules() {
    // The proxy must be set before any download, because DownloadModule copies it from NetHTTP.
    TakeOverProxy();
    // Configures the default database session for the selected company before QueryCustomer uses
    // that session.
    const CompanyLocation company = ReadCompanySettings(ConfigFileName(), editBEDRIJF_ID->Value(), db::Session());

    // Stored on the form so ScheduleTasks can still use them when Finish is clicked.
    InstallDir = InstallDirFromText(editVESTARO_DIRECTORY->Text());
    SyncDir = SyncDirOf(InstallDir);
    // A directory that cannot be made shows up later as a file error.
    platform::ForceDirectories(InstallDir);
    platform::ForceDirectories(SyncDir);

    const CustomerIdentity customer = QueryCustomer(company.GlobalLocation);

    // Only a missing library is downloaded and checked; one already present is used as it is.
    if (!platform::FileExists(InstallDir + kZipLibraryFile)) {
        DownloadModule(kZipLibraryModule, InstallDir + kZipLibraryFile, customer.CustomerNumber, customer.VatNumber);
        AcceptDownloadedZipLibrary(*ZipArchive, InstallDir);
    }
    ZipArchive->SetDLLDirectory(InstallDir);

    for (const ModulePackage& package : ModuleTable()) {
        // ExtractArchive unpacks beside the archive, so IntoSyncDir decides where the package ends
        // up, e.g. uploadklantsync.zip is unpacked under SyncDir.
        const std::string archiveFile = (package.IntoSyncDir ? SyncDir : InstallDir) + package.ArchiveFile;
        DownloadModule(package.Name, archiveFile, customer.CustomerNumber, customer.VatNumber);
        // The first failing package stops the loop; packages unpacked before it stay installed.
        ExtractArchive(*ZipArchive, archiveFile);
    }

    WriteModuleOutput(editVESTARO_DIRECTORY->Text(), editBEDRIJF_ID->Value(), editEMAILADRES->Text(), *ShellLink);
    // Set last, so it is true only when every step above returned.
    InstallCompleted = true;
}

base::TStringList TfrmMain::ReadCompanySection(const std::string& configFile) {
    // Virtual so the file reading can be replaced; by default it delegates to ReadCompanyLines.
    return ReadCompanyLines(configFile);
}

void TfrmMain::ScheduleTasks() {
    // InstallCompleted is always true here, since btFINISHClick calls this only after a completed
    // run.
    app::ScheduleTasks(
        InstallCompleted, [this](const std::string& message) { return AskConfirmation(message); }, InstallDir,
        SyncDir);
}

}  // namespace app
