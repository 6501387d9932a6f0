// Pictures of the screen: PNG files of text and graphics modes decode to the
// presented frame, and console cells in graphics modes are opaque.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/pcadapter.h"
#include "platform/pcfont.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"
#include "tests/common/png_read.h"

namespace {

// Names carry the process id: suites of several builds may run at once.
std::string temp_path(const char *name) {
    return std::string(::testing::TempDir()) + "/" + std::to_string(getpid()) + "-" + name;
}

TEST(Picture, GraphicsModePicture) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    // Sixteen bars of 40 columns cover all 640 columns. Both corners belong to a bar, hence the
    // 39: colour 3 fills x 120 to 159.
    for (int c = 0; c < 16; ++c) {
        setfillstyle(SOLID_FILL, c);
        bar(c * 40, 0, c * 40 + 39, 479);
    }
    const std::string path = temp_path("graphics.png");
    ASSERT_EQ(pc_save_picture(path.c_str()), 0);
    int32_t w, h;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(path, &w, &h, rgb));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // One sample per bar, on row 300 and five pixels in from the bar's left edge. Colour 3 is read
    // at x 125, which is index 192125 in the row-by-row pixel array.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(rgb[std::size_t(300 * 640 + c * 40 + 5)], pc_palette16[c]) << c;
    std::remove(path.c_str());
    closegraph();
}

TEST(Picture, TextModePictureUsesTheSixteenDotFace) {
    pc_start();
    pc_adapter_mode_changed(PC_MODE_TEXT80);
    uint8_t *text = pc_text_memory();
    // Text memory holds two bytes a cell, character then attribute, and 80 by 25 cells make 2000.
    // Grey on black blanks give the pixels around the test cell a known value of 0.
    for (int i = 0; i < 2000; ++i) {
        text[2 * i] = ' ';
        text[2 * i + 1] = 0x07;
    }
    // Row 3, column 5 is cell 245, so its character is byte 490 and its attribute byte 491. 0xDB
    // is the solid block, which paints the whole cell in the foreground colour.
    text[2 * (3 * 80 + 5)] = 0xDB;
    text[2 * (3 * 80 + 5) + 1] = 0x1E;   // yellow on blue
    pc_video_set_cursor(30, 0);           // hidden cursor
    const std::string path = temp_path("text.png");
    ASSERT_EQ(pc_save_picture(path.c_str()), 0);
    int32_t w, h;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(path, &w, &h, rgb));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    // With 16 scan lines a row and 8 pixels a column, row 3 covers y 48 to 63 and column 5 covers
    // x 40 to 47. The low half of attribute 0x1E picks colour 14, the expected yellow.
    for (int y = 48; y < 64; ++y)
        for (int x = 40; x < 48; ++x) ASSERT_EQ(rgb[std::size_t(y * 640 + x)], 0xFFFF55u) << x << "," << y;
    EXPECT_EQ(rgb[std::size_t(47 * 640 + 40)], 0u);
    std::remove(path.c_str());
    // A file that cannot be created is reported as -1.
    EXPECT_EQ(pc_save_picture("/nonexistent-dir/x.png"), -1);
}

TEST(Picture, ConsoleCellsInGraphicsAreOpaque) {
    // Expected cell height for each adapter setting: 16 lines with the variable unset, 14 with
    // "ega".
    struct { const char *adapter; int h; } rows[] = {{nullptr, 16}, {"ega", 14}};
    for (const auto &r : rows) {
        if (r.adapter) setenv("PCL_ADAPTER", r.adapter, 1);
        else unsetenv("PCL_ADAPTER");
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        // The red ground makes opacity visible: pixels that the glyph leaves off must turn to 0,
        // where a transparent cell would keep 4.
        setfillstyle(SOLID_FILL, 4);
        bar(0, 0, 639, getmaxy());
        pc_graphics_cell(2, 3, 'A', 14);
        const uint8_t *font = pc_font_bitmap(r.h);
        ASSERT_NE(font, nullptr);
        for (int gy = 0; gy < r.h; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                // The font stores r.h bytes a character, one per scan line, with the leftmost
                // pixel in the top bit. For height 16, 'A' (65) starts at byte 1040. Cell row 2,
                // column 3 puts that first pixel at x 24, y 32.
                const bool on = font['A' * r.h + gy] & (0x80 >> gx);
                ASSERT_EQ(getpixel(24 + gx, 2 * r.h + gy), on ? 14u : 0u) << gx << "," << gy;
            }
        EXPECT_EQ(getpixel(23, 2 * r.h), 4u) << "nothing outside the cell";
        EXPECT_EQ(getpixel(24, 3 * r.h), 4u);
        closegraph();
    }
    // The environment belongs to the whole process, so "ega" must not carry over into the tests
    // that follow.
    unsetenv("PCL_ADAPTER");
}

// A scene that uses every drawing call of the interface.
void draw_every_call() {
    setcolor(15);
    rectangle(0, 0, 639, 479);
    // From here on coordinates count from (20, 20) and drawing is clipped to the viewport, so the
    // first fill bar at x 170 lands at screen x 190.
    setviewport(20, 20, 619, 459, 1);
    const int styles[] = {SOLID_LINE, DOTTED_LINE, CENTER_LINE, DASHED_LINE, USERBIT_LINE};
    for (int i = 0; i < 5; ++i) {
        setlinestyle(styles[i], 0x4444, i % 2 ? THICK_WIDTH : NORM_WIDTH);
        setcolor(1 + i);
        line(0, 10 + 8 * i, 200, 30 + 8 * i);
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    // In this mode lines are combined with what is already there, so the order of the calls
    // affects the result. The path runs from (300, 10) to (400, 60) and then, by the relative
    // step, to (350, 90).
    setwritemode(XOR_PUT);
    setcolor(14);
    moveto(300, 10);
    lineto(400, 60);
    linerel(-50, 30);
    rectangle(280, 5, 420, 100);
    const int32_t zig[] = {430, 10, 470, 90, 510, 10, 550, 90};
    drawpoly(4, zig);
    setwritemode(COPY_PUT);
    const int32_t poly[] = {10, 120, 150, 140, 120, 220, 30, 200};
    for (int f = 0; f < 12; ++f) {
        setfillstyle(f, 1 + f % 15);
        bar(170 + 35 * f, 120, 200 + 35 * f, 150);
    }
    setfillstyle(XHATCH_FILL, 10);
    setcolor(12);
    fillpoly(4, poly);
    setcolor(11);
    circle(250, 260, 60);
    arc(400, 260, 30, 200, 50);
    ellipse(520, 260, 0, 360, 70, 30);
    setcolor(13);
    rectangle(200, 330, 300, 380);
    setfillstyle(SOLID_FILL, 5);
    // The last argument names the border colour and must match the rectangle drawn in 13, or the
    // fill would not stop at its outline.
    floodfill(250, 355, 13);
    // The dots scatter by a fixed rule, so each run draws the same ones: i = 7 gives 49 % 30 = 19,
    // a dot at (327, 359) in colour 7.
    for (int i = 0; i < 40; ++i) putpixel(320 + i, 340 + (i * i) % 30, i % 16);
    std::vector<uint8_t> image(imagesize(200, 330, 300, 380));
    getimage(200, 330, 300, 380, image.data());
    putimage(420, 330, image.data(), COPY_PUT);
    // This copy overlaps the one before it in x 470 to 520 and y 340 to 380, where the two images
    // combine by XOR.
    putimage(470, 340, image.data(), XOR_PUT);
    setcolor(15);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(0, 400, "DEFAULT 8 X 8");
    setusercharsize(1, 1, 1, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    outtextxy(150, 400, "SMALL FONT 1:1");
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    outtextxy(330, 430, "Triplex");
    settextjustify(RIGHT_TEXT, CENTER_TEXT);
    settextstyle(SMALL_FONT, VERT_DIR, 4);
    outtextxy(600, 300, "VERTICAL");
    settextjustify(LEFT_TEXT, TOP_TEXT);
    settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 2);
    outtextxy(420, 400, "Sans");
    settextstyle(GOTHIC_FONT, HORIZ_DIR, 2);
    outtextxy(500, 400, "Gothic");
}

// The script screen's "picture" command saves exactly the picture that the
// drawing calls left in adapter memory, and a scripted click reaches the
// program in graphics units.
TEST(PictureChild, DISABLED_Run) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    draw_every_call();
    uint16_t buttons;
    pc_mouse_reset(&buttons);
    int16_t x = 0, y = 0;
    // Bit 0 is the left button. The loop ends with the script's click, and the position from that
    // same call is the one reported.
    while (!(pc_mouse_status(&x, &y) & 1)) {
    }
    FILE *f = std::fopen(std::getenv("PCL_TEST_RESULT"), "w");
    std::fprintf(f, "%d %d", x, y);
    std::fclose(f);
    (void)pc_key_read();
    // Graphics mode has to last through the key read above, because the script's picture line runs
    // when the program next asks for input after the click.
    closegraph();
}

TEST(Picture, ScriptScreenPictureOfEveryCall) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink does not terminate the string; the size passed to it leaves room for this zero.
    self[n] = 0;
    const std::string script = temp_path("every.script"), picture = temp_path("every.png"),
                      result = temp_path("every.txt");
    {
        FILE *f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "click left 123 45\npicture %s\nkey Enter\n", picture.c_str());
        std::fclose(f);
    }
    // The test program runs itself again with only the disabled child test selected. The time
    // limit turns a click or key that never arrives into a non-zero status instead of a hang.
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=script PCL_SCRIPT=" + script +
                            " PCL_TEST_RESULT=" + result + " timeout 60 '" + self +
                            "' --gtest_also_run_disabled_tests --gtest_filter=PictureChild.DISABLED_Run"
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE *f = std::fopen(result.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int x = 0, y = 0;
    ASSERT_EQ(std::fscanf(f, "%d %d", &x, &y), 2);
    std::fclose(f);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    int32_t w, h;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(picture, &w, &h, rgb));
    int driver = DETECT, mode = 0;
    // The same scene is drawn again in this process as the reference, so draw_every_call must give
    // the same pixels on every run.
    initgraph(&driver, &mode, "");
    draw_every_call();
    pc_frame frame;
    pc_render_frame(&frame, true, false);
    closegraph();
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    EXPECT_TRUE(rgb == frame.rgb) << "the picture is the adapter's frame";
    // Equality alone would also hold for two blank pictures, so each of the 16 palette colours
    // must occur at least once.
    int colours[16] = {};
    for (uint32_t c : rgb)
        for (int i = 0; i < 16; ++i) colours[i] += c == pc_palette16[i];
    for (int i = 0; i < 16; ++i) EXPECT_GT(colours[i], 0) << "colour " << i << " is drawn";
    std::remove(script.c_str());
    std::remove(picture.c_str());
    std::remove(result.c_str());
}

TEST(Picture, PointerIsDrawnOverThePictureOnly) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    uint16_t buttons;
    pc_mouse_reset(&buttons);
    pc_mouse_event(100, 100, 0);
    // The two frames differ only in pc_mouse_show being called between them. The sampled pixel
    // (101, 102) lies just inside the pointer placed at (100, 100).
    pc_frame hidden, shown;
    pc_render_frame(&hidden, true, true);
    pc_mouse_show();
    pc_render_frame(&shown, true, true);
    EXPECT_EQ(hidden.rgb[std::size_t(102 * 640 + 101)], 0u);
    EXPECT_EQ(shown.rgb[std::size_t(102 * 640 + 101)], 0xFFFFFFu);
    EXPECT_EQ(getpixel(101, 102), 0u) << "never in video memory";
    const std::string path = temp_path("pointer.png");
    // The pointer is still shown while the file is saved, so a black pixel there proves that the
    // picture leaves it out.
    ASSERT_EQ(pc_save_picture(path.c_str()), 0);
    int32_t w, h;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(path, &w, &h, rgb));
    EXPECT_EQ(rgb[std::size_t(102 * 640 + 101)], 0u) << "pictures show memory only";
    std::remove(path.c_str());
    pc_mouse_hide();
    closegraph();
}

}  // namespace
