// synfind: the chemical synonym search program.
//
//   synfind [search text]
//
// Without an argument the text comes from CHEMNAME of the request record in
// PARAMS.DBF.  The result is left in CH1_TMP.DBF; the exit status is that of
// closing the data files (0, or 255).
#include "platform/pcscreen.h"
#include "synfind/sfsearch.h"

int main(int argc, char **argv) {
    pc_start();
    pc_exit(sf_run(argc, argv));
}
