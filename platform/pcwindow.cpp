// pcwindow: the window screen (SDL2).  Presents adapter memory of the
// current mode (pc_render_frame) scaled by whole numbers with crisp pixels,
// with text-mode blink and cursor, and the mouse pointer drawn over the
// picture; turns SDL's keyboard and mouse events into BIOS key words and
// mouse driver events.
//
// Keys follow a US keyboard and the PC's scan codes (set 1): a key word is
// scan code << 8 | character, extended keys with character 0 (F1 3B00h,
// Shift-F1 5400h, Ctrl-F1 5E00h, Alt-F1 6800h, Alt-X 2D00h, Ctrl-PgUp
// 8400h, Ctrl-A 1E01h).  The keypad gives digits while Num Lock is on in
// the BIOS shift flags (Shift inverts it) and cursor keys otherwise; Num
// Lock, Caps Lock and Insert toggle their flags as the BIOS does.
//
// Closing the window loses no data.  Under the default close rule the first
// close arrives as Esc, which every screen of the programs handles, and a
// second close ends the run through pc_exit, so the data files are closed
// as at any exit.  Under PC_CLOSE_FLAG (the map, whose ending writes its
// files) every close raises the close flag and only the first also arrives
// as Esc; the program ends itself, and a close during its ending does
// nothing.
#include <SDL.h>

#include <cstdlib>

#include "platform/pcadapter.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcscreen.h"

namespace {
SDL_Window *window;
SDL_Renderer *renderer;
SDL_Texture *texture;
int32_t tex_w, tex_h;
int closes;
unsigned buttons;
bool last_blink;
pc_frame frame;

bool W3BLINK() { return (SDL_GetTicks() / 267) % 2 == 0; }

struct W3KEY { SDL_Keycode sym; uint8_t scan; char plain, shifted; };
const W3KEY printable[] = {
    {SDLK_1, 0x02, '1', '!'}, {SDLK_2, 0x03, '2', '@'}, {SDLK_3, 0x04, '3', '#'},
    {SDLK_4, 0x05, '4', '$'}, {SDLK_5, 0x06, '5', '%'}, {SDLK_6, 0x07, '6', '^'},
    {SDLK_7, 0x08, '7', '&'}, {SDLK_8, 0x09, '8', '*'}, {SDLK_9, 0x0A, '9', '('},
    {SDLK_0, 0x0B, '0', ')'}, {SDLK_MINUS, 0x0C, '-', '_'}, {SDLK_EQUALS, 0x0D, '=', '+'},
    {SDLK_q, 0x10, 'q', 'Q'}, {SDLK_w, 0x11, 'w', 'W'}, {SDLK_e, 0x12, 'e', 'E'},
    {SDLK_r, 0x13, 'r', 'R'}, {SDLK_t, 0x14, 't', 'T'}, {SDLK_y, 0x15, 'y', 'Y'},
    {SDLK_u, 0x16, 'u', 'U'}, {SDLK_i, 0x17, 'i', 'I'}, {SDLK_o, 0x18, 'o', 'O'},
    {SDLK_p, 0x19, 'p', 'P'}, {SDLK_LEFTBRACKET, 0x1A, '[', '{'},
    {SDLK_RIGHTBRACKET, 0x1B, ']', '}'}, {SDLK_a, 0x1E, 'a', 'A'}, {SDLK_s, 0x1F, 's', 'S'},
    {SDLK_d, 0x20, 'd', 'D'}, {SDLK_f, 0x21, 'f', 'F'}, {SDLK_g, 0x22, 'g', 'G'},
    {SDLK_h, 0x23, 'h', 'H'}, {SDLK_j, 0x24, 'j', 'J'}, {SDLK_k, 0x25, 'k', 'K'},
    {SDLK_l, 0x26, 'l', 'L'}, {SDLK_SEMICOLON, 0x27, ';', ':'}, {SDLK_QUOTE, 0x28, '\'', '"'},
    {SDLK_BACKQUOTE, 0x29, '`', '~'}, {SDLK_BACKSLASH, 0x2B, '\\', '|'},
    {SDLK_z, 0x2C, 'z', 'Z'}, {SDLK_x, 0x2D, 'x', 'X'}, {SDLK_c, 0x2E, 'c', 'C'},
    {SDLK_v, 0x2F, 'v', 'V'}, {SDLK_b, 0x30, 'b', 'B'}, {SDLK_n, 0x31, 'n', 'N'},
    {SDLK_m, 0x32, 'm', 'M'}, {SDLK_COMMA, 0x33, ',', '<'}, {SDLK_PERIOD, 0x34, '.', '>'},
    {SDLK_SLASH, 0x35, '/', '?'}, {SDLK_SPACE, 0x39, ' ', ' '},
};

// Cursor keys: scan code, and the extended codes with Ctrl and with Alt.
struct W3CURSOR { SDL_Keycode sym, keypad; uint8_t scan, ctrl, alt; char digit; };
const W3CURSOR cursor_keys[] = {
    {SDLK_HOME, SDLK_KP_7, 0x47, 0x77, 0x97, '7'}, {SDLK_UP, SDLK_KP_8, 0x48, 0x8D, 0x98, '8'},
    {SDLK_PAGEUP, SDLK_KP_9, 0x49, 0x84, 0x99, '9'}, {SDLK_LEFT, SDLK_KP_4, 0x4B, 0x73, 0x9B, '4'},
    {SDLK_RIGHT, SDLK_KP_6, 0x4D, 0x74, 0x9D, '6'}, {SDLK_END, SDLK_KP_1, 0x4F, 0x75, 0x9F, '1'},
    {SDLK_DOWN, SDLK_KP_2, 0x50, 0x91, 0xA0, '2'}, {SDLK_PAGEDOWN, SDLK_KP_3, 0x51, 0x76, 0xA1, '3'},
    {SDLK_INSERT, SDLK_KP_0, 0x52, 0x92, 0xA2, '0'}, {SDLK_DELETE, SDLK_KP_PERIOD, 0x53, 0x93, 0xA3, '.'},
};

uint16_t W3WORD(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }

// The key word of a key press, or 0 for keys that give none.
uint16_t W3TRANSLATE(const SDL_Keysym &k) {
    uint8_t flags = pc_shift_flags();
    const SDL_Keymod m = SDL_Keymod(k.mod);
    const bool shift = m & KMOD_SHIFT, ctrl = m & KMOD_CTRL, alt = m & KMOD_ALT;
    flags = uint8_t(flags & ~(PC_SHIFT_LEFT | PC_SHIFT_RIGHT | PC_CTRL | PC_ALT));
    if (m & KMOD_LSHIFT) flags |= PC_SHIFT_LEFT;
    if (m & KMOD_RSHIFT) flags |= PC_SHIFT_RIGHT;
    if (ctrl) flags |= PC_CTRL;
    if (alt) flags |= PC_ALT;
    switch (k.sym) {
    case SDLK_NUMLOCKCLEAR: pc_set_shift_flags(flags ^ PC_NUM_LOCK); return 0;
    case SDLK_CAPSLOCK: pc_set_shift_flags(flags ^ PC_CAPS_LOCK); return 0;
    case SDLK_SCROLLLOCK: pc_set_shift_flags(flags ^ PC_SCROLL_LOCK); return 0;
    default: pc_set_shift_flags(flags); break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
        const int n = int(k.sym - SDLK_F1);
        const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return W3WORD(uint8_t(base + n), 0);
    }
    if (k.sym == SDLK_F11 || k.sym == SDLK_F12) {
        const int n = k.sym == SDLK_F12;
        const int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
        return W3WORD(uint8_t(base + n), 0);
    }
    for (const W3CURSOR &c : cursor_keys) {
        const bool pad = k.sym == c.keypad;
        if (k.sym != c.sym && !pad) continue;
        const bool num = (flags & PC_NUM_LOCK) != 0;
        if (pad && !alt && !ctrl && (num != shift)) return W3WORD(c.scan, uint8_t(c.digit));
        if (alt) return W3WORD(c.alt, 0);
        if (ctrl) return W3WORD(c.ctrl, 0);
        if (c.scan == 0x52 && !shift) pc_set_shift_flags(pc_shift_flags() ^ PC_INSERT);
        return W3WORD(c.scan, 0);
    }
    switch (k.sym) {
    case SDLK_ESCAPE: return alt ? W3WORD(0x01, 0) : W3WORD(0x01, 0x1B);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return alt ? W3WORD(0x1C, 0) : ctrl ? W3WORD(0x1C, 0x0A) : W3WORD(0x1C, 0x0D);
    case SDLK_BACKSPACE: return alt ? W3WORD(0x0E, 0) : ctrl ? W3WORD(0x0E, 0x7F) : W3WORD(0x0E, 0x08);
    case SDLK_TAB: return alt ? W3WORD(0xA5, 0) : ctrl ? W3WORD(0x94, 0) : shift ? W3WORD(0x0F, 0) : W3WORD(0x0F, 0x09);
    case SDLK_KP_DIVIDE: return W3WORD(0x35, '/');
    case SDLK_KP_MULTIPLY: return W3WORD(0x37, '*');
    case SDLK_KP_MINUS: return W3WORD(0x4A, '-');
    case SDLK_KP_PLUS: return W3WORD(0x4E, '+');
    case SDLK_KP_5: return (flags & PC_NUM_LOCK) != shift ? W3WORD(0x4C, '5') : 0;
    default: break;
    }
    for (const W3KEY &p : printable) {
        if (k.sym != p.sym) continue;
        const bool letter = p.plain >= 'a' && p.plain <= 'z';
        if (alt) {
            if (p.scan >= 0x02 && p.scan <= 0x0D) return W3WORD(uint8_t(0x76 + p.scan), 0);
            return W3WORD(p.scan, 0);
        }
        if (ctrl) {
            if (letter) return W3WORD(p.scan, uint8_t(p.plain - 'a' + 1));
            switch (p.plain) {
            case '[': return W3WORD(p.scan, 0x1B);
            case '\\': return W3WORD(p.scan, 0x1C);
            case ']': return W3WORD(p.scan, 0x1D);
            case '-': return W3WORD(p.scan, 0x1F);
            case '2': return W3WORD(0x03, 0);
            case '6': return W3WORD(p.scan, 0x1E);
            case ' ': return W3WORD(p.scan, ' ');
            default: return 0;
            }
        }
        bool up = shift;
        if (letter && (flags & PC_CAPS_LOCK)) up = !up;
        return W3WORD(p.scan, uint8_t(up ? p.shifted : p.plain));
    }
    return 0;
}

// Window pixels to picture pixels: the picture is centred and scaled by the
// largest whole number that fits.
void W3GEOMETRY(int *scale, int *ox, int *oy) {
    int w, h;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    int s = std::min(w / std::max(tex_w, 1), h / std::max(tex_h, 1));
    if (s < 1) s = 1;
    *scale = s;
    *ox = (w - tex_w * s) / 2;
    *oy = (h - tex_h * s) / 2;
}

void W3MOUSE(int wx, int wy) {
    int s, ox, oy;
    W3GEOMETRY(&s, &ox, &oy);
    int32_t x = (wx - ox) / s, y = (wy - oy) / s;
    if (tex_h == 400) y /= 2;   // text mode: 640 x 200 units
    pc_mouse_event(x, y, buttons);
}

// The BIOS lock flags follow the host keyboard's Num Lock and Caps Lock:
// at start and whenever the window gains the focus (the locks may have
// changed while another window had it).  In between the lock keys toggle
// the flags as the BIOS does.
void W3SYNC_LOCKS() {
    const SDL_Keymod m = SDL_GetModState();
    uint8_t flags = uint8_t(pc_shift_flags() & ~(PC_NUM_LOCK | PC_CAPS_LOCK));
    if (m & KMOD_NUM) flags |= PC_NUM_LOCK;
    if (m & KMOD_CAPS) flags |= PC_CAPS_LOCK;
    pc_set_shift_flags(flags);
}

bool W3OPEN() {
    const char *d = std::getenv("DISPLAY"), *wl = std::getenv("WAYLAND_DISPLAY");
    if (!(d && *d) && !(wl && *wl)) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    int scale = 2;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && (bounds.w < 1280 || bounds.h < 960)) scale = 1;
    const char *title = std::getenv("PCL_TITLE");
    window = SDL_CreateWindow(title && *title ? title : "PC", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                              SDL_WINDOW_RESIZABLE);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    closes = 0;
    buttons = 0;
    SDL_PumpEvents();
    W3SYNC_LOCKS();
    return true;
}

void W3CLOSE() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void W3PRESENT() {
    if (!renderer) return;
    last_blink = W3BLINK();
    pc_render_frame(&frame, last_blink, true);
    if (!texture || frame.width != tex_w || frame.height != tex_h) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    frame.width, frame.height);
        tex_w = frame.width;
        tex_h = frame.height;
    }
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), int(frame.width * 4));
    int s, ox, oy;
    W3GEOMETRY(&s, &ox, &oy);
    const SDL_Rect dst{ox, oy, tex_w * s, tex_h * s};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
    int32_t mx, my;
    if (pc_mouse_take_warp(&mx, &my)) {
        if (tex_h == 400) my *= 2;
        SDL_WarpMouseInWindow(window, ox + mx * s + s / 2, oy + my * s + s / 2);
    }
}

// True when the event put a key word into the keyboard queue.
bool W3EVENT(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        const uint16_t w = W3TRANSLATE(e.key.keysym);
        if (!w) return false;
        pc_key_push(w);
        return true;
    }
    case SDL_KEYUP: {
        SDL_Keysym k = e.key.keysym;
        uint8_t flags = uint8_t(pc_shift_flags() & ~(PC_SHIFT_LEFT | PC_SHIFT_RIGHT | PC_CTRL | PC_ALT));
        if (k.mod & KMOD_LSHIFT) flags |= PC_SHIFT_LEFT;
        if (k.mod & KMOD_RSHIFT) flags |= PC_SHIFT_RIGHT;
        if (k.mod & KMOD_CTRL) flags |= PC_CTRL;
        if (k.mod & KMOD_ALT) flags |= PC_ALT;
        pc_set_shift_flags(flags);
        break;
    }
    case SDL_MOUSEMOTION: W3MOUSE(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const unsigned bit = e.button.button == SDL_BUTTON_LEFT    ? 1u
                             : e.button.button == SDL_BUTTON_RIGHT ? 2u
                             : e.button.button == SDL_BUTTON_MIDDLE ? 4u
                                                                    : 0u;
        if (e.type == SDL_MOUSEBUTTONDOWN) buttons |= bit;
        else buttons &= ~bit;
        W3MOUSE(e.button.x, e.button.y);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) W3SYNC_LOCKS();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            W3PRESENT();
        break;
    case SDL_QUIT:
        ++closes;
        if (pc_close_flag_rule()) {
            pc_raise_close();
            if (closes != 1) return false;
            pc_key_push(W3WORD(0x01, 0x1B));
            return true;
        }
        if (closes >= 2) pc_exit(1);
        pc_key_push(W3WORD(0x01, 0x1B));
        return true;
    default: break;
    }
    return false;
}

void W3WAIT(uint32_t ms) {
    // One key word per call at most: keys typed ahead wait in SDL's queue,
    // so a program that reads slowly loses none to the 16-word BIOS queue.
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(ms)) && !W3EVENT(e))
        while (SDL_PollEvent(&e) && !W3EVENT(e)) {
        }
    // Keep blinking text and the cursor alive while the program waits.
    if (W3BLINK() != last_blink && tex_h == 400) W3PRESENT();
}

const pc_screen_driver driver = {"window", W3OPEN, W3CLOSE, W3PRESENT, W3WAIT};
}  // namespace

const pc_screen_driver *pc_window_screen(void) { return &driver; }
