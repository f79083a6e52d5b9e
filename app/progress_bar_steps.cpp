/*
 * Relays each report through a queued signal to a slot that changes the bar.
 */
#include "app/progress_bar_steps.h"

#include <QProgressBar>

#include <algorithm>

namespace vesk {

ProgressBarSteps::ProgressBarSteps(QProgressBar& bar) : bar_(bar) {
    connect(this, &ProgressBarSteps::generationStarted, this, &ProgressBarSteps::set_up,
            Qt::QueuedConnection);
    connect(this, &ProgressBarSteps::secondElapsed, this, &ProgressBarSteps::step,
            Qt::QueuedConnection);
}

void ProgressBarSteps::started() {
    emit generationStarted();
}

void ProgressBarSteps::second_elapsed() {
    emit secondElapsed();
}

void ProgressBarSteps::set_up() {
    bar_.setMinimum(1);
    bar_.setMaximum(100);
    step_ = 20;
    bar_.setValue(1);
}

void ProgressBarSteps::step() {
    // From 1 the bar goes to 21, 41, 61 and 81, then 101 is capped at 100; QProgressBar ignores a
    // value outside its range.
    bar_.setValue(std::min(bar_.value() + step_, bar_.maximum()));
}

}  // namespace vesk
