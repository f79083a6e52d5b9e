#pragma once

// What a window tells the user in a message box: its icon, caption and text,
// for a module run that has ended and for a click on the picture. The texts
// are UTF-8; each window turns them into its own toolkit's strings.

#include <string>
#include <string_view>

#include "bred/bred_run.h"
#include "obr/obr_result.h"

namespace morvane {

enum class BoxIcon {
    information,  // the about box
    exclamation,  // a run that completed, or stopped early with its words kept
    error,        // a run that failed: nothing was replaced
};

struct Report {
    BoxIcon icon;
    std::string caption;
    std::string text;

    bool operator==(const Report&) const = default;
};

// Text for a box: valid UTF-8 as it is; each byte that is not part of a
// valid sequence (a file name in another encoding) shown as \xNN, so that
// the name stays readable and every toolkit takes the text as it is.
std::string readable_text(std::string_view bytes);

Report bred_report(const BredResult& result);
Report obr_report(const ObrResult& result);

// What the program is, and on a second line the folder its output files go
// to, as the user should read it.
Report about_report(const std::string& output_folder);

}  // namespace morvane
