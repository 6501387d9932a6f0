// Fuzz target of the key-script parser of the script screen: any text
// becomes the key script, and when it parses, a small program reads keys
// and polls the mouse until the script is used up.  A refused script must
// name its bad line; an accepted one must be used up in a bounded number of
// polls without ending the run.  The text and picture commands write into
// the scratch folder only: scripts that name a path elsewhere are skipped.
//
//   s3_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/s3_corpus"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// True when a text or picture command names a file outside the working
// folder (any '/' in the line) - the target never writes there.
bool WritesElsewhere(const std::string &script) {
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string::npos) end = script.size();
        const std::string line = script.substr(at, end - at);
        at = end + 1;
        const std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos) continue;
        std::string word;
        for (std::size_t i = p; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i)
            word += static_cast<char>(line[i] >= 'A' && line[i] <= 'Z' ? line[i] + 32 : line[i]);
        if ((word == "text" || word == "picture") && line.find('/') != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("s3_fuzz", nullptr);
    pc_start();
    if (pc_screen() != PC_SCREEN_SCRIPT) std::abort();
    uint16_t buttons = 0;
    (void)pc_mouse_reset(&buttons);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    const std::string script(reinterpret_cast<const char *>(data), size);
    if (WritesElsewhere(script)) return 0;
    pc_key_clear();
    std::string why;
    const int bad = pc_script_use(script, &why);
    if (bad != 0) {
        if (bad < 0 || why.empty() || !pc_script_ended()) std::abort();
        return 0;
    }
    // The program: every waiting key read, the mouse polled, until the
    // script has nothing left to give.  Each event needs at most two polls.
    int16_t x = 0, y = 0;
    for (size_t polls = 0; !pc_script_ended(); ++polls) {
        if (polls > 4 * size + 16) std::abort();   // the script never ends
        if (pc_key_waiting()) (void)pc_getch();
        (void)pc_mouse_status(&x, &y);
    }
    while (pc_key_waiting()) (void)pc_getch();   // the last keys, and the last commands
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(fuzz::Dir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
