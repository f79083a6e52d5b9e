#include "shell/report.h"

#include "shell/texts.h"

namespace morvane {

namespace {

Report completed(const char* text) {
    return {BoxIcon::exclamation, texts::kSystemMessage, text};
}

Report failure(const Status& status) {
    return {BoxIcon::error, texts::kSystemMessage, status.message()};
}

}  // namespace

Report bred_report(const BredResult& result) {
    if (!result.status.ok()) return failure(result.status);
    return completed(texts::kBredCompleted);
}

Report obr_report(const ObrResult& result) {
    switch (result.ending) {
        case ObrResult::Ending::end_of_input:
        case ObrResult::Ending::sentinel:
            break;
        case ObrResult::Ending::long_line:
            return {BoxIcon::exclamation, texts::kSystemMessage,
                    texts::kObrStoppedEarly + result.status.message()};
        case ObrResult::Ending::error:
        case ObrResult::Ending::cancelled:
            return failure(result.status);
    }
    return completed(texts::kObrCompleted);
}

Report about_report(const std::string& output_folder) {
    return {BoxIcon::information, texts::kAbout,
            std::string(texts::kAboutFirstLine) + "\n" + texts::kAboutFilesGoTo + output_folder};
}

}  // namespace morvane
