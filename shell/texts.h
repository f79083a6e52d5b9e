#pragma once

// The program's own words, as both windows show them (UTF-8).

namespace morvane::texts {

inline constexpr const char* kWindowTitle = "Morvane";
inline constexpr const char* kButton1 = "Start bred module";
inline constexpr const char* kButton2 = "Start obr module";

inline constexpr const char* kSystemMessage = "System Message";
inline constexpr const char* kAbout = "About";
inline constexpr const char* kBredCompleted = "Module bred has completed, please go next stage";
inline constexpr const char* kObrCompleted = "Module obr has completed, you are ready for quit";
// Followed by where the scan stopped and why.
inline constexpr const char* kObrStoppedEarly = "Module obr stopped early: ";
inline constexpr const char* kAboutFirstLine =
    "Morvane 1.0 \u2014 writes nonsense, then finds the words hidden in it.";
// Followed by the output folder.
inline constexpr const char* kAboutFilesGoTo = "Its files, test and ok.txt, go to ";

}  // namespace morvane::texts
