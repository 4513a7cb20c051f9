/*
 * Tests TValueComboBox, a combo box that keeps a list of values beside its items, with item i
 * paired with value i. SetUp pairs Alpha and Beta with 000 and 001 and counts the OnChange calls.
 * Key presses are sent straight to the widget.
 */
#include "app/value_combo_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "base/exception.h"
#include "gui/application.h"
#include "gui/form.h"

namespace {

class ValueComboBox : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Alpha", "Beta"}) box.AddItem(name);
        for (const char* code : {"000", "001"}) box.Values().Add(code);
        box.OnChange = [this] { ++changes; };
    }

    void Press(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the event synchronously, so its effect is visible as soon as Press
        // returns.
        QCoreApplication::sendEvent(&box, &press);
    }

    // Members are built in declaration order: the application first, then the form, then the box
    // as a child of the form.
    gui::Application& application = gui::EnsureApplication();
    gui::TForm form{"Test", 300, 200};
    app::TValueComboBox box{&form, {16, 16, 200, 21}};
    int changes = 0;
};

TEST_F(ValueComboBox, WritingAValueSelectsItsItemAndRaisesTheChangeOnce) {
    EXPECT_EQ(box.Value(), "");  // nothing selected
    // Selects the item at the value's index and raises OnChange once. Setting the already selected
    // value, or a value that is not in the list, changes nothing and raises nothing.
    box.SetValue("001");
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(box.Value(), "001");
    EXPECT_EQ(changes, 1);

    box.SetValue("001");  // already selected
    box.SetValue("002");  // no such value
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(ValueComboBox, ValuesAreMatchedIgnoringCase) {
    box.Values().SetStrings(1, "ABC");
    box.SetValue("abc");
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(box.Value(), "ABC");
}

TEST_F(ValueComboBox, AValueWithoutAnItemChangesNothing) {
    // The value at index 2 has no item, so setting it is skipped.
    box.Values().Add("002");  // values longer than the items
    box.SetValue("000");
    box.SetValue("002");
    EXPECT_EQ(box.ItemIndex(), 0);
    EXPECT_EQ(changes, 1);
}

TEST_F(ValueComboBox, ASelectionBeyondTheValuesRaisesTheListIndexError) {
    box.AddItem("Gamma");
    // Item 2 has no value, so Value throws EStringListError naming the index.
    box.SetItemIndex(2);
    try {
        (void)box.Value();
        FAIL() << "no index error";
    } catch (const base::EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
}

TEST_F(ValueComboBox, AssigningValuesCopiesTheList) {
    base::TStringList codes;
    codes.Add("100");
    codes.Add("101");
    box.SetValues(codes);
    // Changing the source list after SetValues leaves the box's copy untouched.
    codes.SetStrings(0, "999");
    EXPECT_EQ(box.Values().Strings(0), "100");
    EXPECT_EQ(box.Values().Count(), 2);
}

TEST_F(ValueComboBox, F1OpensTheListAndOtherKeysBehaveAsInAnyComboBox) {
    form.Show();
    box.setFocus();
    Press(Qt::Key_A);
    EXPECT_FALSE(box.DroppedDown());
    // With nothing selected, Down moves to item 0.
    Press(Qt::Key_Down);  // ordinary handling: moves to the next item
    EXPECT_EQ(box.ItemIndex(), 0);
    EXPECT_FALSE(box.DroppedDown());
    // Only F1 opens the list; an ordinary key such as A does not.
    Press(Qt::Key_F1);
    EXPECT_TRUE(box.DroppedDown());
    // Closes the popup before the form is closed.
    box.hidePopup();
    form.Close();
}

}  // namespace
