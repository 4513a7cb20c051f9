/*
 * Checks the translation layer: with no catalogue every text comes back as it is, an installed
 * catalogue maps only its own entries and an empty one removes it, and never-translate
 * registrations for a class or one class property are found whatever the letter case.
 */
#include "i18n/translation.h"

#include <gtest/gtest.h>

namespace {

TEST(Translation, WithoutCatalogueEveryTextComesBackUnchanged) {
    // The test relies on no catalogue being installed yet in this process, so it has to run before
    // the next test installs one.
    ASSERT_FALSE(i18n::HasCatalogue());
    for (const char* text : {"WAARSCHUWING", "De installatie is niet voltooid.", "Bent u zeker ?",
                             "Unzip Error:", "", "ge\xEFnstalleerd"})
        EXPECT_EQ(i18n::Translate(text), text);
}

TEST(Translation, AnInstalledCatalogueTranslatesItsEntriesOnly) {
    i18n::InstallCatalogue({{"WAARSCHUWING", "WARNING"}});
    EXPECT_EQ(i18n::Translate("WAARSCHUWING"), "WARNING");
    EXPECT_EQ(i18n::Translate("Bent u zeker ?"), "Bent u zeker ?");
    i18n::InstallCatalogue({});
    EXPECT_FALSE(i18n::HasCatalogue());
    EXPECT_EQ(i18n::Translate("WAARSCHUWING"), "WAARSCHUWING");
}

TEST(Translation, NeverTranslateRegistrationsAreRecordedIgnoringCase) {
    EXPECT_FALSE(i18n::IsIgnored("TNotebookX", "Pages"));
    i18n::IgnoreClassProperty("TNotebookX", "Pages");
    i18n::IgnoreClass("TFontX");
    EXPECT_TRUE(i18n::IsIgnored("tnotebookx", "PAGES"));
    EXPECT_FALSE(i18n::IsIgnored("TNotebookX", "Caption"));
    EXPECT_TRUE(i18n::IsIgnored("TFontX", "Name"));
    EXPECT_TRUE(i18n::IsIgnored("TFontX", "Size"));
}

}  // namespace
