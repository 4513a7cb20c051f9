// The wizard form: six pages shown one at a time above a bar with Cancel,
// Next and Finish, the navigation between the pages, and the two dialogs
// every step of the wizard uses to ask and to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/deployment.h"
#include "base/string_list.h"
#include "download_policy/download_policy.h"
#include "gui/application.h"
#include "gui/buttons.h"
#include "gui/directory_edit.h"
#include "gui/edits.h"
#include "gui/form.h"
#include "gui/labels.h"
#include "gui/notebook.h"
#include "gui/panels.h"
#include "gui/progress_bar.h"

namespace gui {
class Dialogs;
}
namespace http {
class TNetHTTP;
}
namespace archive {
class TZipArchive;
}

namespace app {

class TShellLink;
class TValueComboBox;

// Tells the translation facility which properties and classes are never
// translated. Nothing translates a form, so this has no visible effect.
void RegisterUntranslatedProperties();

class TfrmMain : public gui::TForm {
public:
    // Page indexes.
    static constexpr int pgStart = 0, pgLocation = 1, pgProxy = 2, pgInstall = 3, pgDone = 4, pgAbort = 5;

    // Builds the layout and then runs FormCreate. Every question and message
    // goes through the given dialogs.
    explicit TfrmMain(gui::Dialogs& dialogs);
    ~TfrmMain() override;

    // Components. The form owns them all (through the toolkit's parent links)
    // for its whole life.
    gui::TImage* Image1;
    gui::TSpeedBar* SpeedBar1;
    gui::TButton* btCANCEL;
    gui::TButton* btFINISH;  // created before Next, so it lies beneath it
    gui::TButton* btNEXT;
    gui::TNotebook* Notebook1;
    // Page 0.
    gui::TLabel* Label2;
    gui::TLabel* Label3;
    gui::TLabel* Label4;
    // Page 1.
    gui::TLabel* Label5;
    gui::TLabel* Label6;
    gui::TDirectoryEdit* editVESTARO_DIRECTORY;
    gui::TLabel* Label31;
    TValueComboBox* editBEDRIJF_ID;
    gui::TLabel* Label9;
    gui::TLabel* Label1;
    gui::TEdit* editEMAILADRES;
    // Page 2.
    gui::TLabel* Label18;
    gui::TLabel* Label19;
    gui::TLabel* Label23;
    gui::TLabel* Label24;
    gui::TCheckBox* PROXY_USE;
    gui::TLabel* Label20;
    gui::TEdit* PROXY_SERVER;
    gui::TLabel* Label21;
    gui::TValidateEdit* PROXY_POORT;
    // Page 3.
    gui::TLabel* Label14;
    gui::TLabel* Label15;
    gui::TLabel* Label16;
    gui::TProgressBar* ProgressBar;
    // Page 4.
    gui::TLabel* Label7;
    gui::TLabel* Label8;
    // Page 5.
    gui::TLabel* Label27;
    gui::TLabel* Label28;
    gui::TLabel* Label30;
    gui::TLabel* Label29;
    // Non-visual components: the proxy settings of the proxy page, the
    // archive component that unpacks the packages, the shortcut writer.
    std::unique_ptr<http::TNetHTTP> NetHTTP;
    std::unique_ptr<archive::TZipArchive> ZipArchive;
    std::unique_ptr<TShellLink> ShellLink;

    // The product directory with a trailing path delimiter, and its
    // "Sync/Klant/" subdirectory; set by the installation run.
    std::string InstallDir;
    std::string SyncDir;
    // True only once an installation run has ended without an error.
    bool InstallCompleted = false;
    // The read and connect time-outs of each download, in milliseconds: the
    // installer's fixed 10 seconds; only tests shorten them.
    int DownloadTimeoutMs = download_policy::kDownloadTimeoutMs;

    // Event handlers.
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();
    void editVESTARO_DIRECTORYChange();
    // Each page starts with the focus on its first input, or on the default
    // button when it has none.
    void Notebook1PageChanged();
    void ZipArchiveTotalProgress(int percent);
    // Progress of a download: the bar runs over the announced byte count.
    void NetHTTPWorkBegin(std::int64_t countMax);
    void NetHTTPWork(std::int64_t count);
    void NetHTTPWorkEnd();

    // The product's configuration file: the directory edit's text with a
    // trailing path delimiter, followed by "CONFIG07.INI".
    std::string ConfigFileName() const;

    // Asks a Yes/No question under the caption "WAARSCHUWING"; true on Yes.
    bool AskConfirmation(const std::string& message);
    // Reports an error in the standard message box: stop icon, system-modal,
    // the application title as caption.
    void ShowError(const std::string& message);

protected:
    // The work of the installation run between showing the progress page and
    // its end; any exception fails the run.
    virtual void InstallModules();

    // The lines "code=name" of the section "BEDRIJVEN" of the configuration
    // file, in file order.
    virtual base::TStringList ReadCompanySection(const std::string& configFile);

private:
    void BuildLayout();
    void CreateComponents();
    void TakeOverProxy();
    void DownloadModule(const std::string& module, const std::string& fileName, const std::string& customerNumber,
                        const std::string& vatNumber);
    void BindEvents();
    void ShowNextPage();
    void FocusCurrentPage();
    void FillCompanyList();
    bool LocationChecksPass();
    void RunInstallation();
    void ScheduleTasks();

    gui::Dialogs& dialogs_;
    gui::TCursor cursorBeforeArchive_ = gui::TCursor::crDefault;
};

}  // namespace app
