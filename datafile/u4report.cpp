// u4report: the library's numbered error report and the out-of-memory stop.
//
// The report takes the whole text screen through the error window, names the
// error by number and by the text of error_table, adds the caller's detail
// lines, waits for one key and, for the memory errors 900, 920 and 950, ends
// the program.  It keeps no state between calls and changes the current
// window only while it runs.  In a program with graphics (hooks registered)
// it leaves graphics mode around the report and enters it again afterwards.
#include "datafile/u4report.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "datafile/d4file.h"
#include "datafile/w4window.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {

struct error_row {
    int16_t number;
    const char *text;
};

// Searched from the first row to the last; the first row with the number
// wins.  Rows 600-640 belong to memo files, which the library does not have.
constexpr error_row error_table[] = {
    {100, "Creating File"},
    {120, "Opening File"},
    {140, "Reading from File"},
    {160, "Writing to File"},
    {180, "Closing File"},
    {200, "File is not a Database:"},
    {240, "No Open Database"},
    {260, "Record Length is Too Large"},
    {280, "Changing Database Size"},
    {300, "Building Index File"},
    {310, "Closing Index File"},
    {320, "File is not an Index File"},
    {330, "Index File is Missing a Key"},
    {335, "Index File Record does not Exist"},
    {340, "Key is not Unique"},
    {350, "Key Evaluates to Logical Result"},
    {360, "Key Length or Type has Changed"},
    {370, "Key Length over 100 Characters"},
    {380, "Seek on Database with no Index File"},
    {400, "Locking a File"},
    {450, "Unlocking a File"},
    {500, "Database not Located while Evaluating Expression"},
    {510, "Executing Null Expression"},
    {520, "Expecting \",\" or \")\" while Evaluating Expression"},
    {530, "Expression is not Complete"},
    {515, "Illegal Date"},
    {540, "Overflow while Evaluating Expression"},
    {550, "Parameter or Operator has the Wrong Type"},
    {560, "Right Bracket Missing in Expression"},
    {570, "Unrecognized Function in Expression"},
    {575, "Unrecognized Operator in Expression"},
    {580, "Unrecognized Value in Expression"},
    {590, "Unterminated String in Expression"},
    {600, "Editing Memo File with Editor"},
    {620, "Memo File Name Inconsistency"},
    {640, "Memo File Entry is over 32767 Bytes"},
    {700, "Illegal Window Reference Number"},
    {840, "Relating Databases"},
    {820, "No Controlling Database"},
    {800, "Illegal Related Database"},
    {900, "Out of Memory"},
    {920, "Memory Allocation Error"},
    {950, "Overwritten Memory"},
};
static_assert(sizeof(error_table) / sizeof(error_table[0]) == 43);

// Detail lines a report shows at most (more would not fit on the screen).
constexpr int U3MAX_DETAILS = 25;

u4graphics_hooks u3hooks{};

bool U3IN_GRAPHICS() { return u3hooks.in_graphics != nullptr && u3hooks.in_graphics(); }

}  // namespace

const char *u4error_text(int16_t number) {
    for (const error_row &row : error_table)
        if (row.number == number) return row.text;
    return nullptr;
}

void u4set_graphics_hooks(const u4graphics_hooks &hooks) { u3hooks = hooks; }

int32_t u4report(int number, ...) {
    if (error_window < 0) {
        // Without the library set up there is no window to show the report
        // in; standard error reaches the console even when handle 0 is closed.
        static const char message[] = "\nError Number: 980, No Error Window";
        static_assert(sizeof(message) - 1 == 35);
        pc_write(2, message, sizeof(message) - 1);
        pc_exit(1);
    }

    const bool graphics = U3IN_GRAPHICS();
    if (graphics && u3hooks.leave != nullptr) u3hooks.leave();

    const char *details[U3MAX_DETAILS];
    int detail_count = 0;
    va_list args;
    va_start(args, number);
    for (const char *text = va_arg(args, const char *); text != nullptr;
         text = va_arg(args, const char *))
        if (detail_count < U3MAX_DETAILS) details[detail_count++] = text;
    va_end(args);
    const char *const error_text = u4error_text(number);

    const window_number previous = w4select(-1);
    w4show(error_window);
    w4erase(0);
    // The usual layout needs its last row (the key prompt) at
    // 2 + the text rows + 2; a window with fewer rows (a program's small
    // message window standing in for the error window) gets the report
    // packed from its first row, each line cut to the window's width and the
    // prompt on the last row, since rows beyond the height would wrap round
    // onto the report's own first lines.
    const int32_t height = w4height(-1);
    const int32_t text_rows = (error_text != nullptr ? 1 : 0) + detail_count;
    if (height > 4 + text_rows) {
        w4print(w4row() + 1, 10, "Error Number:");
        w4printlong(w4row(), w4column(), number, 7);
        w4goto(w4row() + 1, 10);
        if (error_text != nullptr) w4print(w4row() + 1, 10, error_text);
        for (int i = 0; i < detail_count; ++i) w4print(w4row() + 1, 10, details[i]);
        w4print(w4row() + 2, 10, "Press a key ...");
    } else {
        const int32_t room = std::max<int32_t>(w4width(-1) - 10, 0);
        const auto line = [room](int32_t row, const char *text) {
            w4printn(row, 10, text,
                     std::min<int32_t>(static_cast<int32_t>(std::strlen(text)), room));
        };
        const int32_t last = std::max<int32_t>(height - 1, 0);
        line(0, "Error Number:");
        w4printlong(0, std::min<int32_t>(23, 10 + room), number, 7);
        int32_t row = 1;
        if (error_text != nullptr && row < last) line(row++, error_text);
        for (int i = 0; i < detail_count && row < last; ++i) line(row++, details[i]);
        line(std::max(row, last), "Press a key ...");
    }
    w4caret(w4row(), w4column());
    const int32_t key = g4waitkey();
    w4caret(-1, -1);

    if (number == 900 || number == 920 || number == 950) w4exit(1);

    w4hide(error_window);
    w4select(previous);
    if (graphics && u3hooks.reenter != nullptr) u3hooks.reenter();
    return key;
}

void check_alloc(const void *p) {
    if (p != nullptr) return;
    if (u3hooks.restore_text != nullptr) u3hooks.restore_text();

    uint8_t mode = 0, columns = 80;
    pc_video_get_mode(&mode, &columns);
    pc_video_scroll(true, 0, 0, 0, 24, static_cast<uint8_t>(columns - 1), 7);
    pc_video_set_cursor(19, 9);
    static const char message[] =
        "Out of memory.  Program aborting.  Press any key to continue.";
    pc_console_write(message, sizeof(message) - 1);
    pc_getch();

    d4closefiles();
    pc_exit(0);
}
