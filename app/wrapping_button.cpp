#include "app/wrapping_button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vesk {

namespace {
constexpr int kSideMargin = 4;
}  // namespace

WrappingButton::WrappingButton(QWidget* parent) : QPushButton(parent) {}

void WrappingButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || others != Qt::NoModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // A key held down presses once.
    if (!event->isAutoRepeat()) click();
    event->accept();
}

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
    if (hasFocus()) {
        // One-pixel dots of the text colour, a pixel apart, on the light face.
        QPen pen(option.palette.color(QPalette::ButtonText), 1, Qt::CustomDashLine);
        pen.setDashPattern({1, 1});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            rect().adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    }
}

}  // namespace vesk
