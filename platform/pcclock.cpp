// pcclock: DOS date and time, the BIOS tick count and delays.
//
// The real clock is local time.  The virtual clock (the script screen's)
// counts timer-chip cycles at 1193180 per second from a fixed moment,
// Thursday 1995-06-15 10:00:00, so that a BIOS tick is exactly 65536 cycles
// and the script's tick commands move it by whole ticks.  It moves only with
// pc_delay, tick commands and waits for input; runs are repeatable.
#include "platform/pcclock.h"

#include <cerrno>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"

namespace {

constexpr uint64_t K3HZ = 1193180;
constexpr uint64_t K3TICK = 65536;
// The virtual start: 1995-06-15 (a Thursday), 10:00:00.
constexpr int K3YEAR = 1995, K3MONTH = 6, K3DAY = 15, K3WEEKDAY = 4;
constexpr uint64_t K3START = 10ull * 3600 * K3HZ;   // cycles since midnight

int virtual_state = -1;   // -1 not decided yet, 0 real, 1 virtual
uint64_t cycles = 0;      // virtual cycles since the start moment

bool K3VIRTUAL() {
    if (virtual_state < 0) {
        const char *s = std::getenv("PCL_SCREEN");
        virtual_state = (s && std::strcmp(s, "script") == 0) ? 1 : 0;
    }
    return virtual_state == 1;
}

bool K3LEAP(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int K3DAYS_IN(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && K3LEAP(y) ? 29 : days[m - 1];
}

struct K3MOMENT {
    int year, month, day, weekday, hour, minute, second, hundredths;
    uint64_t cycles_today;   // for the tick count
};

void K3NOW(K3MOMENT *m) {
    if (K3VIRTUAL()) {
        const uint64_t total = K3START + cycles;
        const uint64_t per_day = 86400ull * K3HZ;
        uint64_t days = total / per_day;
        m->cycles_today = total % per_day;
        int y = K3YEAR, mo = K3MONTH, d = K3DAY;
        m->weekday = int((K3WEEKDAY + days) % 7);
        while (days-- > 0) {
            if (++d > K3DAYS_IN(y, mo)) {
                d = 1;
                if (++mo > 12) { mo = 1; ++y; }
            }
        }
        m->year = y; m->month = mo; m->day = d;
        const uint64_t cs = m->cycles_today * 100 / K3HZ;   // hundredths today
        m->hour = int(cs / 360000);
        m->minute = int(cs / 6000 % 60);
        m->second = int(cs / 100 % 60);
        m->hundredths = int(cs % 100);
        return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    const time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    m->year = tm.tm_year + 1900; m->month = tm.tm_mon + 1; m->day = tm.tm_mday;
    m->weekday = tm.tm_wday;
    m->hour = tm.tm_hour; m->minute = tm.tm_min; m->second = tm.tm_sec;
    m->hundredths = int(ts.tv_nsec / 10000000);
    const uint64_t ns_today = (uint64_t(tm.tm_hour) * 3600 + uint64_t(tm.tm_min) * 60 +
                               uint64_t(tm.tm_sec)) * 1000000000ull + uint64_t(ts.tv_nsec);
    // cycles = ns * 1193180 / 1e9, kept exact in 64 bits: ns_today < 8.64e13.
    m->cycles_today = ns_today / 1000 * K3HZ / 1000000;
}

}  // namespace

void pc_getdate(pc_date *d) {
    K3MOMENT m;
    K3NOW(&m);
    d->year = int16_t(m.year);
    d->month = uint8_t(m.month);
    d->day = uint8_t(m.day);
    d->weekday = uint8_t(m.weekday);
}

void pc_gettime(pc_time *t) {
    K3MOMENT m;
    K3NOW(&m);
    t->hour = uint8_t(m.hour);
    t->minute = uint8_t(m.minute);
    t->second = uint8_t(m.second);
    t->hundredths = uint8_t(m.hundredths);
}

uint32_t pc_ticks(void) {
    K3MOMENT m;
    K3NOW(&m);
    return uint32_t(m.cycles_today / K3TICK);
}

void pc_delay(uint32_t milliseconds) {
    if (K3VIRTUAL()) {
        cycles += uint64_t(milliseconds) * K3HZ / 1000;
        // A real millisecond too, so that a loop waiting for another program
        // (a lock retried once a second) does not spin on the processor.
        if (milliseconds > 0) {
            struct timespec ts = {0, 1000000L};
            nanosleep(&ts, nullptr);
        }
        return;
    }
    if (pc_screen_now() != PC_SCREEN_NONE) {
        // The screen goes on presenting and taking input while the program waits.
        const uint64_t end = pc_monotonic_ms() + milliseconds;
        for (uint64_t now = pc_monotonic_ms(); now < end; now = pc_monotonic_ms()) {
            const uint64_t left = end - now;
            pc_wait_input(uint32_t(left < 50 ? left : 50));
            if (pc_monotonic_ms() == now) {   // the screen returned at once: sleep instead
                struct timespec ts = {0, 1000000L};
                nanosleep(&ts, nullptr);
            }
        }
        return;
    }
    struct timespec ts;
    ts.tv_sec = time_t(milliseconds / 1000);
    ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void pc_datetext(char out[25]) {
    static const char *const days = "SunMonTueWedThuFriSat";
    static const char *const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    K3MOMENT m;
    K3NOW(&m);
    std::memcpy(out, days + 3 * m.weekday, 3);
    out[3] = ' ';
    std::memcpy(out + 4, months + 3 * (m.month - 1), 3);
    out[7] = ' ';
    out[8] = m.day >= 10 ? char('0' + m.day / 10) : ' ';
    out[9] = char('0' + m.day % 10);
    out[10] = ' ';
    const int two[3] = {m.hour, m.minute, m.second};
    for (int i = 0; i < 3; ++i) {
        out[11 + 3 * i] = char('0' + two[i] / 10);
        out[12 + 3 * i] = char('0' + two[i] % 10);
        out[13 + 3 * i] = i < 2 ? ':' : ' ';
    }
    int y = m.year;
    for (int i = 3; i >= 0; --i) {
        out[20 + i] = char('0' + y % 10);
        y /= 10;
    }
    out[24] = 0;
}

bool pc_clock_is_virtual(void) { return K3VIRTUAL(); }

void pc_clock_set_virtual(bool on) {
    virtual_state = on ? 1 : 0;
    cycles = 0;
}

void pc_clock_advance_ticks(uint32_t ticks) {
    if (K3VIRTUAL()) cycles += uint64_t(ticks) * K3TICK;
}

uint64_t pc_monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// For the screens: move the virtual clock by milliseconds (a wait for input).
void pc_clock_advance_ms(uint32_t milliseconds) {
    if (K3VIRTUAL()) cycles += uint64_t(milliseconds) * K3HZ / 1000;
}
