// vestaro-walkthrough SCREENS_DIRECTORY [COMPANY_CODE]
//     Clicks through the real wizard the way a person does (Next on the
//     welcome, location and proxy pages, which runs the installation, then
//     Finish, answering every question with Yes) and saves a picture of
//     every page it meets to SCREENS_DIRECTORY. On the location page it
//     chooses the company COMPANY_CODE when one is given, else it keeps the
//     one the wizard chose. The product directory and the
//     update server come from the deployment settings (VESTARO_DIR,
//     VESTARO_UPDATE_URL). Exits 1 when the installation reported an error.
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/main_form.h"
#include "app/value_combo_box.h"
#include "app/wizard_texts.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/qt_text.h"

namespace {

// Says every question and message aloud and answers Yes.
class YesDialogs final : public gui::Dialogs {
public:
    bool Confirm(const std::string&, const std::string& message) override {
        std::printf("question: %s -> Yes\n", gui::ToQString(message).toLocal8Bit().constData());
        return true;
    }
    void MessageBox(const std::string&, const std::string& message, unsigned) override {
        std::printf("error box: %s\n", gui::ToQString(message).toLocal8Bit().constData());
        errors++;
    }
    std::optional<std::string> SelectDirectory(const std::string&) override { return std::nullopt; }
    int errors = 0;
};

class Walk {
public:
    Walk(app::TfrmMain& form, QString directory) : form_(form), directory_(std::move(directory)) {}

    // Saves the form as it is now, named after the page it shows.
    bool Picture(QWidget* what = nullptr, int page = -1) {
        gui::Application::ProcessMessages();
        if (page < 0) page = form_.Notebook1->PageIndex();
        QPixmap picture = (what != nullptr ? what : &form_)->grab();
        const QString file = QDir(directory_).filePath(
            QStringLiteral("page%1-%2.png")
                .arg(page)
                .arg(gui::ToQString(form_.Notebook1->Pages()[static_cast<std::size_t>(page)])));
        if (!picture.save(file, "PNG")) {
            std::fprintf(stderr, "vestaro-walkthrough: cannot save %s\n", file.toLocal8Bit().constData());
            return false;
        }
        std::printf("screen: %s\n", file.toLocal8Bit().constData());
        return true;
    }

private:
    app::TfrmMain& form_;
    QString directory_;
};

}  // namespace

int main(int argc, char** argv) {
    gui::Application application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vestaro-walkthrough SCREENS_DIRECTORY [COMPANY_CODE]\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(directory)) return 1;
    gui::Application::SetTitle(app::texts::ApplicationTitle);
    app::RegisterUntranslatedProperties();

    YesDialogs dialogs;
    app::TfrmMain form(dialogs);
    form.Show();
    Walk walk(form, directory);

    std::printf("product directory: %s\n", gui::ToQString(form.editVESTARO_DIRECTORY->Text()).toLocal8Bit().constData());
    if (!walk.Picture()) return 1;
    form.btNEXTClick();
    if (argc == 3) {
        form.editBEDRIJF_ID->SetValue(argv[2]);
        if (form.editBEDRIJF_ID->Value() != argv[2]) {
            std::fprintf(stderr, "vestaro-walkthrough: no company %s in the list\n", argv[2]);
            return 1;
        }
    }
    if (!walk.Picture()) return 1;
    const int company = form.editBEDRIJF_ID->ItemIndex();
    std::printf("company: %s (%s)\n", form.editBEDRIJF_ID->Value().c_str(),
                company < 0 ? "none" : gui::ToQString(form.editBEDRIJF_ID->Item(company)).toLocal8Bit().constData());
    form.btNEXTClick();
    if (form.Notebook1->PageIndex() != app::TfrmMain::pgProxy) return 1;
    if (!walk.Picture()) return 1;

    // The progress page is pictured when the run first lets messages through.
    QTimer::singleShot(0, [&walk] { walk.Picture(); });
    form.btNEXTClick();
    const bool completed = form.InstallCompleted;
    if (!walk.Picture()) return 1;
    std::printf("installation %s\n", completed ? "completed" : "failed");

    // The abort page, which a completed road does not visit, as it would look.
    if (completed && !walk.Picture(form.Notebook1->Page(app::TfrmMain::pgAbort), app::TfrmMain::pgAbort)) return 1;

    form.btFINISHClick();
    return completed && dialogs.errors == 0 ? 0 : 1;
}
