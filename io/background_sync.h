#pragma once

// Makes a file's written bytes durable behind its writer, one fdatasync at a
// time on a thread of its own, so that the fdatasync a commit ends with has
// little left to do. On ext4 that last call waits for the file's growth to
// reach the journal: about 35 ms for 27 MB written as a scan goes, and under
// 4 ms where the growth was synced as it came. Linux only.

#include <memory>
#include <thread>

namespace morvane {

class BackgroundSync {
  public:
    // `fd` stays the caller's; the thread syncs through a duplicate of its own.
    explicit BackgroundSync(int fd) : fd_(fd) {}
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;
    // Never waits: a sync still running ends on its own.
    ~BackgroundSync();

    // One more sync once the running one, if any, is done. Where no thread
    // can be had, nothing happens, and the commit's own sync does it all.
    void request();
    // Waits for the syncs asked for; the first one's failure as an errno, or
    // 0. A failure must be reported from here: the kernel tells it to one
    // fdatasync only, and the commit's own would then succeed.
    int finish();

  private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared, int fd);

    int fd_;
    bool unavailable_ = false;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace morvane
