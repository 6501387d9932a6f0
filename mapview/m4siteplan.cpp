// m4siteplan: the site-plan editor (to come): it returns the next key, so
// that Esc and F10 end it as they will end the editor.
#include "mapview/m4siteplan.h"

#include "datafile/w4window.h"

int32_t site_plan_editor(void) { return g4waitkey(); }
