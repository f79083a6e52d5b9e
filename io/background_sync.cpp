#include "io/background_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace morvane {

// Owned jointly by the writer and the thread; the mutex guards every field.
struct BackgroundSync::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool wanted = false;   // a sync asked for and not begun
    bool running = false;  // a sync under way
    bool quit = false;     // no more syncs: the thread closes its duplicate
    int error = 0;         // the first failure's errno
};

// The thread: one sync per wish, until told to quit. `fd` is its own.
void BackgroundSync::run(std::shared_ptr<Shared> shared, int fd) {
    Shared& s = *shared;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.wanted || s.quit; });
        if (s.quit) break;
        s.wanted = false;
        s.running = true;
        lock.unlock();
        const int error = ::fdatasync(fd) == 0 ? 0 : errno;
        lock.lock();
        s.running = false;
        if (s.error == 0) s.error = error;
        s.changed.notify_all();
    }
    lock.unlock();
    ::close(fd);
}

BackgroundSync::~BackgroundSync() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
    }
    shared_->changed.notify_all();
    thread_.detach();
}

void BackgroundSync::request() {
    if (unavailable_) return;
    if (!thread_.joinable()) {
        const int own = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            unavailable_ = true;
            return;
        }
        try {
            shared_ = std::make_shared<Shared>();
            shared_->wanted = true;
            thread_ = std::thread(run, shared_, own);
        } catch (const std::exception&) {  // no thread or no memory to spare
            ::close(own);
            unavailable_ = true;
        }
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->wanted = true;
    }
    shared_->changed.notify_all();
}

int BackgroundSync::finish() {
    if (!thread_.joinable()) return 0;
    int error;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return !shared_->wanted && !shared_->running; });
        shared_->quit = true;
        error = shared_->error;
    }
    shared_->changed.notify_all();
    thread_.join();
    return error;
}

}  // namespace morvane
