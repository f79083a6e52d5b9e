#include "tests/bred_text.h"

#include <memory>
#include <vector>

#include "bred/generation.h"
#include "tests/scripted_clock.h"
#include "vocabulary/vocabulary_loader.h"

namespace morvane {

const char* program_vocabulary_path() {
    return MORVANE_VOC;
}

Status vocabulary_without_k(std::string& voc) {
    std::vector<std::string> all;
    Status status = load_obr_table(program_vocabulary_path(), all);
    if (!status.ok()) return status;
    voc.clear();
    for (const std::string& w : all) {
        if (w.find('k') == std::string::npos) voc += (voc.empty() ? "" : "\r\n") + w;
    }
    return {};
}

Status write_bred_text(const std::string& voc, std::uint32_t seed_time, std::uint64_t cycles,
                       ByteSink& out) {
    auto table = std::make_unique<BredTable>();
    TextInput in = TextInput::from_bytes(voc);
    Status status = load_bred_table(in, "voc.txt", *table);
    if (!status.ok()) return status;
    ScriptedClock unread;
    BredProgress quiet;
    const StopFlag never;
    return generate_nonsense({.table = *table,
                              .seed_time = seed_time,
                              .clock = unread,
                              .start_time = 0,
                              .limits = {5, cycles},
                              .progress = quiet,
                              .stop = never,
                              .out = out})
        .status;
}

}  // namespace morvane
