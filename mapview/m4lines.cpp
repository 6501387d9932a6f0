// m4lines: the map's line drawing and the segment cache (see m4lines.h).
//
// The cache is a chain of the pieces of the last complete plot pass, in
// map coordinates, with the view and layer flags the pass drew.  It is
// replayed only for a view inside that one with the same flags, so every
// line the replayed view can show is in the chain.  Each node's bytes are
// declared to the memory measure, and a node is added only while the
// measure leaves more than CACHE_RESERVE free.
#include "mapview/m4lines.h"

#include <cstring>
#include <new>

#include "mapview/m4labels.h"
#include "platform/pcgraph.h"
#include "platform/pcmemory.h"

segment_cache_node *cache_head = nullptr, *cache_tail = nullptr;

namespace {

int64_t node_count = 0;
bool cache_complete = false;     // the pass that built the chain ran through
map_view built_view;             // the view the chain was recorded for

constexpr int16_t L3HIGHLIGHT = 13;

bool L3BLANK(const uint8_t *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

// The highlighted street: highlight_name up to its NUL or 15 characters
// equals the start of FEAT_NAME; an empty name matches nothing.
bool L3HIGHLIGHTED(const uint8_t *rec) {
    if (static_cast<uint8_t>(highlight_name[0]) <= ' ') return false;
    const size_t n = strnlen(highlight_name, 15);
    return std::memcmp(highlight_name, rec + T1_FEAT_NAME, n) == 0;
}

// The view to draw lies inside the one the chain was built for, with the
// same layers.
bool L3SERVES(void) {
    const map_view &v = current_view, &b = built_view;
    return cache_complete && v.top_lat <= b.top_lat && v.bottom_lat >= b.bottom_lat &&
           v.left_lon <= b.left_lon && v.right_lon >= b.right_lon &&
           std::memcmp(v.layer_flags, b.layer_flags, 10) == 0;
}

void L3RECORD(const uint8_t *rec) {
    if (pc_memory_free() <= CACHE_RESERVE) {
        free_segment_cache();
        return;
    }
    auto *n = new (std::nothrow) segment_cache_node;
    if (n == nullptr) {
        free_segment_cache();
        return;
    }
    pc_memory_use(int64_t(sizeof(segment_cache_node)));
    ++node_count;
    std::memcpy(n->name, rec + T1_FEAT_NAME, 15);
    std::memcpy(n->cfcc, rec + T1_CFCC, 3);
    std::memcpy(n->seg_code, rec + T1_SEG_CODE, 5);
    const line_segment_rec &s = line_segment;
    n->first_piece = s.first_piece;
    n->to_lon = s.to_lon;
    n->to_lat = s.to_lat;
    n->from_lon = s.from_lon;
    n->from_lat = s.from_lat;
    n->recno = s.recno;
    n->layer = s.layer;
    n->check = CACHE_NODE_CHECK;
    n->next = nullptr;
    if (cache_tail == nullptr || cache_head == nullptr)
        cache_head = n;
    else
        cache_tail->next = n;
    cache_tail = n;
}

}  // namespace

int16_t draw_map_segment(void) {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    world_to_screen();
    const uint8_t *rec = tiger1_buffer;
    const int16_t layer = line_segment.layer;

    if (view_code[0] == ' ')
        std::memcpy(view_code, rec + T1_SEG_CODE, 5);
    else if (std::memcmp(view_code, rec + T1_SEG_CODE, 5) != 0 && !L3BLANK(rec + T1_SEG_CODE + 2, 3))
        view_code[0] = '9';

    int colour = (layer >= 0 && layer <= 9) ? layer_colors[layer] : 15;
    const uint8_t *cfcc = rec + T1_CFCC;
    if (layer == 0 && cfcc[0] == 'H')
        colour = std::memcmp(cfcc, "H01", 3) == 0 ? layer_colors[8] : layer_colors[9];
    if (L3HIGHLIGHTED(rec)) colour = L3HIGHLIGHT;
    setcolor(colour);
    if (cfcc[0] == 'C') setlinestyle(CENTER_LINE, 0, NORM_WIDTH);

    if (cfcc[0] == 'B')
        draw_railroad();
    else
        line(line_segment.x1, line_segment.y1, line_segment.x2, line_segment.y2);

    if (names_on && line_segment.first_piece == 1 && rec[T1_FEAT_NAME] != ' ' && cfcc[0] == 'A' &&
        !inset_mode)
        consider_street_label();

    if (cache_on) L3RECORD(rec);
    return 1;
}

void draw_railroad(void) {
    const line_segment_rec &s = line_segment;
    const int16_t layer = s.layer;
    setcolor((layer >= 0 && layer <= 9) ? layer_colors[layer] : 15);
    int32_t dx = 0, dy = 1;
    if (s.y1 != s.y2) {
        int64_t q = (int64_t(s.x2) - s.x1) / (int64_t(s.y2) - s.y1);
        if (q < 0) q = -q;
        if (q == 0)
            dx = 1, dy = 0;
        else if (q == 1)
            dx = 1, dy = 1;
        else
            dx = 0, dy = 1;
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(s.x1, s.y1, s.x2, s.y2);
    setlinestyle(USERBIT_LINE, 0x4444, NORM_WIDTH);
    if (dx == 1 && dy == 1) {
        line(s.x1 + 1, s.y1 - 1, s.x2 + 1, s.y2 - 1);
        line(s.x1 - 1, s.y1 + 1, s.x2 - 1, s.y2 + 1);
    } else {
        line(s.x1 + dx, s.y1 + dy, s.x2 + dx, s.y2 + dy);
        line(s.x1 - dx, s.y1 - dy, s.x2 - dx, s.y2 - dy);
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

int16_t replay_segment_cache(segment_routine routine) {
    cache_on = false;
    if (cache_head != nullptr && !L3SERVES()) free_segment_cache();
    uint8_t *rec = tiger1_buffer;
    for (const segment_cache_node *n = cache_head; n != nullptr; n = n->next) {
        if (n->check != CACHE_NODE_CHECK || rec == nullptr) {
            free_segment_cache();
            break;
        }
        std::memcpy(rec + T1_CFCC, n->cfcc, 3);
        std::memcpy(rec + T1_FEAT_NAME, n->name, 15);
        std::memcpy(rec + T1_SEG_CODE, n->seg_code, 5);
        line_segment_rec &s = line_segment;
        s.to_lon = n->to_lon;
        s.to_lat = n->to_lat;
        s.from_lon = n->from_lon;
        s.from_lat = n->from_lat;
        s.recno = n->recno;
        s.first_piece = n->first_piece;
        s.layer = n->layer;
        (void)routine();
    }
    settextjustify(LEFT_TEXT, TOP_TEXT);
    return cache_head != nullptr ? 1 : 0;
}

void free_segment_cache(void) {
    // Every node goes, a damaged one too: the walk is bounded by the count
    // of nodes made, not by their marks.
    segment_cache_node *n = cache_head;
    for (int64_t i = 0; i < node_count && n != nullptr; ++i) {
        segment_cache_node *next = n->next;
        delete n;
        n = next;
    }
    pc_memory_use(-node_count * int64_t(sizeof(segment_cache_node)));
    node_count = 0;
    cache_head = cache_tail = nullptr;
    cache_on = false;
    cache_complete = false;
}

bool segment_cache_filled(void) { return cache_head != nullptr; }

int64_t segment_cache_bytes(void) { return node_count * int64_t(sizeof(segment_cache_node)); }

void segment_cache_start(void) {
    cache_on = true;
    cache_complete = false;
    built_view = current_view;
}

void segment_cache_finish(void) { cache_complete = cache_head != nullptr; }
