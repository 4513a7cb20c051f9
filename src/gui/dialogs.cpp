/*
 * Shows modal message boxes and the folder picker over the active window, in the form font at size
 * 11. Confirm and MessageBox block in exec until the user closes the box. MessageBox maps the icon
 * part of its flags to a toolkit icon.
 */
#include "gui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "gui/fonts.h"
#include "gui/qt_text.h"

namespace gui {
namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    // Only the bits in 0xF0 pick the icon; a value matching none of the four constants gives no
    // icon.
    switch (flags & 0xF0) {
        case MB_ICONSTOP: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONWARNING: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

bool ScreenDialogs::Confirm(const std::string& caption, const std::string& message) {
    QMessageBox box(QMessageBox::Question, ToQString(caption), ToMessageText(message),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setFont(FormFont(11));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    // Enter answers Yes; Escape or closing the box answers No, which returns false.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

void ScreenDialogs::MessageBox(const std::string& caption, const std::string& message, unsigned flags) {
    QMessageBox box(IconOf(flags), ToQString(caption), ToMessageText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setFont(FormFont(11));
    box.setWindowModality(Qt::ApplicationModal);
    // A system-modal box stays above every other window until it is closed.
    if ((flags & MB_SYSTEMMODAL) != 0) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

std::optional<std::string> ScreenDialogs::SelectDirectory(const std::string& initialDirectory) {
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(),
                                                             ToQString(initialDirectory));
    // An empty result means the user cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    // Separators are turned into the platform's own, such as backslashes on Windows.
    return FromQString(QDir::toNativeSeparators(chosen));
}

}  // namespace gui
