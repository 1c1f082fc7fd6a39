// A stand-in for libFuzzer's main where only g++ is at hand (built with ASan and UBSan): runs
// every file and folder given, then, with -max_total_time=<s>, random mutations of those inputs
// (byte flips, inserts, deletes, splices, and with -dict=<file> the words of a libFuzzer
// dictionary put in or written over) until the time is up. A fault aborts the process as under
// libFuzzer; the input that caused it is saved as ./fuzz-current-input first.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as under libFuzzer: a target that needs an application object makes it here.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saved before each run, so the input of an abort is on disk.
void runOne(const Bytes& input)
{
    std::ofstream("fuzz-current-input", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

// The words of a dictionary in libFuzzer's format: one `name="value"` (or `"value"`) a line,
// with \\, \" and \xHH escapes; comments and lines it cannot read are left out.
std::vector<Bytes> readDictionary(const std::filesystem::path& path)
{
    std::vector<Bytes> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;
        Bytes word;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\' || i + 1 >= close) {
                word.push_back(uint8_t(line[i]));
            } else if (line[i + 1] == 'x' && i + 3 < close) {
                word.push_back(uint8_t(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else {
                word.push_back(uint8_t(line[++i]));
            }
        }
        words.push_back(word);
    }
    return words;
}

Bytes mutate(const std::vector<Bytes>& corpus, const std::vector<Bytes>& dictionary, std::mt19937_64& rng)
{
    Bytes b = corpus.empty() ? Bytes() : corpus[rng() % corpus.size()];
    const int edits = 1 + int(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (rng() % (dictionary.empty() ? 5 : 7)) {
        case 0:
            if (!b.empty())
                b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            b.insert(b.begin() + std::ptrdiff_t(b.empty() ? 0 : rng() % (b.size() + 1)), uint8_t(rng()));
            break;
        case 2:
            if (!b.empty())
                b.erase(b.begin() + std::ptrdiff_t(rng() % b.size()));
            break;
        case 3: // repeat a slice: deep nesting, long runs
            if (!b.empty()) {
                const size_t at = rng() % b.size();
                const size_t len = std::min<size_t>(1 + rng() % 16, b.size() - at);
                const Bytes slice(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + len));
                for (int r = int(rng() % 8); r >= 0; --r)
                    b.insert(b.begin() + std::ptrdiff_t(at), slice.begin(), slice.end());
            }
            break;
        default: // splice another input's tail
            if (!corpus.empty()) {
                const Bytes& other = corpus[rng() % corpus.size()];
                const size_t cut = b.empty() ? 0 : rng() % b.size();
                const size_t from = other.empty() ? 0 : rng() % other.size();
                b.resize(cut);
                b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
            }
            break;
        case 5: { // a dictionary word put in
            const Bytes& word = dictionary[rng() % dictionary.size()];
            b.insert(b.begin() + std::ptrdiff_t(b.empty() ? 0 : rng() % (b.size() + 1)), word.begin(), word.end());
            break;
        }
        case 6: { // a dictionary word written over what is there
            const Bytes& word = dictionary[rng() % dictionary.size()];
            const size_t at = b.empty() ? 0 : rng() % b.size();
            b.resize(std::max(b.size(), at + word.size()));
            std::copy(word.begin(), word.end(), b.begin() + std::ptrdiff_t(at));
            break;
        }
        }
    }
    if (b.size() > (1u << 20))
        b.resize(1u << 20);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    double seconds = 0;
    std::vector<Bytes> corpus;
    std::vector<Bytes> dictionary;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) {
            seconds = std::atof(argv[i] + 16);
            continue;
        }
        if (std::strncmp(argv[i], "-dict=", 6) == 0) {
            dictionary = readDictionary(argv[i] + 6);
            continue;
        }
        if (argv[i][0] == '-')
            continue; // other libFuzzer flags mean nothing here
        const std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
                if (entry.is_regular_file())
                    corpus.push_back(readBytes(entry.path()));
            }
        } else if (std::filesystem::is_regular_file(path, ec)) {
            corpus.push_back(readBytes(path));
        }
    }
    for (const Bytes& input : corpus)
        runOne(input);
    std::mt19937_64 rng(std::random_device{}());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = long(corpus.size());
    while (std::chrono::steady_clock::now() < end) {
        runOne(mutate(corpus, dictionary, rng));
        ++runs;
    }
    std::remove("fuzz-current-input");
    std::printf("Done %ld runs in %.0f second(s)\n", runs, seconds);
    return 0;
}
