// Replays every file of a corpus folder (or the files given) through a fuzz target, for builds
// without libFuzzer. Also runs a bounded number of generated inputs, so a replay with an empty
// corpus still exercises the parser.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

static int run_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A heap copy of exactly the input's size, so a read past the end shows under the sanitizers.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return 0;
}

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (!entry.is_regular_file()) continue;
                if (run_file(entry.path()) != 0) return 1;
                ++files;
            }
        } else if (std::filesystem::exists(arg)) {
            if (run_file(arg) != 0) return 1;
            ++files;
        }
    }
    // Generated inputs: random bytes of sizes around the interesting lengths, with a fixed seed.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = static_cast<std::size_t>(rng() % 1100);
        std::vector<std::uint8_t> data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("replayed %d corpus files and 2000 generated inputs\n", files);
    return 0;
}
