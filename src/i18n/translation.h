// The translation lookup through which the wizard's dialog texts and the
// library texts pass. Without a catalogue every text comes back unchanged.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace i18n {

// The text in the user's language: the catalogue's entry for it when a
// catalogue is installed and has one, otherwise the text itself.
std::string Translate(std::string_view text);

// A catalogue maps original texts to translated ones (8-bit, like every text
// of the program). Installing an empty catalogue removes it.
void InstallCatalogue(std::map<std::string, std::string> catalogue);
bool HasCatalogue();

// Properties and classes that must never be translated when a form is
// translated as a whole. They are only recorded: nothing translates forms.
void IgnoreClassProperty(std::string_view className, std::string_view propertyName);
void IgnoreClass(std::string_view className);
// True when the property (or its whole class) is registered; class and
// property names are compared ignoring case.
bool IsIgnored(std::string_view className, std::string_view propertyName);

}  // namespace i18n
