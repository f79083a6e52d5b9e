/*
 * Remembers the first button pressed and turns that button's release into a click.
 */
#include "app/clickable_label.h"

#include <QMouseEvent>

namespace vesk {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (pressed_ == Qt::NoButton) pressed_ = event->button();
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != pressed_) return;
    // Cleared before the position test, so a release outside the label still lets the next press
    // count.
    pressed_ = Qt::NoButton;
    event->accept();
    if (rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace vesk
