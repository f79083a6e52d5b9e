/*
 * Turns a run's ending and status into a message box. Completed and sentinel endings get a fixed
 * text, a long line gets a prefix and the status message, and errors and cancellations get the
 * message alone. Status messages and the output folder pass through readable_text, which walks the
 * bytes one UTF-8 sequence at a time and escapes a byte where no valid sequence starts.
 */
#include "shell/report.h"

#include "shell/texts.h"

namespace morvane {

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8_sequence(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Needs at least one byte; readable_text calls this only while bytes remain.
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t code;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5
        // upwards would pass U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; returning here also keeps byte(i) in
    // range below.
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // `least` is indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes
    // must reach, so it is refused.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

Report completed(const char* text) {
    return {BoxIcon::exclamation, texts::kSystemMessage, text};
}

Report failure(const Status& status) {
    return {BoxIcon::error, texts::kSystemMessage, readable_text(status.message())};
}

}  // namespace

std::string readable_text(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const std::size_t length = utf8_sequence(bytes); length != 0) {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        } else {
            const auto byte = static_cast<unsigned char>(bytes[0]);
            text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            // Dropping just one byte lets a valid sequence right after a bad byte still be found:
            // E4 followed by "n" becomes \xe4n.
            bytes.remove_prefix(1);
        }
    }
    return text;
}

namespace {

// Both modules' results end the same ways; only bred's never stop early.
Report ended_report(RunEnding ending, const Status& status, const char* completed_text) {
    switch (ending) {
        case RunEnding::completed:
        case RunEnding::sentinel:
            break;
        case RunEnding::long_line:
            return {BoxIcon::exclamation, texts::kSystemMessage,
                    texts::kObrStoppedEarly + readable_text(status.message())};
        case RunEnding::error:
        case RunEnding::cancelled:
            return failure(status);
    }
    return completed(completed_text);
}

}  // namespace

Report bred_report(const BredResult& result) {
    return ended_report(result.ending, result.status, texts::kBredCompleted);
}

Report obr_report(const ObrResult& result) {
    return ended_report(result.ending, result.status, texts::kObrCompleted);
}

Report about_report(const std::string& output_folder) {
    return {BoxIcon::information, texts::kAbout,
            std::string(texts::kAboutFirstLine) + "\n" + texts::kAboutFilesGoTo +
                readable_text(output_folder)};
}

}  // namespace morvane
