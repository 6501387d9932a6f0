// Shared set-up of the fuzz targets: a scratch folder of the process's own
// as the working folder (removed at exit), the script screen with no key
// script, files written whole, and a stocked key queue.
//
// The library's error report waits for one key.  Under the script screen a
// wait with nothing queued ends the run, so every target keeps the queue
// stocked before each call that may report (a full queue drops the surplus)
// and never waits for keys itself.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/pckey.h"

namespace fuzz {

inline std::filesystem::path &Dir() {
    static std::filesystem::path dir;
    return dir;
}

inline void RemoveDir() {
    std::error_code ec;
    std::filesystem::current_path(Dir().parent_path(), ec);
    std::filesystem::remove_all(Dir(), ec);
}

// The script screen without a script, a scratch folder named after the
// target and the process, made the working folder.  exit_hook runs first
// at exit (closing files before the folder goes).
inline void Setup(const char *target, void (*exit_hook)()) {
    setenv("PCL_SCREEN", "script", 1);
    unsetenv("PCL_SCRIPT");
    unsetenv("PCL_TEXT_AT_EXIT");
    Dir() = std::filesystem::temp_directory_path() /
            (std::string(target) + "." + std::to_string(getpid()));
    std::filesystem::create_directories(Dir());
    std::filesystem::current_path(Dir());
    std::atexit(RemoveDir);
    if (exit_hook) std::atexit(exit_hook);   // runs before RemoveDir
}

inline void WriteFile(const char *name, const uint8_t *data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

inline std::string ReadFile(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True when the file holds exactly these bytes.
inline bool Unchanged(const char *name, const uint8_t *data, size_t size) {
    return ReadFile(name) == std::string(reinterpret_cast<const char *>(data), size);
}

// Copies a file of the sample (path from the source folder) into the
// scratch folder; aborts when it is missing, since the target is then
// meaningless.
inline void CopySample(const char *from, const char *to) {
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(HAZ_SOURCE_DIR) / from, to,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) std::abort();
}

// Enter keys up to twelve in the queue: enough for the reports of one call.
constexpr int STOCK = 12;
inline void StockKeys() {
    while (pc_key_count() < STOCK) pc_key_push(0x1C0D);
}

// True when a report took a key since the last StockKeys.
inline bool Reported() { return pc_key_count() < STOCK; }

}  // namespace fuzz
