#include "app/progress_bar_steps.h"

#include <QProgressBar>

#include <algorithm>

namespace vesk {

void ProgressBarSteps::started() {
    bar_.setMinimum(1);
    bar_.setMaximum(100);
    step_ = 20;
    bar_.setValue(1);
}

void ProgressBarSteps::second_elapsed() {
    bar_.setValue(std::min(bar_.value() + step_, bar_.maximum()));
    bar_.repaint();
}

}  // namespace vesk
