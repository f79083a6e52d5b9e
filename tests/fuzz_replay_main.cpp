// A main for a fuzz target built without libFuzzer: runs the target once on
// each file named (or each file in each folder named), so that the seeds and
// the crashes a fuzzer found stay tests under any compiler.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replay(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    int files = 0;
    for (int k = 1; k < argc; ++k) {
        const std::filesystem::path path(argv[k]);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> found;
            for (const auto& e : std::filesystem::directory_iterator(path)) found.push_back(e);
            std::sort(found.begin(), found.end());
            for (const auto& f : found) replay(f), ++files;
        } else {
            replay(path);
            ++files;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "%s: no input files\n", argv[0]);
        return 1;
    }
    return 0;
}
