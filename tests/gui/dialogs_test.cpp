// The dialogs the user sees, answered the way a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "gui/application.h"
#include "gui/dialogs.h"

namespace {

// Runs the check on the modal box as soon as it is shown.
void WhenBoxShows(std::function<void(QMessageBox&)> check) {
    // The zero-delay timer runs the check from the event loop of the modal box, after the call
    // that shows the box has blocked. A failing ASSERT inside it leaves only the lambda.
    QTimer::singleShot(0, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(*box);
    });
}

class ScreenDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { gui::EnsureApplication(); }
    gui::ScreenDialogs dialogs;
};

TEST_F(ScreenDialogsTest, ConfirmationHasYesAsDefaultAndNoOnEscape) {
    WhenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("WAARSCHUWING"));
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(box.text(), QStringLiteral("De installatie is niet voltooid.\nBent u zeker ?"));
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("&Yes"));
        EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&No"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &escape);
    });
    // The caller's \r reaches the box as \n (see the expected text above). Escape answers No, so
    // Confirm returns false.
    EXPECT_FALSE(dialogs.Confirm("WAARSCHUWING", "De installatie is niet voltooid.\rBent u zeker ?"));

    // Clicking the default button answers Yes.
    WhenBoxShows([](QMessageBox& box) { box.defaultButton()->click(); });
    EXPECT_TRUE(dialogs.Confirm("WAARSCHUWING", "Bent u zeker ?"));
}

TEST_F(ScreenDialogsTest, ErrorBoxShowsStopIconAndStaysOnTop) {
    bool shown = false;
    WhenBoxShows([&shown](QMessageBox& box) {
        shown = true;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Setup"));
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        // The single 8-bit byte 0xEF passed in below must reach the screen as that character, here
        // written as its UTF-8 pair.
        EXPECT_EQ(box.text(), QString::fromUtf8("Fout 200 bij downloaden van de modules \xC3\xAF"));
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box.buttons().size(), 1);
        box.buttons().front()->click();
    });
    // The stop flag selects the critical icon, and the system-modal flag must keep the box above
    // other windows.
    dialogs.MessageBox("Setup", "Fout 200 bij downloaden van de modules \xEF", gui::MB_ICONSTOP | gui::MB_SYSTEMMODAL);
    EXPECT_TRUE(shown);
}

// The toolkit's own dialog speaks Dutch like the wizard; the captions the
// confirmation fixes (checked above) stay as they are.
TEST_F(ScreenDialogsTest, TheFolderDialogSpeaksDutch) {
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // The title differs from the English source text but equals its translation, which shows
        // that a translator for the toolkit's own strings is installed.
        EXPECT_NE(dialog->windowTitle(), QStringLiteral("Find Directory"));
        EXPECT_EQ(dialog->windowTitle(), QCoreApplication::translate("QFileDialog", "Find Directory"));
        EXPECT_NE(dialog->labelText(QFileDialog::Accept), QStringLiteral("&Choose"));
        dialog->reject();
    });
    // Rejecting the dialog is a cancel, so SelectDirectory returns no folder.
    EXPECT_EQ(dialogs.SelectDirectory("/"), std::nullopt);
    EXPECT_TRUE(shown);
}

}  // namespace
