#pragma once

// The run protocol that both windows share, with no toolkit in it. A window
// forwards its clicks and its close request here and implements WindowView;
// the shell decides what the window shows and when:
//
//   Idle --click--> Running --the module ended--> Completing --box answered--> Idle
//
// A click disables both buttons, stills the picture and shows the busy
// cursor, then runs the module on a thread of its own (ModuleRun). The bred
// module's progress arrives as bar steps (1, 21, 41, 61, 81, 100). When the
// module has ended the box tells its outcome; after the box the bar goes back
// to 1 (bred only) and the buttons come back, the picture moves again.
// Closing the window during a run stops the run (its output is left as it
// was) and closes the window without a box once the run has ended.
//
// Threads: every member function runs on the window's thread. The module's
// thread only queues events (bar set-up, bar step, ended) under the queue's
// lock and calls WindowView::wake(); deliver() takes them on the window's
// thread. The run's result belongs to the module's thread until it is joined.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "bred/clock.h"
#include "shell/data_folders.h"
#include "shell/module.h"
#include "shell/module_run.h"
#include "shell/window_view.h"

namespace morvane {

enum class WindowState { idle, running, completing };

class WindowShell {
  public:
    // `view` and `clock` must outlive the shell.
    WindowShell(WindowView& view, WorkingFiles files, Clock& clock);
    // Stops a run under way and waits for its thread.
    ~WindowShell();
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    // A click on button1 (bred) or button2 (obr); ignored unless Idle.
    void start(Module module);
    // A click on the picture: the about box, when Idle.
    void show_about();
    // The window is asked to close. True: close now. False: a run is being
    // stopped; WindowView::close_now() follows once it has ended.
    bool close_requested();
    // On the window's thread after WindowView::wake(): handles what the
    // module's thread has queued.
    void deliver();

    WindowState state() const { return state_; }

  private:
    enum class Event { bar_set_up, bar_step, ended };
    class Progress;

    void queue(Event event);
    void finish_run();
    void show_box(const Report& report);
    // The output folder as the about box names it.
    std::string output_folder_shown() const;

    WindowView& view_;
    const WorkingFiles files_;
    Clock& clock_;
    WindowState state_ = WindowState::idle;
    Module module_ = Module::bred;
    bool closing_ = false;   // the window waits to close
    bool box_open_ = false;  // a modal box is showing
    int bar_value_ = 0;

    std::mutex events_lock_;
    std::deque<Event> events_;  // guarded by events_lock_

    // The run under way and what it writes; its thread's until joined.
    std::unique_ptr<Progress> progress_;
    std::optional<BredResult> bred_result_;
    std::optional<ObrResult> obr_result_;
    std::unique_ptr<ModuleRun> run_;
};

}  // namespace morvane
