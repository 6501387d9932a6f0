// mapview: the map and site-plan program.  main only sets up the library's
// hooks and hands over to the start-up, which never returns.
#include "mapview/m4start.h"

int main() {
    m4register_hooks();
    m4main();
}
