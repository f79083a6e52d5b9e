#pragma once

// A push button whose text breaks between words when one line is too wide
// for it, as "Start bred module" is in bold 12 pt within 128 pixels.
// QPushButton itself would cut such a text off at both sides. As on Windows,
// Return and Enter press it as Space does, and while it has the keyboard focus
// a dotted rectangle inside its face shows that (the style's own sign, a
// slightly different frame colour, is hard to see).

#include <QPushButton>

namespace vesk {

class WrappingButton : public QPushButton {
    Q_OBJECT

  public:
    explicit WrappingButton(QWidget* parent = nullptr);

    // Space between the edge and the focus rectangle.
    static constexpr int kFocusInset = 3;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk
