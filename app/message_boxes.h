#pragma once

// Where the window's message boxes go. The program shows each one as a modal
// box with a single OK button and waits for it; tests put in a recorder.

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vesk {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Returns once the box has been answered.
    virtual void show(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                      const QString& text) = 0;
};

class ModalMessageBoxes : public MessageBoxes {
  public:
    void show(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
              const QString& text) override;
};

}  // namespace vesk
