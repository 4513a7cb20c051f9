#include "gui/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace gui {
namespace {

// Only the regular face: the bold face shipped beside it draws like a plain
// regular sans serif, while the toolkit's emboldened regular face looks as a
// bold Tahoma heading should.
const char* const tahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf"};

bool& TahomaLoaded() {
    static bool loaded = false;
    return loaded;
}

}  // namespace

void LoadFormFonts() {
    if (TahomaLoaded()) return;
    if (QFontDatabase::hasFamily("Tahoma")) {
        TahomaLoaded() = true;
        return;
    }
    for (const char* file : tahomaFiles) {
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) TahomaLoaded() = true;
    }
}

QString FormFontFamily() {
    return TahomaLoaded() ? QStringLiteral("Tahoma") : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont FormFont(int pixelHeight, bool bold) {
    QFont font(FormFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

}  // namespace gui
