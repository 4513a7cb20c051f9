/*
 * Exercises the gui wrappers on a fixed-size test form: notebook paging, progress-bar clamping,
 * digit-only edits, a directory edit that asks an injected dialog, button stacking and click
 * gating, the exception handler around event handlers, form and label layout, 8-bit text
 * conversion, and the screen cursor. The Widgets fixture builds the application before the form,
 * and each test owns widgets parented to that form.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QToolButton>
#include <optional>
#include <vector>

#include "gui/application.h"
#include "base/exception.h"
#include "gui/buttons.h"
#include "gui/dialogs.h"
#include "gui/directory_edit.h"
#include "gui/edits.h"
#include "gui/events.h"
#include "gui/form.h"
#include "gui/labels.h"
#include "gui/notebook.h"
#include "gui/progress_bar.h"
#include "gui/qt_text.h"

namespace {

class Widgets : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the application exists before the form that
    // needs it.
    gui::Application& application = gui::EnsureApplication();
    gui::TForm form{"Test", 400, 300};
};

TEST_F(Widgets, NotebookIgnoresBadOrUnchangedIndexesAndShowsOnePageAtATime) {
    gui::TNotebook notebook(&form, {0, 0, 200, 100});
    for (const char* caption : {"A", "B", "C"}) notebook.AddPage(caption);
    EXPECT_EQ(notebook.Pages(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(notebook.PageIndex(), 0);

    struct Case {
        int request;
        int expected;
    };
    // Out-of-range requests (−1, 3, 7) are ignored and keep the current page. Asking for the
    // current page changes nothing, and exactly one page is visible after each step.
    for (const Case c : {Case{-1, 0}, Case{3, 0}, Case{0, 0}, Case{2, 2}, Case{7, 2}, Case{1, 1}}) {
        notebook.SetPageIndex(c.request);
        EXPECT_EQ(notebook.PageIndex(), c.expected) << "request " << c.request;
        for (int i = 0; i < notebook.PageCount(); ++i)
            EXPECT_EQ(notebook.Page(i)->isHidden(), i != c.expected) << "request " << c.request << " page " << i;
    }
    // The shown page fills the whole notebook area.
    EXPECT_EQ(notebook.Page(2)->geometry(), notebook.rect());
}

TEST_F(Widgets, ProgressBarClampsItsPositionToTheRange) {
    gui::TProgressBar bar(&form, {0, 0, 100, 10});
    struct Case {
        int position;
        int expected;
    };
    for (const Case c : {Case{40, 40}, Case{150, 100}, Case{-5, 0}, Case{100, 100}, Case{0, 0}}) {
        bar.SetPosition(c.position);
        EXPECT_EQ(bar.Position(), c.expected) << c.position;
        EXPECT_EQ(bar.value(), c.expected) << c.position;
    }
    bar.SetPosition(80);
    // Lowering the maximum below the position pulls the position down to 50. Raising the minimum
    // to 60, above that maximum, lifts the maximum to 60 as well and moves the position to 60.
    bar.SetMax(50);
    EXPECT_EQ(bar.Position(), 50);
    EXPECT_EQ(bar.value(), 50);
    bar.SetMin(60);
    EXPECT_EQ(bar.Min(), 60);
    EXPECT_EQ(bar.Max(), 60);
    EXPECT_EQ(bar.Position(), 60);
}

TEST_F(Widgets, NumericEditTakesDigitsOnlyAndYieldsAnInteger) {
    gui::TValidateEdit edit(&form, {0, 0, 50, 20});
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    EXPECT_EQ(edit.Value(), 0);  // empty

    edit.insert(QStringLiteral("80"));
    // "8x" is refused as a whole, so its leading 8 is not kept either; after the refused letter
    // key and the digit key the text is "808".
    edit.insert(QStringLiteral("8x"));  // rejected whole
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&edit, &letter);
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_8, Qt::NoModifier, QStringLiteral("8"));
    QCoreApplication::sendEvent(&edit, &digit);
    EXPECT_EQ(edit.Text(), "808");
    EXPECT_EQ(edit.Value(), 808);

    struct Case {
        const char* text;
        int value;
    };
    // Leading zeros are accepted. Any text that is not a plain decimal fitting in an int gives 0:
    // 2147483648 is one past the int maximum, and a sign or a hex prefix is refused.
    for (const Case c : {Case{"8080", 8080}, Case{"007", 7}, Case{"2147483647", 2147483647},
                         Case{"2147483648", 0}, Case{"99999999999999999999", 0}, Case{"-1", 0}, Case{"$1F", 0}}) {
        edit.SetText(c.text);
        EXPECT_EQ(edit.Value(), c.value) << c.text;
    }
}

// Stub dialogs: Confirm always says no and MessageBox shows nothing. SelectDirectory records the
// folder it was opened at and returns the preset folder, where an empty optional stands for the
// user cancelling.
class AnsweringDialogs : public gui::Dialogs {
public:
    bool Confirm(const std::string&, const std::string&) override { return false; }
    void MessageBox(const std::string&, const std::string&, unsigned) override {}
    std::optional<std::string> SelectDirectory(const std::string& initial) override {
        askedWith.push_back(initial);
        return folder;
    }
    std::optional<std::string> folder;
    std::vector<std::string> askedWith;
};

TEST_F(Widgets, DirectoryEditRaisesItsChangeEventOnEveryChange) {
    AnsweringDialogs dialogs;
    gui::TDirectoryEdit edit(&form, {0, 0, 200, 21}, dialogs);
    std::vector<std::string> seen;
    edit.OnChange = [&] { seen.push_back(edit.Text()); };

    edit.SetText("/opt/A/");
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("B"));
    edit.Edit()->setFocus();
    QCoreApplication::sendEvent(edit.Edit(), &typed);
    dialogs.folder = "/srv/Vestaro";
    edit.BrowseButton()->click();
    dialogs.folder.reset();  // the user cancels: nothing changes
    edit.Browse();

    // Setting the text, typing and a browse that returns a folder each fire OnChange once; the
    // cancelled browse fires nothing. The browse dialog opens at the current text each time.
    EXPECT_EQ(seen, (std::vector<std::string>{"/opt/A/", "/opt/A/B", "/srv/Vestaro"}));
    EXPECT_EQ(dialogs.askedWith, (std::vector<std::string>{"/opt/A/B", "/srv/Vestaro"}));
    // The edit and its browse button share the 200-pixel width between them.
    EXPECT_EQ(edit.Edit()->width() + edit.BrowseButton()->width(), 200);
}

TEST_F(Widgets, ButtonsKeepTheirZOrderAndClickOnlyWhenUsable) {
    gui::TButton beneath(&form, {10, 10, 75, 25}, "Voltooien");
    gui::TButton above(&form, {10, 10, 75, 25}, "&Volgende");
    form.Show();
    int clicks = 0;
    above.OnClick = [&] { ++clicks; };

    // The button created later lies in front, and hit-testing at a shared point finds it until the
    // other button is raised.
    EXPECT_TRUE(above.IsInFrontOf(&beneath));
    EXPECT_EQ(form.childAt(20, 20), &above);
    beneath.BringToFront();
    EXPECT_TRUE(beneath.IsInFrontOf(&above));
    EXPECT_EQ(form.childAt(20, 20), &beneath);
    EXPECT_TRUE(above.Visible());  // lying beneath is not hiding

    above.Click();
    above.SetEnabled(false);
    above.Click();
    above.SetEnabled(true);
    above.SetVisible(false);
    above.Click();
    // Only the first Click counts; Click does nothing while the button is disabled or hidden.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(above.Caption(), "&Volgende");
    // The keyboard shortcut is taken from the & mnemonic in the caption.
    EXPECT_EQ(above.shortcut(), QKeySequence(QKeySequence::mnemonic(QStringLiteral("&Volgende"))));
    form.Close();
}

TEST_F(Widgets, AnExceptionLeavingAHandlerGoesToTheExceptionHandlerAndAnAbortIsQuiet) {
    std::vector<std::string> reported;
    gui::SetExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
    gui::TButton button(&form, {0, 0, 75, 25}, "OK");
    gui::TEdit edit(&form, {0, 30, 75, 21});
    form.Show();

    button.OnClick = [] { throw base::Exception("Geen bedrijf geselecteerd!"); };
    // An ordinary exception reaches the handler, EAbort is swallowed without being reported, and
    // an exception from OnChange is reported while the new text stays set.
    button.Click();
    button.OnClick = [] { throw base::EAbort(); };
    button.Click();
    edit.OnChange = [] { throw base::EConvertError("'x' is not a valid integer value"); };
    edit.SetText("x");
    EXPECT_EQ(edit.Text(), "x");

    // Clearing the handler keeps later tests from writing into the local vector after it is gone.
    gui::SetExceptionHandler(nullptr);
    form.Close();
    EXPECT_EQ(reported, (std::vector<std::string>{"Geen bedrijf geselecteerd!", "'x' is not a valid integer value"}));
}

TEST_F(Widgets, FormHasAFixedWhiteClientArea) {
    EXPECT_EQ(form.Caption(), "Test");
    EXPECT_EQ(form.size(), QSize(400, 300));
    // Equal minimum and maximum sizes fix the form size.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.font().pixelSize(), 11);
    // The Windows-compatibility fonts are installed with the build tools.
    EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
}

TEST_F(Widgets, LabelsWrapAtAFixedSizeOrFitTheirText) {
    gui::TLabel fitted(&form, 16, 64, "Even geduld aub.");
    gui::TLabel wrapped(&form, {16, 80, 100, 33}, "een lange tekst die niet op een regel past");
    EXPECT_FALSE(fitted.WordWrap());
    EXPECT_EQ(fitted.pos(), QPoint(16, 64));
    // A label given only a position is sized to its text. It is sized again after the heading font
    // changes the text metrics.
    EXPECT_EQ(fitted.size(), fitted.sizeHint());
    EXPECT_TRUE(wrapped.WordWrap());
    EXPECT_EQ(wrapped.geometry(), QRect(16, 80, 100, 33));

    fitted.SetHeadingFont();
    EXPECT_TRUE(fitted.font().bold());
    EXPECT_EQ(fitted.font().pixelSize(), 13);
    EXPECT_EQ(fitted.size(), fitted.sizeHint());
}

TEST(QtText, EightBitTextsReachTheScreenAsTheirCharacters) {
    EXPECT_EQ(gui::ToQString("ge\xEFnstalleerd"), QString::fromUtf8("ge\xC3\xAFnstalleerd"));
    EXPECT_EQ(gui::FromQString(QString::fromUtf8("ge\xC3\xAFnstalleerd")), "ge\xEFnstalleerd");
    // Bare CR, CRLF and LF all become a single line feed.
    EXPECT_EQ(gui::ToMessageText("a\rb\r\nc\nd"), QStringLiteral("a\nb\nc\nd"));
}

TEST_F(Widgets, HourglassCursorIsSetAndRestored) {
    // Setting the hourglass twice and the default once restores the default, so the calls do not
    // nest.
    gui::SetScreenCursor(gui::TCursor::crHourGlass);
    gui::SetScreenCursor(gui::TCursor::crHourGlass);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crHourGlass);
    gui::SetScreenCursor(gui::TCursor::crDefault);
    EXPECT_EQ(gui::ScreenCursor(), gui::TCursor::crDefault);
}

}  // namespace
