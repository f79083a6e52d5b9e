#include "app/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace vesk {

namespace {
constexpr int kSideMargin = 4;
}  // namespace

WrappingButton::WrappingButton(QWidget* parent) : QPushButton(parent) {}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);  // face, frame and focus
    // A few pixels clear of the frame at each side, so that a line which only
    // just fits is broken as well rather than drawn against the frame.
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                               .adjusted(kSideMargin, 0, -kSideMargin, 0);
    painter.drawItemText(contents, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                         option.palette, isEnabled(), label, QPalette::ButtonText);
}

}  // namespace vesk
