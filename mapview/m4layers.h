// m4layers: layer colours (COLORS.DAT) and visibility thresholds
// (LAYERSEL.DBF): loaded at start-up, applied to each view, written back at
// the end of every map-mode run.
#pragma once

void load_layer_colours(void);
void load_layer_thresholds(void);   // fatal when LAYERSEL.DBF is missing
void set_layer_flags(void);
// Ending: LAYERSEL.DBF emptied and given ten records (an unopenable one is
// left alone); 0 or -1.
int save_layer_thresholds(void);
// Ending: COLORS.DAT replaced through a temporary file; 0, or -1 with the
// old file left as it was.
int save_layer_colours(void);
