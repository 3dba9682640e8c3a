// Runs the fuzz target without libFuzzer, over the files named or the files of the
// folders named: a finding is replayed with the normal compiler and a debugger.
//   session_reader_fuzz_run fuzz/corpus build/fuzz/found/crash-…
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool run_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file-or-folder...\n", argv[0]);
        return 2;
    }
    std::size_t count = 0;
    bool ok = true;
    for (int k = 1; k < argc; ++k) {
        std::error_code ec;
        const std::filesystem::path arg = argv[k];
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
                if (!entry.is_regular_file()) continue;
                ok = run_file(entry.path()) && ok;
                ++count;
            }
            if (ec) ok = false;
        } else {
            ok = run_file(arg) && ok;
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs, no property broken\n", count);
    return ok ? 0 : 1;
}
