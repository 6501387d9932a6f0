// h4hooks: the program's routines and variables that the library reaches.
#include "datafile/h4hooks.h"

// Holds the program's registered pointers and reads through them at each call, so the variables
// behind them must outlive the registration.
static h4mouse_hooks h3mouse = {nullptr, nullptr, nullptr, nullptr, nullptr};
static int16_t *h3state_copy = nullptr;

void h4set_mouse_hooks(const h4mouse_hooks &hooks) { h3mouse = hooks; }

// Needs both the routine and a non-zero flag, so h4mouse_poll never calls through null.
bool h4mouse_present(void) {
    return h3mouse.poll != nullptr && h3mouse.present != nullptr && *h3mouse.present != 0;
}

int16_t h4mouse_poll(void) { return h4mouse_present() ? h3mouse.poll() : 0; }
int16_t h4mouse_left(void) { return h3mouse.left ? *h3mouse.left : 0; }
int16_t h4mouse_y(void) { return h3mouse.y ? *h3mouse.y : 0; }

void h4set_menu_state_copy(int16_t *copy) { h3state_copy = copy; }
int16_t *h4menu_state_copy(void) { return h3state_copy; }
