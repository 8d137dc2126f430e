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

static std::vector<std::vector<std::uint8_t>> g_corpus;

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
    g_corpus.push_back(std::move(exact));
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
    // Generated inputs with a fixed seed: mutations of the corpus files (a few bytes changed, the
    // length cut or grown) and, without a corpus, random bytes.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> data;
        if (!g_corpus.empty()) {
            data = g_corpus[rng() % g_corpus.size()];
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !data.empty(); ++e) data[rng() % data.size()] = static_cast<std::uint8_t>(rng());
            if (rng() % 4 == 0) data.resize(rng() % (data.size() + 64));
        } else {
            data.resize(rng() % 1100);
            for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        }
        LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("replayed %d corpus files and 2000 generated inputs\n", files);
    return 0;
}
