#pragma once

// A push button whose text breaks between words when one line is too wide
// for it, as "Start bred module" is in bold 12 pt within 128 pixels.
// QPushButton itself would cut such a text off at both sides.

#include <QPushButton>

namespace vesk {

class WrappingButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WrappingButton(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk
