// Text-file throughput of the PC layer: a DOS text file (CR LF lines) read
// and written a byte at a time (pc_text_getc / pc_text_putc) and in runs
// (pc_text_read / pc_text_write), against a plain binary copy with
// pc_read / pc_write of the same bytes.
// Usage: bench_textfile [megabytes]   (default 100; files in /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pcfile.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

pc_textfile in_file, out_file;

}  // namespace

int main(int argc, char **argv) {
    const long mb = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
    const std::string src = "/tmp/bench_textfile.in", dst = "/tmp/bench_textfile.out";
    {
        const int h = pc_create(src.c_str());
        if (h < 0) return 1;
        std::string block;
        for (int i = 0; block.size() < 1 << 20; ++i)
            block += "CHLORINE\tFLOYD\t120 WEST OAK ST\t" + std::to_string(i) + "\r\n";
        for (long i = 0; i < mb; ++i) (void)pc_write(h, block.data(), uint32_t(block.size()));
        (void)pc_close(h);
    }
    std::vector<uint8_t> buf(65536);
    auto t0 = std::chrono::steady_clock::now();
    {
        const int a = pc_open(src.c_str(), PC_READ), b = pc_create(dst.c_str());
        for (int32_t n; (n = pc_read(a, buf.data(), uint32_t(buf.size()))) > 0;)
            (void)pc_write(b, buf.data(), uint32_t(n));
        (void)pc_close(a);
        (void)pc_close(b);
    }
    const double binary = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    if (pc_text_open(&in_file, src.c_str(), false) || pc_text_open(&out_file, dst.c_str(), true)) return 1;
    for (int c; (c = pc_text_getc(&in_file)) >= 0;) (void)pc_text_putc(&out_file, c == '\t' ? '*' : c);
    (void)pc_text_close(&in_file);
    (void)pc_text_close(&out_file);
    const double bytes = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    if (pc_text_open(&in_file, src.c_str(), false) || pc_text_open(&out_file, dst.c_str(), true)) return 1;
    for (int32_t n; (n = pc_text_read(&in_file, buf.data(), uint32_t(buf.size()))) > 0;)
        (void)pc_text_write(&out_file, buf.data(), uint32_t(n));
    (void)pc_text_close(&in_file);
    (void)pc_text_close(&out_file);
    const double runs = seconds_since(t0);
    std::printf("%ld MB: binary copy %.3f s, text by byte %.3f s (%.1fx), text by run %.3f s (%.1fx)\n",
                mb, binary, bytes, bytes / binary, runs, runs / binary);
    (void)pc_delete(src.c_str());
    (void)pc_delete(dst.c_str());
    return 0;
}
