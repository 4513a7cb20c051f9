/*
 * TEdit wraps QLineEdit, converting its text through the Windows-1252 bridge and raising OnChange
 * through CallEvent on every textChanged. TValidateEdit adds a digits-only validator and parses
 * the text itself into a 32-bit value.
 */
#include "gui/edits.h"

#include <QRegularExpressionValidator>
#include <limits>

#include "gui/events.h"
#include "gui/qt_text.h"

namespace gui {

TEdit::TEdit(TWinControl* parent, const TBounds& bounds) : TControl<QLineEdit>(parent) {
    SetBounds(bounds);
    connect(this, &QLineEdit::textChanged, this, [this] { CallEvent(OnChange); });
}

std::string TEdit::Text() const { return FromQString(text()); }

void TEdit::SetText(const std::string& text) { setText(ToQString(text)); }

TValidateEdit::TValidateEdit(TWinControl* parent, const TBounds& bounds) : TEdit(parent, bounds) {
    setAlignment(Qt::AlignRight);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

std::int32_t TValidateEdit::Value() const {
    const std::string digits = Text();
    if (digits.empty()) return 0;
    // The sum is kept in 64 bits so the limit check runs before it could wrap: "2147483648"
    // reaches 214748364 * 10 + 8, which exceeds the maximum and gives 0.
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace gui
