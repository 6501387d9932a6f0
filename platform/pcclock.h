// pcclock: DOS date and time, the BIOS tick count and delays.
//
// Every clock read of the system goes through here.  Under the script screen
// the clock is virtual: it starts at a fixed moment and moves only with
// pc_delay, with the script's tick commands and with waits for input, so runs
// are repeatable and nothing waits for real time.
#pragma once

#include <cstdint>

struct pc_date {
    int16_t year;     // 1980..2099 under DOS; any year here
    uint8_t month;    // 1..12
    uint8_t day;      // 1..31
    uint8_t weekday;  // 0 = Sunday
};
struct pc_time {
    uint8_t hour, minute, second, hundredths;
};

void pc_getdate(pc_date *d);   // DOS function 2Ah, local time
void pc_gettime(pc_time *t);   // DOS function 2Ch, local time
// BIOS tick count: ticks since local midnight at 1193180/65536 per second.
uint32_t pc_ticks(void);
void pc_delay(uint32_t milliseconds);
// The 24-character date text "Thu Jan  1 00:00:00 1970" of the present
// moment, in English whatever the locale, NUL-terminated (25 bytes).
void pc_datetext(char out[25]);

// For the screens: true while the clock is virtual, and a way to move it.
bool pc_clock_is_virtual(void);
void pc_clock_set_virtual(bool on);
void pc_clock_advance_ticks(uint32_t ticks);
// Moves the virtual clock by milliseconds (a wait for input); nothing when real.
void pc_clock_advance_ms(uint32_t milliseconds);
