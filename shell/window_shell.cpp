#include "shell/window_shell.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "bred/bred_run.h"
#include "obr/obr_run.h"

namespace morvane {

namespace {

constexpr int kBarMinimum = 1;
constexpr int kBarMaximum = 100;
constexpr int kBarStep = 20;

const char* module_name(Module module) {
    return module == Module::bred ? "bred" : "obr";
}

// What the box says of a run that threw instead of returning: the window
// goes on, the output was not replaced.
Status thrown_error(Module module) {
    std::string why;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown error";
    }
    return Status::error(std::string("Module ") + module_name(module) + " failed: " + why +
                         "; nothing was replaced");
}

}  // namespace

// The bred run's progress, from its thread, as events for the window's.
class WindowShell::Progress : public BredProgress {
  public:
    explicit Progress(WindowShell& shell) : shell_(shell) {}
    void started() override { shell_.queue(Event::bar_set_up); }
    void second_elapsed() override { shell_.queue(Event::bar_step); }

  private:
    WindowShell& shell_;
};

WindowShell::WindowShell(WindowView& view, WorkingFiles files, Clock& clock)
    : view_(view), files_(std::move(files)), clock_(clock) {}

WindowShell::~WindowShell() {
    run_.reset();  // stops the run and joins its thread
}

std::string WindowShell::output_folder_shown() const {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(files_.folder, error);
    if (error) folder = files_.folder;
    folder.make_preferred();
    return utf8_name(folder);
}

void WindowShell::start(Module module) {
    // A click that was on its way before the buttons were disabled.
    if (state_ != WindowState::idle || box_open_) return;
    state_ = WindowState::running;
    module_ = module;
    view_.set_buttons_enabled(false);
    view_.set_picture_moving(false);
    view_.set_busy(true);

    const RunFiles run_files = prepare_run(files_);
    bred_result_.reset();
    obr_result_.reset();
    progress_ = std::make_unique<Progress>(*this);
    ModuleRun::Work work;
    if (module == Module::bred) {
        BredSettings settings;
        settings.vocabulary = run_files.vocabulary;
        settings.output = run_files.bred_output;
        work = [this, settings](const StopFlag& stop) {
            try {
                bred_result_ = run_bred(settings, clock_, *progress_, stop);
            } catch (...) {
                bred_result_.emplace();
                bred_result_->status = thrown_error(Module::bred);
            }
        };
    } else {
        ObrSettings settings;
        settings.vocabulary = run_files.vocabulary;
        settings.input = run_files.bred_output;
        settings.output = run_files.obr_output;
        work = [this, settings](const StopFlag& stop) {
            try {
                ObrProgress progress;
                obr_result_ = run_obr(settings, progress, stop);
            } catch (...) {
                obr_result_.emplace();
                obr_result_->status = thrown_error(Module::obr);
            }
        };
    }
    try {
        run_ = std::make_unique<ModuleRun>(std::move(work), [this] { queue(Event::ended); });
    } catch (const std::system_error& e) {
        // No thread to run on (the process may be at its limit): the run
        // ends before it began.
        const Status status = Status::error(std::string("Module ") + module_name(module) +
                                            " could not start: " + e.what());
        if (module == Module::bred) {
            bred_result_.emplace().status = status;
        } else {
            obr_result_.emplace().status = status;
        }
        queue(Event::ended);
    }
}

void WindowShell::show_about() {
    if (state_ != WindowState::idle || box_open_) return;
    show_box(about_report(output_folder_shown()));
    if (closing_) view_.close_now();
}

bool WindowShell::close_requested() {
    if (state_ == WindowState::running) {
        // Close means stop: the run ends at its next look at the stop flag,
        // and the window closes then, without a box.
        closing_ = true;
        if (run_) run_->cancel();
        return false;
    }
    if (box_open_) {
        // The box is answered first; the window closes after it.
        closing_ = true;
        return false;
    }
    return true;
}

void WindowShell::queue(Event event) {
    {
        const std::lock_guard<std::mutex> lock(events_lock_);
        events_.push_back(event);
    }
    view_.wake();
}

void WindowShell::deliver() {
    for (;;) {
        Event event;
        {
            const std::lock_guard<std::mutex> lock(events_lock_);
            if (events_.empty()) return;
            event = events_.front();
            events_.pop_front();
        }
        switch (event) {
            case Event::bar_set_up:
                bar_value_ = kBarMinimum;
                view_.set_bar_range(kBarMinimum, kBarMaximum);
                view_.set_bar_value(bar_value_);
                break;
            case Event::bar_step:
                bar_value_ = std::min(bar_value_ + kBarStep, kBarMaximum);
                view_.set_bar_value(bar_value_);
                break;
            case Event::ended:
                finish_run();
                break;
        }
    }
}

void WindowShell::finish_run() {
    // The run's thread has ended: joining it hands its result over.
    if (run_) run_->join();
    run_.reset();
    progress_.reset();
    view_.set_busy(false);
    if (closing_) {
        state_ = WindowState::idle;
        view_.close_now();
        return;
    }
    state_ = WindowState::completing;
    show_box(module_ == Module::bred ? bred_report(*bred_result_) : obr_report(*obr_result_));
    if (module_ == Module::bred) {
        bar_value_ = kBarMinimum;
        view_.set_bar_value(bar_value_);
    }
    state_ = WindowState::idle;
    if (closing_) {
        view_.close_now();
        return;
    }
    view_.set_buttons_enabled(true);
    view_.set_picture_moving(true);
    // Disabling took the keyboard focus away; the button that started the run
    // gets it back.
    view_.focus_button(module_);
}

void WindowShell::show_box(const Report& report) {
    box_open_ = true;
    view_.show_box(report);
    box_open_ = false;
}

}  // namespace morvane
