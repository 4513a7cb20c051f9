#include "gui/form.h"

#include <QGuiApplication>
#include <QScreen>

#include "gui/fonts.h"
#include "gui/qt_text.h"

namespace gui {

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) : TControl<QWidget>(nullptr) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(ToQString(caption));
    setFixedSize(clientWidth, clientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFont(FormFont(11));
}

std::string TForm::Caption() const { return FromQString(windowTitle()); }

void TForm::Show() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

}  // namespace gui
