#pragma once

// A label that reports a click: a mouse button pressed and released over it,
// whichever button it was (a picture box in the window answers to any).

#include <QLabel>

namespace vesk {

class ClickableLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ClickableLabel(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Qt::MouseButton pressed_ = Qt::NoButton;
};

}  // namespace vesk
