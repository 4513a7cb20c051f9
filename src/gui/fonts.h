// The form font: Tahoma where its files are installed, else a sans serif.
#pragma once

#include <QFont>

namespace gui {

// Registers the Tahoma files shipped with the Windows-compatibility fonts
// when they are present; safe to call more than once.
void LoadFormFonts();

// The family the forms use: "Tahoma" once loaded, else a sans serif.
QString FormFontFamily();

// A font of the given character height in pixels.
QFont FormFont(int pixelHeight, bool bold = false);

}  // namespace gui
