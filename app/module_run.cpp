#include "app/module_run.h"

#include <QThread>

namespace vesk {

ModuleRun::ModuleRun(Work work, QObject* parent) : QObject(parent), work_(std::move(work)) {
    thread_.reset(QThread::create([this] { work_(stop_); }));
    // QThread::finished comes from the ending thread itself: queued to this
    // object's thread, which waits for the very end before telling anyone.
    connect(
        thread_.get(), &QThread::finished, this,
        [this] {
            thread_->wait();
            emit finished();
        },
        Qt::QueuedConnection);
}

ModuleRun::~ModuleRun() {
    cancel();
    thread_->wait();
}

void ModuleRun::start() {
    thread_->start();
}

void ModuleRun::cancel() {
    stop_.request();
}

}  // namespace vesk
