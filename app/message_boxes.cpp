/*
 * Runs each box in its own nested event loop, which ends when the user dismisses it.
 */
#include "app/message_boxes.h"

namespace vesk {

void ModalMessageBoxes::show(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                             const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace vesk
