// Graphics benchmark: lines per second into 640 x 480 planar memory (random
// lines, solid and patterned, copy and XOR), fills per second, and the time
// to present a full frame in the window (skipped where there is no display).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/pcadapter.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen_impl.h"

namespace {
// Measures drawing calls against the graphics memory first, then the cost of showing or converting
// a finished frame. Each stage reads the steady clock before its loop and divides the loop count
// by the elapsed seconds. Line style, write mode, colour and fill style are global to the graphics
// library, so a stage inherits what the previous one left and must set what it depends on.
// initgraph has to succeed before any drawing, and closegraph comes last.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void lines(const char *name, int style, int mode) {
    // The fixed seed restarts in each call, so the four runs draw the same sequence of colours and
    // end points and differ only in style and mode.
    std::mt19937 rng(42);
    // The 4444h pattern takes effect only with USERBIT_LINE; the other styles ignore it.
    setlinestyle(style, 0x4444, NORM_WIDTH);
    setwritemode(mode);
    const int n = 200000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        setcolor(int(rng() & 15));
        line(int32_t(rng() % 640), int32_t(rng() % 480), int32_t(rng() % 640), int32_t(rng() % 480));
    }
    const double s = seconds_since(t0);
    std::printf("lines %-18s %10.0f lines/s\n", name, n / s);
}
}  // namespace

int main() {
    // The final 0 keeps a value already set in the environment.
    setenv("PCL_SCREEN", "script", 0);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) {
        std::printf("graphics did not start\n");
        return 1;
    }
    lines("solid copy", SOLID_LINE, COPY_PUT);
    lines("solid xor", SOLID_LINE, XOR_PUT);
    lines("dashed copy", DASHED_LINE, COPY_PUT);
    lines("user 4444h xor", USERBIT_LINE, XOR_PUT);
    // The last lines() call left XOR mode and a user pattern, which would otherwise carry over
    // into the outlines below.
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    {
        std::mt19937 rng(7);
        const int n = 20000;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            // Patterns 1 to 11 leave out the empty fill (0) and the user fill (12).
            setfillstyle(1 + int(rng() % 11), int(rng() & 15));
            // x is at most 539 and y at most 379, so the far corner reaches 639,479 at most and
            // nothing is clipped.
            const int32_t x = int32_t(rng() % 540), y = int32_t(rng() % 380);
            bar(x, y, x + 100, y + 100);
        }
        std::printf("bar 101 x 101          %10.0f fills/s\n", n / seconds_since(t0));
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            setfillstyle(SOLID_FILL, int(rng() & 15));
            const int32_t x = int32_t(rng() % 540), y = int32_t(rng() % 380);
            const int32_t poly[] = {x, y, x + 100, y + 20, x + 80, y + 100, x + 5, y + 70};
            fillpoly(4, poly);
        }
        std::printf("fillpoly ~100 x 100    %10.0f fills/s\n", n / seconds_since(t1));
        const auto t2 = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; ++i) {
            cleardevice();
            setcolor(15);
            rectangle(100, 100, 300, 250);
            // Colours 1 to 8 never equal the border colour 15, at which the fill stops. The
            // outline spans 100 to 300 by 100 to 250, leaving 199 x 149 pixels inside; clearing
            // and redrawing it are part of the timed pass.
            setfillstyle(SOLID_FILL, int(1 + (i & 7)));
            floodfill(200, 200, 15);
        }
        std::printf("floodfill 199 x 149    %10.0f fills/s\n", 2000 / seconds_since(t2));
        // A small region on the full screen: the cost follows the region.
        cleardevice();
        setcolor(15);
        rectangle(300, 300, 305, 305);
        const auto t3 = std::chrono::steady_clock::now();
        // The outline is drawn once and survives, as no fill uses its colour; each pass repaints
        // the 4 x 4 pixels 301 to 304 in another colour.
        for (int i = 0; i < 20000; ++i) {
            setfillstyle(SOLID_FILL, int(1 + (i & 7)));
            floodfill(302, 302, 15);
        }
        std::printf("floodfill 4 x 4        %10.0f fills/s\n", 20000 / seconds_since(t3));
    }
    const pc_screen_driver *w = pc_window_screen();
    const char *display = std::getenv("DISPLAY");
    // open() is tried last, only when a window driver exists and DISPLAY is not empty.
    if (w && display && *display && w->open()) {
        w->present();
        const int n = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            // One pixel is written before each present, so that the loop includes a small drawing
            // change per frame.
            putpixel(i, i, i & 15);
            w->present();
        }
        std::printf("window present 640x480 %10.3f ms/frame\n", 1000.0 * seconds_since(t0) / n);
        w->close();
    } else {
        std::printf("window present         skipped (no display)\n");
    }
    pc_frame f;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) pc_render_frame(&f, true, true);
    std::printf("render frame to RGB    %10.3f ms/frame\n", 1000.0 * seconds_since(t0) / 200);
    closegraph();
    return 0;
}
