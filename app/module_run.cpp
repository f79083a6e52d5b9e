/*
 * Runs the work on its own thread and joins it through a queued signal.
 */
#include "app/module_run.h"

namespace vesk {

ModuleRun::ModuleRun(Work work, QObject* parent) : QObject(parent), work_(std::move(work)) {
    // Queued, because a direct call would run on the worker and make it join itself.
    connect(this, &ModuleRun::workEnded, this, &ModuleRun::join_and_report, Qt::QueuedConnection);
}

ModuleRun::~ModuleRun() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void ModuleRun::start() {
    thread_ = std::thread([this] {
        work_(stop_);
        emit workEnded();
    });
}

void ModuleRun::cancel() {
    stop_.request();
}

void ModuleRun::join_and_report() {
    thread_.join();
    emit finished();
}

}  // namespace vesk
