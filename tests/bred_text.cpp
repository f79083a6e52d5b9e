/*
 * Filters the program's vocabulary into vocabulary file bytes, and turns such bytes into bred text
 * by loading a table and running the generator on it.
 */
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
    voc.clear();
    return read_vocabulary(program_vocabulary_path(), [&](std::size_t, std::string_view w) {
        if (w.find('k') == std::string_view::npos) {
            // The separator goes before each word but the first, so a and b give "a\r\nb" with no
            // line end after them.
            if (!voc.empty()) voc += "\r\n";
            voc += w;
        }
    });
}

Status write_bred_text(const std::string& voc, std::uint32_t seed_time, std::uint64_t cycles,
                       ByteSink& out) {
    auto table = std::make_unique<BredTable>();
    TextInput in = TextInput::from_bytes(voc);
    Status status = load_bred_table(in, "voc.txt", *table);
    if (!status.ok()) return status;
    // Stands at 0, as start_time does, so no time would seem to pass even if it were read.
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
