// m4search: street, intersection and address search (F3).
#pragma once
#include <cstdint>
int16_t street_search(void);
