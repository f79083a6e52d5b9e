#include "shell/window_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/scripted_clock.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using Calls = std::vector<std::string>;

const char* const kBredBox =
    "box ! System Message: Module bred has completed, please go next stage";
const char* const kObrBox =
    "box ! System Message: Module obr has completed, you are ready for quit";

// A window as the shell sees it: every call written down in order, as one
// line each. wake() is the only call from the run's thread.
class RecordingView : public WindowView {
  public:
    void set_buttons_enabled(bool enabled) override {
        calls.push_back(enabled ? "buttons on" : "buttons off");
    }
    void set_picture_moving(bool moving) override {
        calls.push_back(moving ? "picture moves" : "picture still");
    }
    void set_busy(bool busy) override { calls.push_back(busy ? "busy" : "not busy"); }
    void set_bar_range(int minimum, int maximum) override {
        calls.push_back("bar " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    void set_bar_value(int value) override { calls.push_back("bar " + std::to_string(value)); }
    void show_box(const Report& report) override {
        const char* icon = report.icon == BoxIcon::information   ? "i"
                           : report.icon == BoxIcon::exclamation ? "!"
                                                                 : "x";
        calls.push_back(std::string("box ") + icon + " " + report.caption + ": " + report.text);
        boxes.push_back(report);
        if (while_box_shows) while_box_shows();
    }
    void focus_button(Module module) override {
        calls.push_back(module == Module::bred ? "focus button1" : "focus button2");
    }
    void close_now() override {
        calls.push_back("close");
        closed = true;
    }
    void wake() override {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            ++wakes_;
        }
        woken_.notify_one();
    }

    // Waits for a wake() not yet waited for; false after a minute without one.
    bool wait_for_wake() {
        std::unique_lock<std::mutex> lock(lock_);
        if (!woken_.wait_for(lock, std::chrono::minutes(1), [&] { return wakes_ > 0; })) {
            return false;
        }
        --wakes_;
        return true;
    }

    Calls calls;
    std::vector<Report> boxes;
    bool closed = false;
    std::function<void()> while_box_shows;  // what the user does while a box shows

  private:
    std::mutex lock_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

class WindowShellTest : public ::testing::Test {
  protected:
    WindowShellTest() { dir.put("voc.txt", "cat\ndog\nbird\n"); }

    WorkingFiles files() const { return {dir.path(), dir.path() / "voc.txt", false}; }

    void settle(WindowShell& shell) { settle(shell, view); }

    // The window's event loop: delivers what the run's thread queues until
    // the run is over and the window idle again, or closed.
    static void settle(WindowShell& shell, RecordingView& view) {
        while (shell.state() != WindowState::idle && !view.closed) {
            ASSERT_TRUE(view.wait_for_wake()) << "the run never ended";
            shell.deliver();
        }
    }

    // The calls from `first` on.
    Calls since(std::size_t first) const {
        return Calls(view.calls.begin() + static_cast<std::ptrdiff_t>(first), view.calls.end());
    }

    TempDir dir;
    RecordingView view;
    // Five seconds pass in a few hundred readings.
    ScriptedClock clock = ScriptedClock::ticking(1'000'000'000, 100);
};

TEST_F(WindowShellTest, BredRunFollowsTheProtocol) {
    WindowShell shell(view, files(), clock);
    shell.start(Module::bred);
    EXPECT_EQ(shell.state(), WindowState::running);
    settle(shell);
    EXPECT_EQ(view.calls,
              (Calls{"buttons off", "picture still", "busy", "bar 1..100", "bar 1", "bar 21",
                     "bar 41", "bar 61", "bar 81", "bar 100", "not busy", kBredBox, "bar 1",
                     "buttons on", "picture moves", "focus button1"}));
    EXPECT_GT(std::filesystem::file_size(dir.path() / "test"), 0u);
}

// obr never touches the bar; its box says how the scan ended.
TEST_F(WindowShellTest, ObrRunOutcomes) {
    struct {
        const char* name;
        std::optional<std::string> input;  // none: no bred output yet
        std::string box;
        const char* words;  // ok.txt afterwards; nullptr: not there
    } cases[] = {
        {"words found", "xcatx\nadogbirdx\n", kObrBox, "cat dog bird "},
        {"stops at the sentinel", "xcatx\nxlakex\nxdogx\n", kObrBox, "cat "},
        {"a long line keeps the words before it", "xdogx\n" + std::string(300, 'a'), "", "dog "},
        {"before any bred run", std::nullopt, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path() / "test");
        std::filesystem::remove(dir.path() / "ok.txt");
        if (c.input) dir.put("test", *c.input);
        RecordingView view;
        WindowShell shell(view, files(), clock);
        shell.start(Module::obr);
        settle(shell, view);
        const std::string box = view.calls.at(4);
        if (!c.box.empty()) {
            EXPECT_EQ(box, c.box);
        } else if (c.words) {
            EXPECT_EQ(box.rfind("box ! System Message: Module obr stopped early: ", 0), 0u) << box;
        } else {
            EXPECT_EQ(box.rfind("box x System Message: ", 0), 0u) << box;
            EXPECT_NE(box.find((dir.path() / "test").string()), std::string::npos) << box;
        }
        view.calls.erase(view.calls.begin() + 4);
        EXPECT_EQ(view.calls, (Calls{"buttons off", "picture still", "busy", "not busy",
                                     "buttons on", "picture moves", "focus button2"}));
        if (c.words) {
            EXPECT_EQ(read_file((dir.path() / "ok.txt").string()), c.words);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "ok.txt"));
        }
    }
}

// A failed bred run shows the error box and still empties the bar after it,
// though the run never set it up.
TEST_F(WindowShellTest, MissingVocabularyIsAnErrorBox) {
    std::filesystem::remove(dir.path() / "voc.txt");
    WindowShell shell(view, files(), clock);
    shell.start(Module::bred);
    settle(shell);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].icon, BoxIcon::error);
    EXPECT_NE(view.boxes[0].text.find((dir.path() / "voc.txt").string()), std::string::npos)
        << view.boxes[0].text;
    EXPECT_EQ(since(4), (Calls{"box x System Message: " + view.boxes[0].text, "bar 1", "buttons on",
                               "picture moves", "focus button1"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "test"));
}

// Clicks that come while a run is under way do nothing: no second run, no
// about box over it.
TEST_F(WindowShellTest, ClicksDuringARunAreIgnored) {
    clock = ScriptedClock(1'000'000'000);  // the clock stands still: the run goes on
    WindowShell shell(view, files(), clock);
    shell.start(Module::bred);
    shell.start(Module::obr);
    shell.start(Module::bred);
    shell.show_about();
    EXPECT_EQ(view.calls, (Calls{"buttons off", "picture still", "busy"}));
    EXPECT_FALSE(shell.close_requested());
    settle(shell);
}

// Closing during a run stops it: no box, the window closes once the run has
// ended, and the old output is as it was with nothing left beside it.
TEST_F(WindowShellTest, CloseDuringARunStopsIt) {
    clock = ScriptedClock(1'000'000'000);
    dir.put("test", "old text\n");
    WindowShell shell(view, files(), clock);
    shell.start(Module::bred);
    while (view.calls.size() < 5) {  // generation has begun
        ASSERT_TRUE(view.wait_for_wake());
        shell.deliver();
    }
    EXPECT_FALSE(shell.close_requested());
    EXPECT_FALSE(view.closed);
    settle(shell);
    EXPECT_TRUE(view.boxes.empty());
    EXPECT_EQ(view.calls.back(), "close");
    EXPECT_EQ(view.calls.at(view.calls.size() - 2), "not busy");
    EXPECT_EQ(read_file((dir.path() / "test").string()), "old text\n");
    EXPECT_EQ(dir.listing(), "test voc.txt");
}

// A close while a box is showing waits for the box to be answered; the
// window then closes instead of coming back.
TEST_F(WindowShellTest, CloseWhileABoxShowsWaitsForTheBox) {
    struct {
        const char* name;
        std::function<void(WindowShell&)> open_box;
    } cases[] = {
        {"completion box", [](WindowShell& shell) { shell.start(Module::obr); }},
        {"about box", [](WindowShell& shell) { shell.show_about(); }},
    };
    dir.put("test", "cat\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        WindowShell shell(view, files(), clock);
        bool close_went_ahead = true;
        view.while_box_shows = [&] { close_went_ahead = shell.close_requested(); };
        c.open_box(shell);
        settle(shell, view);
        EXPECT_FALSE(close_went_ahead);
        EXPECT_EQ(view.calls.back(), "close");
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "buttons on"), 0);
    }
}

TEST_F(WindowShellTest, AboutBoxNamesTheOutputFolder) {
    WindowShell shell(view, files(), clock);
    shell.show_about();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, "About");
    std::filesystem::path folder = dir.path();
    EXPECT_TRUE(view.boxes[0].text.ends_with(utf8_name(folder.make_preferred())))
        << view.boxes[0].text;
    EXPECT_EQ(view.calls.size(), 1u);  // nothing else changes
    EXPECT_EQ(shell.state(), WindowState::idle);
}

// The user's data folder is made by a run that will use it, and by no other.
TEST_F(WindowShellTest, UserFolderIsCreatedOnlyForARunThatUsesIt) {
    for (const bool with_vocabulary : {false, true}) {
        SCOPED_TRACE(with_vocabulary ? "vocabulary" : "no vocabulary");
        const std::filesystem::path user = dir.path() / "user";
        std::filesystem::remove_all(user);
        const WorkingFiles files{
            user, with_vocabulary ? dir.path() / "voc.txt" : dir.path() / "none.txt", true};
        RecordingView view;
        WindowShell shell(view, files, clock);
        shell.start(Module::bred);
        settle(shell, view);
        EXPECT_EQ(std::filesystem::exists(user / "test"), with_vocabulary);
        EXPECT_EQ(std::filesystem::exists(user), with_vocabulary);
    }
}

}  // namespace
}  // namespace morvane
