// m4siteplan: the site-plan editor.
#pragma once
#include <cstdint>
int32_t site_plan_editor(void);   // 27 (Esc) or 4400h (F10)
